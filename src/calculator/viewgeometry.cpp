#include "viewgeometry.h"

#include "arctangent.h"

#include <numbers>

namespace osmira {

namespace {

constexpr double kSemiMajorAxis = 6378137.0;
constexpr double kFlattening = 1.0 / 298.257223563;
constexpr double kEccentricity2 = kFlattening * (2.0 - kFlattening);
constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

} // namespace

GroundPoint groundPoint(double latitudeDeg, double longitudeDeg, double heightM)
{
    const double sinLat = std::sin(latitudeDeg * kDegree);
    const double cosLat = std::cos(latitudeDeg * kDegree);
    const double sinLon = std::sin(longitudeDeg * kDegree);
    const double cosLon = std::cos(longitudeDeg * kDegree);
    // Radius of curvature in the prime vertical.
    const double n = kSemiMajorAxis / std::sqrt(1.0 - kEccentricity2 * sinLat * sinLat);

    GroundPoint p;
    p.position = {(n + heightM) * cosLat * cosLon, (n + heightM) * cosLat * sinLon,
                  (n * (1.0 - kEccentricity2) + heightM) * sinLat};
    p.east = {-sinLon, cosLon, 0.0};
    p.north = {-sinLat * cosLon, -sinLat * sinLon, cosLat};
    p.up = {cosLat * cosLon, cosLat * sinLon, sinLat};
    return p;
}

LookAngles lookAngles(const GroundPoint &from, Vec3 direction)
{
    const double e = dot(direction, from.east);
    const double n = dot(direction, from.north);
    const double u = dot(direction, from.up);
    // atan2 keeps full precision right up to the zenith, where acos of a
    // normalised dot product would lose half its digits. No direction here
    // is longer than 1e10 m, so the squares cannot overflow as hypot fears.
    LookAngles a;
    a.zenith = arcTangent2(std::sqrt(e * e + n * n), u) * kDegreesPerRadian;
    a.azimuth = arcTangent2(e, n) * kDegreesPerRadian;
    if (a.azimuth < 0.0)
        a.azimuth += 360.0;
    // -1e-17 + 360 rounds to 360 itself.
    if (a.azimuth >= 360.0)
        a.azimuth -= 360.0;
    a.azimuth += 0.0; // no -0
    return a;
}

LookAngles viewAngles(const GroundPoint &from, Vec3 satellite)
{
    return lookAngles(from, satellite - from.position);
}

} // namespace osmira
