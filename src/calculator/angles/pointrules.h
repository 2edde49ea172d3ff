#pragma once

// The rules a point's numbers keep, and the rounding of its angles to what
// the output shows: for one point or for lanes alike, so that a block's
// points worked out several at a time come out as one at a time.

#include "vec3.h"
#include "viewgeometry.h"

#include <cstdint>
#include <initializer_list>

namespace osmira {

// Where a ground point can be: from below the deepest sea floor to above
// the highest peak, in metres above the WGS84 ellipsoid.
constexpr double kLowestGround = -12000.0;
constexpr double kHighestGround = 10000.0;
// Where a satellite can be: farther out than this from the Earth's centre
// (beyond the Sun-Earth Lagrange points) nothing images the ground, ...
constexpr double kFarthestSatellite = 1e10;
// ... nearer than this to the ground point it is on it, ...
constexpr double kClosestSatellite = 1.0;
// ... and nearer than this to the Earth's centre it is inside the Earth
// (the polar radius less the deepest sea is 6345 km).
constexpr double kInsideTheEarth = 6.3e6;

// Whether checkSatellite() (records.h) refuses it, of one point or of lanes.
template <class Real>
inline auto satelliteRefused(Vec3Of<Real> satellite, const GroundPointOf<Real> &ground)
{
    const Vec3Of<Real> toSatellite = satellite - ground.position;
    // Each coordinate first: past it, the squares could overflow.
    return magnitude(satellite.x) > kFarthestSatellite || magnitude(satellite.y) > kFarthestSatellite
           || magnitude(satellite.z) > kFarthestSatellite
           || dot(satellite, satellite) > kFarthestSatellite * kFarthestSatellite
           || dot(toSatellite, toSatellite) < kClosestSatellite * kClosestSatellite
           || dot(toSatellite, ground.up) <= 0.0;
}

// The five angles of a point as the text output prints them, in millionths
// of a degree: sza, saa, vza, vaa, raa. An azimuth that would print as 360
// is 0, and vaa is 0 where vza prints as 0. Throws InputError rather than
// give an angle that is not finite or out of its range, which would be a
// fault of ours.
struct RoundedAngles {
    std::int64_t micro[5];
};
RoundedAngles roundAngles(LookAngles sun, LookAngles view);

// What roundAngles() checks before it rounds, of one point or of lanes.
template <class Real>
inline auto anglesInRange(LookAnglesOf<Real> sun, LookAnglesOf<Real> view)
{
    return sun.zenith >= 0.0 && sun.zenith <= 180.0 && sun.azimuth >= 0.0 && sun.azimuth <= 360.0
           && view.zenith >= 0.0 && view.zenith <= 180.0 && view.azimuth >= 0.0 && view.azimuth <= 360.0;
}

// Degrees to millionths of a degree, halves away from zero as llround
// does, as a whole number in a double; |degrees| below 2e9.
template <class Real>
inline Real microDegrees(Real degrees)
{
    const Real micro = magnitude(degrees * 1e6);
    const Real nearest = nearestInteger(micro); // halves to even
    return withSignOf(pick(micro - nearest == 0.5, nearest + 1.0, nearest), degrees);
}

// An azimuth, [0, 360] degrees, the same way: one that would print as 360
// is 0.
template <class Real>
inline Real wrappedMicroDegrees(Real degrees)
{
    constexpr double kTurn = 360e6;
    const Real micro = microDegrees(degrees);
    return pick(micro >= kTurn, micro - kTurn, micro);
}

// What roundAngles() gives for angles in their ranges (anglesInRange), of
// one point or of lanes, as whole numbers in doubles.
template <class Real>
inline void microAngles(LookAnglesOf<Real> sun, LookAnglesOf<Real> view, Real micro[5])
{
    micro[2] = microDegrees(view.zenith);
    // Straight overhead the azimuth is only rounding noise; printed, the
    // satellite is overhead as soon as its zenith shows as zero.
    view.azimuth = pick(micro[2] == 0.0, every<Real>(0.0), view.azimuth);
    Real relative = magnitude(sun.azimuth - view.azimuth);
    relative = pick(relative > 180.0, 360.0 - relative, relative);
    micro[0] = microDegrees(sun.zenith);
    micro[1] = wrappedMicroDegrees(sun.azimuth);
    micro[3] = wrappedMicroDegrees(view.azimuth);
    micro[4] = microDegrees(relative);
}

// The same angles for an image: each the float32 nearest its six-decimal
// value, which is what reading the printed text as float32 gives. An
// azimuth within 1.5e-5 of 360 has 360 as its nearest float32: like the 360
// that the text never prints, it is 0.
inline void imageAngles(const RoundedAngles &angles, float out[5])
{
    for (int i = 0; i < 5; ++i) {
        // The decimal value to double is exact enough that the double to
        // float32 step lands where the decimal would: no six-decimal angle
        // lies within 1e-9 of a point halfway between two float32s. (Times
        // 1e-6 rather than over 1e6, to spare a division: for every angle
        // from 0 to 360 both give the same float32.)
        out[i] = static_cast<float>(static_cast<double>(angles.micro[i]) * 1e-6);
    }
    for (int azimuth : {1, 3}) {
        if (out[azimuth] == 360.0f)
            out[azimuth] = 0.0f;
    }
}

} // namespace osmira
