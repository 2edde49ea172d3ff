#pragma once

#include "lanes.h"

namespace osmira {

// The sine and cosine of an angle in degrees, |degrees| below 1e10, within
// two units in the last place, by the same arithmetic on every system and
// in every lane (see lanes.h): the C library's differ from one system to
// another, and have no form for lanes.
//
// The angle is brought into [-45, 45] degrees by whole quarter turns before
// it becomes radians, which is exact in degrees; then the Taylor series of
// both, up to x^17 and x^16, leave out less than 1e-19 on [-pi/4, pi/4].
template <class Real>
inline void sineCosineDegrees(Real degrees, Real &sine, Real &cosine)
{
    constexpr double kRadiansPerDegree = 0x1.1df46a2529d39p-6; // pi / 180
    // The nearest quarter turn, and what is left of the angle: exact, as
    // both are whole multiples of its last place.
    const Real turns = degrees * (1.0 / 90.0);
    const auto quarter = lowBits(turns, 2);
    const Real x = (degrees - nearestInteger(turns) * 90.0) * kRadiansPerDegree;

    const Real z = x * x;
    const Real s = x + x * z * (-1.0 / 6 + z * (1.0 / 120 + z * (-1.0 / 5040 + z * (1.0 / 362880
        + z * (-1.0 / 39916800 + z * (1.0 / 6227020800 + z * (-1.0 / 1307674368000
        + z * (1.0 / 355687428096000))))))));
    const Real c = 1.0 + z * (-1.0 / 2 + z * (1.0 / 24 + z * (-1.0 / 720 + z * (1.0 / 40320
        + z * (-1.0 / 3628800 + z * (1.0 / 479001600 + z * (-1.0 / 87178291200
        + z * (1.0 / 20922789888000))))))));

    // A quarter turn takes (s, c) to (c, -s).
    const auto odd = (quarter & 1) != 0;
    const Real sineThere = pick(odd, c, s);
    const Real cosineThere = pick(odd, s, c);
    sine = pick((quarter & 2) != 0, -sineThere, sineThere);
    cosine = pick(quarter == 1 || quarter == 2, -cosineThere, cosineThere);
}

} // namespace osmira
