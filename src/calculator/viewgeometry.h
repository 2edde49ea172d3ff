#pragma once

#include "vec3.h"

namespace osmira {

// A point on or above the WGS84 ellipsoid with its local east-north-up frame;
// "up" is the ellipsoid normal, not the direction away from the Earth's centre.
struct GroundPoint {
    Vec3 position;
    Vec3 east;
    Vec3 north;
    Vec3 up;
};

GroundPoint groundPoint(double latitudeDeg, double longitudeDeg, double heightM);

// Degrees. The azimuth runs clockwise from true north and lies in [0, 360).
struct LookAngles {
    double zenith = 0;
    double azimuth = 0;
};

// Angles of a direction (any length, Earth-fixed frame) seen from the point.
LookAngles lookAngles(const GroundPoint &from, Vec3 direction);

// Angles of the satellite at an Earth-fixed position seen from the point.
LookAngles viewAngles(const GroundPoint &from, Vec3 satellite);

} // namespace osmira
