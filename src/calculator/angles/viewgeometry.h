#pragma once

#include "arctangent.h"
#include "sinecosine.h"
#include "vec3.h"

namespace osmira {

// A point on or above the WGS84 ellipsoid with its local east-north-up frame;
// "up" is the ellipsoid normal, not the direction away from the Earth's centre.
// Of one point, or of several in lanes (see lanes.h).
template <class Real>
struct GroundPointOf {
    Vec3Of<Real> position;
    Vec3Of<Real> east;
    Vec3Of<Real> north;
    Vec3Of<Real> up;
};
using GroundPoint = GroundPointOf<double>;

// Degrees. The azimuth runs clockwise from true north and lies in [0, 360).
template <class Real>
struct LookAnglesOf {
    Real zenith{};
    Real azimuth{};
};
using LookAngles = LookAnglesOf<double>;

namespace geometry_detail {

constexpr double kSemiMajorAxis = 6378137.0;
constexpr double kFlattening = 1.0 / 298.257223563;
constexpr double kEccentricity2 = kFlattening * (2.0 - kFlattening);
constexpr double kDegreesPerRadian = 0x1.ca5dc1a63c1f8p+5; // 180 / pi

} // namespace geometry_detail

template <class Real>
inline GroundPointOf<Real> groundPoint(Real latitudeDeg, Real longitudeDeg, Real heightM)
{
    using namespace geometry_detail;
    Real sinLat, cosLat, sinLon, cosLon;
    sineCosineDegrees(latitudeDeg, sinLat, cosLat);
    sineCosineDegrees(longitudeDeg, sinLon, cosLon);
    // Radius of curvature in the prime vertical.
    const Real n = kSemiMajorAxis / squareRoot(1.0 - kEccentricity2 * sinLat * sinLat);

    GroundPointOf<Real> p;
    p.position = {(n + heightM) * cosLat * cosLon, (n + heightM) * cosLat * sinLon,
                  (n * (1.0 - kEccentricity2) + heightM) * sinLat};
    p.east = {-sinLon, cosLon, Real{}};
    p.north = {-sinLat * cosLon, -sinLat * sinLon, cosLat};
    p.up = {cosLat * cosLon, cosLat * sinLon, sinLat};
    return p;
}

// Angles of a direction (any length, Earth-fixed frame) seen from the point.
template <class Real>
inline LookAnglesOf<Real> lookAngles(const GroundPointOf<Real> &from, Vec3Of<Real> direction)
{
    using namespace geometry_detail;
    const Real e = dot(direction, from.east);
    const Real n = dot(direction, from.north);
    const Real u = dot(direction, from.up);
    // atan2 keeps full precision right up to the zenith, where acos of a
    // normalised dot product would lose half its digits. No direction here
    // is longer than 1e10 m, so the squares cannot overflow as hypot fears.
    LookAnglesOf<Real> a;
    a.zenith = arcTangent2(squareRoot(e * e + n * n), u) * kDegreesPerRadian;
    a.azimuth = arcTangent2(e, n) * kDegreesPerRadian;
    a.azimuth = pick(a.azimuth < 0.0, a.azimuth + 360.0, a.azimuth);
    // -1e-17 + 360 rounds to 360 itself.
    a.azimuth = pick(a.azimuth >= 360.0, a.azimuth - 360.0, a.azimuth);
    a.azimuth += 0.0; // no -0
    return a;
}

// Angles of the satellite at an Earth-fixed position seen from the point.
template <class Real>
inline LookAnglesOf<Real> viewAngles(const GroundPointOf<Real> &from, Vec3Of<Real> satellite)
{
    return lookAngles(from, satellite - from.position);
}

} // namespace osmira
