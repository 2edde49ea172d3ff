// The angles: pure functions of numbers; no files, no threads; below them only the messages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace osmira {

// The angles of many points at once. The points come in as columns, one
// array per number, so that several are worked out side by side in vector
// registers (see lanes.h). Each point's arithmetic is, bit for bit, what
// the functions of viewgeometry.h, sun.h and pointrules.h give it alone.
struct AngleColumns {
    // In: the ground point (degrees, metres), the satellite and the Sun
    // (SunAtInstant::position), Earth-fixed, metres.
    const double *latitude;
    const double *longitude;
    const double *height;
    const double *satellite[3];
    const double *sun[3];
    // Out: the five angles as roundAngles() gives them (sza, saa, vza, vaa,
    // raa, in millionths of a degree, whole numbers), and 1 for a point
    // that must go the one-point way instead: one that checkSatellite() or
    // roundAngles() refuses, which they say why.
    double *micro[5];
    std::uint8_t *refused;
    // Points. Every array has room for this many rounded up to a whole
    // number of kMaxAngleLanes, the numbers past the points finite.
    std::size_t count;
};

constexpr std::size_t kMaxAngleLanes = 4;

// Every input number must be finite. Four lanes at a time where the build
// and the processor have AVX2, else two.
void anglesOfColumns(const AngleColumns &columns);

#ifdef OSMIRA_AVX2_ANGLES
// Four lanes at a time: only for a processor with AVX2.
void anglesOfColumnsAvx2(const AngleColumns &columns);
#endif

} // namespace osmira
