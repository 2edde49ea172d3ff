#pragma once

// Several doubles worked on at once, as one vector register holds them, by
// GCC's vector extensions: two lanes are SSE2, which every x86-64 has; four
// are AVX2, in the one file built for it. An operation on lanes rounds as
// the same operation on a double does, so each lane's result is, bit for
// bit, what the scalar code gives; nothing here may fuse a multiply and an
// add, which would round differently from one processor to the next.
//
// The helpers take a double as well, so that one template serves the
// scalar code and the lanes alike: `Real` is double, Lanes2 or Lanes4, and
// a comparison gives bool or a mask of all-ones lanes.

#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace osmira {

typedef double Lanes2 __attribute__((vector_size(16)));
typedef double Lanes4 __attribute__((vector_size(32)));

template <class Real>
using MaskOf = decltype(Real{} < Real{});

template <class Real>
constexpr int kLanes = sizeof(Real) / sizeof(double);

// The bits of each lane, as a signed integer of the same size.
template <class Real>
    requires(kLanes<Real> == 1)
inline std::int64_t bitsOf(Real x) { return std::bit_cast<std::int64_t>(x); }
template <class Real>
    requires(kLanes<Real> > 1)
inline MaskOf<Real> bitsOf(Real x) { return (MaskOf<Real>)x; } // a cast of vectors keeps the bits

template <class Real>
struct BitsType {
    using Type = MaskOf<Real>;
};
template <>
struct BitsType<double> {
    using Type = std::int64_t;
};
template <class Real>
using BitsOf = typename BitsType<Real>::Type;

template <class Real>
inline Real fromBits(BitsOf<Real> bits)
{
    if constexpr (kLanes<Real> == 1)
        return std::bit_cast<double>(bits);
    else
        return (Real)bits;
}

// A number in every lane.
template <class Real>
inline Real every(double x)
{
    if constexpr (kLanes<Real> == 1)
        return x;
    else
        return Real{} == Real{} ? x : x; // a mask of ones picks x in every lane
}

// `mask ? a : b`, lane by lane.
template <class Mask, class Real>
inline Real pick(Mask mask, Real a, Real b) { return mask ? a : b; }

constexpr std::int64_t kSignBit = std::int64_t(1) << 63;

// |x|, -0 to +0 included.
template <class Real>
inline Real magnitude(Real x) { return fromBits<Real>(bitsOf(x) & ~kSignBit); }

// Whether the sign bit is set: true for -0 too.
template <class Real>
inline auto negative(Real x) { return (bitsOf(x) & kSignBit) != 0; }

// |magnitude| with the sign of `sign`.
template <class Real>
inline Real withSignOf(Real magnitudeOf, Real sign)
{
    return fromBits<Real>((bitsOf(magnitudeOf) & ~kSignBit) | (bitsOf(sign) & kSignBit));
}

// x rounded to an integer, halves to even, as x + 1.5 * 2^52 - 1.5 * 2^52
// gives it; |x| below 2^51. The integer also sits in the low bits of
// x + kRoundingShift, as two's complement (see lowBits).
constexpr double kRoundingShift = 0x1.8p52;
template <class Real>
inline Real nearestInteger(Real x) { return (x + kRoundingShift) - kRoundingShift; }

// The integer nearest x modulo 2^bits; |x| below 2^51.
template <class Real>
inline auto lowBits(Real x, int bits) { return bitsOf(x + kRoundingShift) & ((std::int64_t(1) << bits) - 1); }

inline double squareRoot(double x) { return std::sqrt(x); }
inline Lanes2 squareRoot(Lanes2 x)
{
#if defined(__SSE2__)
    return _mm_sqrt_pd(x);
#else
    return Lanes2{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}
#if defined(__AVX__)
template <class Real>
    requires(kLanes<Real> == 4)
inline Real squareRoot(Real x) { return _mm256_sqrt_pd(x); }
#endif

} // namespace osmira
