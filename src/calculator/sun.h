#pragma once

#include "utctime.h"
#include "vec3.h"
#include "viewgeometry.h"

namespace osmira {

// The Sun as seen from the Earth's centre at one instant, in the Earth-fixed
// frame: its apparent direction (light time and annual aberration applied)
// times its distance, in metres. This is the costly part of the Sun's place;
// every point observed at the same instant shares it.
struct SunAtInstant {
    Vec3 position;
};

// dut1 is UT1 - UTC in seconds.
SunAtInstant sunAt(const UtcInstant &when, double dut1);

// The topocentric, geometric (unrefracted) zenith and azimuth of the Sun at a
// ground point: only the parallax, the diurnal aberration and the local frame
// are left to do per point.
LookAngles sunAngles(const SunAtInstant &sun, const GroundPoint &from);

} // namespace osmira
