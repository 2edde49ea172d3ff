#pragma once

// The work of anglesOfColumns() for lanes of one width. Included by one
// file per instruction set; all of it has internal linkage, so that code
// built for AVX2 can never stand in for the same function built for SSE2.

#include "batchangles.h"
#include "pointrules.h"
#include "sun.h"
#include "viewgeometry.h"

namespace osmira {
namespace {

template <class Real>
Real loadLanes(const double *from)
{
    Real lanes;
    __builtin_memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

template <class Real>
void storeLanes(double *to, Real lanes)
{
    __builtin_memcpy(to, &lanes, sizeof lanes);
}

template <class Real>
void anglesOfColumnsIn(const AngleColumns &c)
{
    constexpr int kWidth = kLanes<Real>;
    for (std::size_t i = 0; i < c.count; i += kWidth) {
        const auto column = [i](const double *numbers) { return loadLanes<Real>(numbers + i); };
        const GroundPointOf<Real> ground =
            groundPoint(column(c.latitude), column(c.longitude), column(c.height));
        const Vec3Of<Real> satellite{column(c.satellite[0]), column(c.satellite[1]), column(c.satellite[2])};
        const Vec3Of<Real> sun{column(c.sun[0]), column(c.sun[1]), column(c.sun[2])};
        const LookAnglesOf<Real> sunSeen = sunAngles(sun, ground);
        const LookAnglesOf<Real> view = viewAngles(ground, satellite);
        Real micro[5];
        microAngles(sunSeen, view, micro);
        for (int angle = 0; angle < 5; ++angle)
            storeLanes(c.micro[angle] + i, micro[angle]);
        const auto refused = satelliteRefused(satellite, ground) || !anglesInRange(sunSeen, view);
        for (int lane = 0; lane < kWidth; ++lane)
            c.refused[i + lane] = refused[lane] != 0;
    }
}

} // namespace
} // namespace osmira
