// The formats: text lines and ENVI images, a block at a time, no threads; over the angles and the files.
#pragma once

#include "pointrules.h"
#include "vec3.h"
#include "viewgeometry.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace osmira {

// One point of the input, as read from its line. The text fields point into
// the line and are only valid while it is.
struct InputRecord {
    std::string_view time;
    std::string_view latitudeText;
    std::string_view longitudeText;
    double latitude = 0;
    double longitude = 0;
    double height = 0;
    Vec3 satellite;
    std::string_view satelliteText; // x, y and z as written, with the blanks between
};

// Blank lines and comments (first non-blank character '#') carry no point.
enum class LineKind { Blank, Comment, Point };
LineKind classify(std::string_view line);

// Splits a line into its seven fields and checks the numbers and their
// ranges; the time is left as text, since many points share one and it is
// parsed once for all. The satellite of `before`, the line before's record,
// is taken again unread where this line writes it alike, as every point of a
// pushbroom image's line does. Throws InputError.
InputRecord readRecord(std::string_view line, const InputRecord &before = {});

// The same point from the seven numbers of an image (time, lat, lon, h, x,
// y, z), with the same ranges and messages, a number named in its shortest
// exact form; the time is left to the caller. Text fields stay empty.
// Throws InputError.
InputRecord imageRecord(const double values[7]);

// Refuses a satellite that cannot have seen the ground point: below its
// horizon, at the point itself, or absurdly far. Throws InputError.
void checkSatellite(const InputRecord &record, const GroundPoint &ground);

// A number as we accept it: decimal, an optional sign and exponent, finite.
// Throws InputError naming the field.
double parseNumber(std::string_view text, const char *field);

// The first line of every output file: the columns, units and conventions.
extern const std::string_view kOutputHeader;

// No point needs a longer line; longer ones are refused rather than held in
// memory, whatever their size.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

// An output line echoes three fields of its input line and adds five angles.
constexpr std::size_t kMaxOutputLine = kMaxLineBytes + 5 * 24;

// Writes one output line, ending in '\n', to `out` (room for kMaxOutputLine)
// and returns its end. Throws InputError rather than print an angle that is
// not finite or out of its range, which would be a fault of ours.
char *formatRecord(char *out, const InputRecord &record, LookAngles sun, LookAngles view);
// The same with the angles rounded already.
char *formatRecord(char *out, const InputRecord &record, const RoundedAngles &angles);

// An angle with six decimals, |degrees| below 2e9, as the output prints it;
// an azimuth, [0, 360], that would print as 360.000000 wraps to 0.000000.
char *formatAngle(char *out, double degrees);
char *formatAzimuth(char *out, double degrees);

} // namespace osmira
