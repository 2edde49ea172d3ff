#pragma once

#include "utctime.h"
#include "vec3.h"
#include "viewgeometry.h"

#include <cstdint>

namespace osmira {

// The Sun as seen from the Earth's centre at one instant, in the Earth-fixed
// frame: its apparent direction (light time and annual aberration applied)
// times its distance, in metres. Every point observed at the same instant
// shares it.
struct SunAtInstant {
    Vec3 position;
};

// The costly part of the Sun's place, done in full with ERFA at one instant
// of TT: the Sun's apparent geocentric position in the celestial
// intermediate frame (the Earth's equator of date and its origin, before
// the Earth's rotation), metres. It changes slowly and smoothly.
Vec3 sunIntermediate(TwoPartDate tt);

// The Sun at any instant, from sunIntermediate() at nodes every kNodeSpacing
// days of TT and cubic interpolation between them, then turned by the Earth
// rotation angle of that very instant. Holds a few nodes, so that instants
// close together cost little; the answer for an instant never depends on
// what was asked before.
//
// Cubic interpolation through nodes h apart errs, between the middle two,
// by at most (3/128) h^4 max|p''''|. The fourth derivative of the Sun's
// place, relative to its distance, comes from the year's motion
// ((2 pi / 365.25 d)^4 = 8.8e-8 per day^4, and its eccentricity), the
// Earth's monthly swing about the Earth-Moon barycentre (3.1e-5 (2 pi /
// 29.5 d)^4 = 6.4e-8) and the nutation's fortnightly and shorter terms
// (about 1e-7): some 2.7e-7 in all, which kFourthDerivativeBound rounds up.
class SunEphemeris {
public:
    static constexpr double kNodeSpacing = 0.125;          // days of TT
    static constexpr double kFourthDerivativeBound = 5e-7; // per day^4, relative
    static constexpr double kInterpolationBound =          // radians, 2.9e-12
        3.0 / 128.0 * kNodeSpacing * kNodeSpacing * kNodeSpacing * kNodeSpacing
        * kFourthDerivativeBound;

    // dut1 is UT1 - UTC in seconds.
    SunAtInstant at(const UtcInstant &when, double dut1);

    // sunIntermediate(), interpolated.
    Vec3 intermediate(TwoPartDate tt);

private:
    static constexpr int kSlots = 64; // nodes kept, by their number modulo this
    const Vec3 &node(std::int64_t number);

    Vec3 values_[kSlots];
    std::int64_t numbers_[kSlots];
    bool filled_[kSlots] = {};
};

// One instant, without nodes kept from call to call.
SunAtInstant sunAt(const UtcInstant &when, double dut1);

// The topocentric, geometric (unrefracted) zenith and azimuth of the Sun at a
// ground point: only the parallax, the diurnal aberration and the local frame
// are left to do per point. `sun` is SunAtInstant::position; of one point,
// or of several in lanes (see lanes.h).
template <class Real>
inline LookAnglesOf<Real> sunAngles(Vec3Of<Real> sun, const GroundPointOf<Real> &from)
{
    constexpr double kSpeedOfLight = 299792458.0; // m/s
    // Rate of the Earth rotation angle, rad/s: the observer's speed gives
    // the diurnal aberration.
    constexpr double kEarthRotationRate = 6.283185307179586476925287 * 1.00273781191135448 / 86400.0;
    // Parallax: the Sun seen from the ground point rather than the centre.
    const Vec3Of<Real> toSun = sun - from.position;
    const Vec3Of<Real> direction = (1.0 / norm(toSun)) * toSun;
    // Diurnal aberration, to first order: the ground point moves east with
    // the Earth's rotation at up to 465 m/s, which shifts the Sun by up to
    // 0.3 arcsecond.
    const Vec3Of<Real> velocity = (kEarthRotationRate / kSpeedOfLight)
                                  * Vec3Of<Real>{-from.position.y, from.position.x, Real{}};
    return lookAngles(from, direction + velocity - dot(direction, velocity) * direction);
}

inline LookAngles sunAngles(const SunAtInstant &sun, const GroundPoint &from)
{
    return sunAngles(sun.position, from);
}

} // namespace osmira
