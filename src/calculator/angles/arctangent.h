#pragma once

#include "lanes.h"

#include <limits>

namespace osmira {

// atan2(y, x) in radians, in [-pi, pi], within two units in the last place
// of the result (4.5e-16), by the same arithmetic on every system and in
// every lane (see lanes.h): it never calls the C library, so an angle does
// not depend on the platform's mathematics. glibc's atan2 rounds correctly,
// at a cost this program, printing micro-degrees, has no use for: four of
// them were two fifths of the time of a point. The signs of zeros and the
// infinities are honoured as atan2 does; a NaN in gives a NaN out. Without
// a branch, so that lanes can take it.
template <class Real>
inline Real arcTangent2(Real y, Real x);

namespace arctangent_detail {

// atan(k / 64) for k = 0 to 64, each the double nearest the exact value
// (reckoned with 60-digit decimals; glibc's correctly rounded atan gives
// the same). The rest are NaN: only a NaN can lead there.
// (A plain array rather than std::array, whose operator[] is a function:
// see batchangles_lanes.h.)
struct Table {
    double at[128];
};
inline constexpr Table kOfSixtyFourths = [] {
    constexpr double kExact[65] = {
        0x0.0p+0,
        0x1.fff555bbb729bp-7,
        0x1.ffd55bba97625p-6,
        0x1.7fb818430da2ap-5,
        0x1.ff55bb72cfdeap-5,
        0x1.3f59f0e7c559dp-4,
        0x1.7ee182602f10fp-4,
        0x1.be39ebe6f07c3p-4,
        0x1.fd5ba9aac2f6ep-4,
        0x1.1e1fafb043727p-3,
        0x1.3d6eee8c6626cp-3,
        0x1.5c9811e3ec26ap-3,
        0x1.7b97b4bce5b02p-3,
        0x1.9a6a8e96c8626p-3,
        0x1.b90d7529260a2p-3,
        0x1.d77d5df205736p-3,
        0x1.f5b75f92c80ddp-3,
        0x1.09dc597d86362p-2,
        0x1.18bf5a30bf178p-2,
        0x1.278372057ef46p-2,
        0x1.362773707ebccp-2,
        0x1.44aa436c2af0ap-2,
        0x1.530ad9951cd4ap-2,
        0x1.614840309cfe2p-2,
        0x1.6f61941e4def1p-2,
        0x1.7d5604b63b3f7p-2,
        0x1.8b24d394a1b25p-2,
        0x1.98cd5454d6b18p-2,
        0x1.a64eec3cc23fdp-2,
        0x1.b3a911da65c6cp-2,
        0x1.c0db4c94ec9f0p-2,
        0x1.cde53432c1351p-2,
        0x1.dac670561bb4fp-2,
        0x1.e77eb7f175a34p-2,
        0x1.f40dd0b541418p-2,
        0x1.0039c73c1a40cp-1,
        0x1.0657e94db30d0p-1,
        0x1.0c6145b5b43dap-1,
        0x1.1255d9bfbd2a9p-1,
        0x1.1835a88be7c13p-1,
        0x1.1e00babdefeb4p-1,
        0x1.23b71e2cc9e6ap-1,
        0x1.2958e59308e31p-1,
        0x1.2ee628406cbcap-1,
        0x1.345f01cce37bbp-1,
        0x1.39c391cd4171ap-1,
        0x1.3f13fb89e96f4p-1,
        0x1.445065b795b56p-1,
        0x1.4978fa3269ee1p-1,
        0x1.4e8de5bb6ec04p-1,
        0x1.538f57b89061fp-1,
        0x1.587d81f732fbbp-1,
        0x1.5d58987169b18p-1,
        0x1.6220d115d7b8ep-1,
        0x1.66d663923e087p-1,
        0x1.6b798920b3d99p-1,
        0x1.700a7c5784634p-1,
        0x1.748978fba8e0fp-1,
        0x1.78f6bbd5d315ep-1,
        0x1.7d528289fa093p-1,
        0x1.819d0b7158a4dp-1,
        0x1.85d69576cc2c5p-1,
        0x1.89ff5ff57f1f8p-1,
        0x1.8e17aa99cc05ep-1,
        0x1.921fb54442d18p-1,
    };
    Table table{};
    for (int k = 0; k < 128; ++k)
        table.at[k] = k < 65 ? kExact[k] : std::numeric_limits<double>::quiet_NaN();
    return table;
}();

// atan(r) for r in [0, 1]. The nearest k / 64 = c splits it as atan(c) +
// atan(t), t = (r - c) / (1 + r c), with |t| <= 1/128: four terms of the
// series leave out less than t^9 / 9 < 2e-20.
template <class Real>
inline Real upToOne(Real r)
{
    const Real scaled = r * 64.0;
    const auto k = lowBits(scaled, 7);
    const Real c = nearestInteger(scaled) * (1.0 / 64.0); // exact
    const Real t = (r - c) / (1.0 + r * c);               // r - c is exact too
    const Real z = t * t;
    Real atanC;
    if constexpr (kLanes<Real> == 1) {
        atanC = kOfSixtyFourths.at[k];
    } else {
        for (int lane = 0; lane < kLanes<Real>; ++lane)
            atanC[lane] = kOfSixtyFourths.at[k[lane]];
    }
    return atanC + (t + t * z * (-1.0 / 3.0 + z * (1.0 / 5.0 - z * (1.0 / 7.0))));
}

} // namespace arctangent_detail

template <class Real>
inline Real arcTangent2(Real y, Real x)
{
    constexpr double kHalfPi = 0x1.921fb54442d18p+0;
    constexpr double kPi = 0x1.921fb54442d18p+1;
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    Real ay = magnitude(y), ax = magnitude(x);
    // Where either is infinite, only the directions count: an infinity is
    // 1 and a finite number 0, which gives the same angle.
    const auto infinite = ay == kInfinity || ax == kInfinity;
    ay = pick(infinite, pick(ay == kInfinity, every<Real>(1.0), every<Real>(0.0)), ay);
    ax = pick(infinite, pick(ax == kInfinity, every<Real>(1.0), every<Real>(0.0)), ax);
    // The smaller over the larger, and 0 where both are zero.
    const auto steep = ax < ay;
    const Real low = pick(steep, ax, ay), high = pick(steep, ay, ax);
    Real angle = arctangent_detail::upToOne(low / pick(high == 0.0, every<Real>(1.0), high));
    angle = pick(steep, kHalfPi - angle, angle);
    angle = pick(negative(x), kPi - angle, angle);
    return withSignOf(angle, y);
}

} // namespace osmira
