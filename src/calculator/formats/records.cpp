#include "records.h"

#include "inputerror.h"
#include "printable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace osmira {

const std::string_view kOutputHeader =
    "# time lat lon sza saa vza vaa raa"
    " | time (UTC), lat and lon (degrees, WGS84) as read;"
    " sza, saa: the Sun's topocentric zenith and azimuth, geometric (no refraction);"
    " vza, vaa: zenith and azimuth of the satellite seen from the ground point (vaa 0 where vza is 0);"
    " raa: |saa - vaa| folded into [0, 180];"
    " all angles in degrees, zeniths from the ellipsoid normal,"
    " azimuths clockwise from true north in [0, 360)\n";

namespace {

constexpr int kFieldCount = 7;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The fields of a line, runs of anything but blanks: the first seven kept,
// all counted. A line is some 100 bytes, and looking at them one at a time
// cost as much as reading all seven numbers: where the processor can, the
// blanks are found sixteen bytes at once, and only the edges of fields are
// visited.
int splitFields(std::string_view line, std::string_view (&fields)[kFieldCount])
{
    int count = 0;
    std::size_t start = 0;
    bool blankBefore = true; // the line's start is an edge
    // Byte `at` differs from the one before: a field starts or ends there.
    const auto edge = [&](std::size_t at, bool blank) {
        if (!blank) {
            start = at;
        } else {
            if (count < kFieldCount)
                fields[count] = line.substr(start, at - start);
            ++count;
        }
        blankBefore = blank;
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
    for (; i + 16 <= line.size(); i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line.data() + i));
        const auto blanks = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab))));
        // A bit for each byte whose blankness is not its predecessor's.
        for (std::uint32_t edges = (blanks ^ ((blanks << 1) | (blankBefore ? 1u : 0u))) & 0xFFFFu; edges != 0;
             edges &= edges - 1) {
            const int bit = std::countr_zero(edges);
            edge(i + static_cast<std::size_t>(bit), (blanks >> bit) & 1u);
        }
        blankBefore = (blanks >> 15) & 1u;
    }
#endif
    for (; i < line.size(); ++i) {
        if (isBlank(line[i]) != blankBefore)
            edge(i, !blankBefore);
    }
    if (!blankBefore)
        edge(line.size(), true);
    return count;
}

[[noreturn]] void outOfRange(const char *field, std::string_view text, const char *range)
{
    throw InputError(std::string(field) + " " + printable(text) + " is outside " + range);
}

constexpr std::int64_t kMicro = 1000000;

// "00" to "99", two characters a number: five angles a point, two digits at
// a time, cost a third of what one digit at a time did.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

char *twoDigits(char *out, std::uint32_t value)
{
    std::memcpy(out, kDigitPairs.data() + 2 * value, 2);
    return out + 2;
}

char *formatMicroDegrees(char *out, std::int64_t micro)
{
    if (micro < 0) {
        *out++ = '-';
        micro = -micro;
    }
    // Angles have at most three figures before the point.
    const std::int64_t whole = micro / kMicro;
    if (whole < 10) {
        *out++ = static_cast<char>('0' + whole);
    } else if (whole < 100) {
        out = twoDigits(out, static_cast<std::uint32_t>(whole));
    } else if (whole < 1000) {
        *out++ = static_cast<char>('0' + whole / 100);
        out = twoDigits(out, static_cast<std::uint32_t>(whole % 100));
    } else {
        out = std::to_chars(out, out + 24, whole).ptr;
    }
    *out++ = '.';
    const auto fraction = static_cast<std::uint32_t>(micro % kMicro);
    out = twoDigits(out, fraction / 10000);
    out = twoDigits(out, fraction / 100 % 100);
    return twoDigits(out, fraction % 100);
}

char *append(char *out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

void checkGround(const InputRecord &r, std::string_view latitude, std::string_view longitude,
                 std::string_view height)
{
    if (r.latitude < -90.0 || r.latitude > 90.0)
        outOfRange("latitude", latitude, "[-90, 90]");
    if (r.longitude < -180.0 || r.longitude >= 360.0)
        outOfRange("longitude", longitude, "[-180, 360)");
    if (r.height < kLowestGround || r.height > kHighestGround)
        outOfRange("height", height,
                   "[-12000, 10000] m, from the deepest sea floor to above the highest peak");
}

} // namespace

LineKind classify(std::string_view line)
{
    for (char c : line) {
        if (!isBlank(c))
            return c == '#' ? LineKind::Comment : LineKind::Point;
    }
    return LineKind::Blank;
}

namespace {

// The digits from `p` on appended to `whole`; returns where they end.
const char *addDigits(const char *p, const char *end, std::uint64_t &whole)
{
    std::uint64_t value = whole;
    for (unsigned digit; p != end && (digit = static_cast<unsigned>(*p - '0')) < 10; ++p)
        value = value * 10 + digit;
    whole = value;
    return p;
}

// A number written as most are, [-]digits[.digits], whose digits make a
// whole number of at most 2^53 with at most 22 of them after the point:
// both that whole number and the power of ten are doubles exactly, so one
// division rounds as the decimal itself would, as from_chars does. False
// for any other form, which from_chars reads.
bool plainDecimal(std::string_view text, double &value)
{
    static constexpr double kPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char *p = text.data(), *end = p + text.size();
    const bool negative = p != end && *p == '-';
    p += negative;
    const char *first = p;
    std::uint64_t whole = 0;
    p = addDigits(p, end, whole);
    const bool point = p != end && *p == '.';
    long decimals = 0;
    if (point) {
        const char *fraction = ++p;
        p = addDigits(p, end, whole);
        decimals = p - fraction;
    }
    // Past nineteen digits the whole number may have wrapped around: those
    // go to from_chars, as do other characters.
    const long count = (p - first) - point;
    if (p != end || count == 0 || count > 19 || whole > (std::uint64_t{1} << 53) || decimals > 22)
        return false;
    value = static_cast<double>(whole) / kPowersOfTen[decimals];
    if (negative)
        value = -value;
    return true;
}

// The other forms, and what is wrong with a text that is no number.
double parseOtherNumber(std::string_view text, const char *field)
{
    std::string_view digits = text;
    // from_chars takes no '+', people write one.
    if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-' && digits[1] != '+')
        digits.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    const bool whole = end == digits.data() + digits.size();
    if (error == std::errc() && whole && std::isfinite(value))
        return value;
    if (error == std::errc::result_out_of_range && whole) {
        // Too small to hold is as good as zero, like the smallest numbers
        // that do hold (4e-320); too large is not a number we can use.
        const std::string copy(digits);
        const double rounded = std::strtod(copy.c_str(), nullptr);
        if (std::fabs(rounded) < 1.0)
            return rounded;
    }
    if (error == std::errc::result_out_of_range || (error == std::errc() && !std::isfinite(value)))
        throw InputError(std::string(field) + " " + printable(text) + " is not a finite number");
    throw InputError(std::string(field) + " " + printable(text) + " is not a number");
}

} // namespace

double parseNumber(std::string_view text, const char *field)
{
    double plain;
    return plainDecimal(text, plain) ? plain : parseOtherNumber(text, field);
}

InputRecord readRecord(std::string_view line, const InputRecord &before)
{
    std::string_view fields[kFieldCount];
    const int count = splitFields(line, fields);
    if (count != kFieldCount) {
        throw InputError("expected 7 fields (time lat lon h x y z), found " + std::to_string(count));
    }

    InputRecord r;
    r.time = fields[0];
    r.latitudeText = fields[1];
    r.longitudeText = fields[2];
    r.latitude = parseNumber(fields[1], "latitude");
    r.longitude = parseNumber(fields[2], "longitude");
    r.height = parseNumber(fields[3], "height");
    r.satelliteText = std::string_view(fields[4].data(),
                                       static_cast<std::size_t>(fields[6].data() + fields[6].size() - fields[4].data()));
    if (!before.satelliteText.empty() && r.satelliteText == before.satelliteText) {
        r.satellite = before.satellite;
    } else {
        r.satellite = {parseNumber(fields[4], "satellite x"), parseNumber(fields[5], "satellite y"),
                       parseNumber(fields[6], "satellite z")};
    }
    checkGround(r, fields[1], fields[2], fields[3]);
    return r;
}

InputRecord imageRecord(const double values[7])
{
    static constexpr const char *kNames[7] = {"time", "latitude", "longitude", "height",
                                              "satellite x", "satellite y", "satellite z"};
    char texts[4][32];
    const auto text = [&](int field) {
        char *buffer = texts[field < 4 ? field : 0];
        const auto end = std::to_chars(buffer, buffer + 31, values[field]).ptr;
        return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
    };
    for (int field = 1; field < 7; ++field) {
        if (!std::isfinite(values[field]))
            throw InputError(std::string(kNames[field]) + " " + std::string(text(field)) + " is not a finite number");
    }
    InputRecord r;
    r.latitude = values[1];
    r.longitude = values[2];
    r.height = values[3];
    r.satellite = {values[4], values[5], values[6]};
    // Texts only for a message: a point that passes needs none.
    if (r.latitude < -90.0 || r.latitude > 90.0 || r.longitude < -180.0 || r.longitude >= 360.0
        || r.height < kLowestGround || r.height > kHighestGround)
        checkGround(r, text(1), text(2), text(3));
    return r;
}

void checkSatellite(const InputRecord &record, const GroundPoint &ground)
{
    if (!satelliteRefused(record.satellite, ground))
        return;
    // Which of its rules refused it, for the message; the roots are left
    // to here, where a point that passes never comes.
    const Vec3 &s = record.satellite;
    const Vec3 toSatellite = s - ground.position;
    if (std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}) > kFarthestSatellite
        || dot(s, s) > kFarthestSatellite * kFarthestSatellite) {
        throw InputError("satellite position is farther than 1e10 m from the Earth's centre,"
                         " beyond any orbit that sees the ground");
    }
    if (dot(toSatellite, toSatellite) < kClosestSatellite * kClosestSatellite) {
        throw InputError("satellite position is at the ground point itself (" + shortNumber(norm(toSatellite))
                         + " m from it)");
    }
    const double up = dot(toSatellite, ground.up);
    const double fromCentre = norm(s);
    const double range = norm(toSatellite);
    const double zenith = std::atan2(std::sqrt(std::max(range * range - up * up, 0.0)), up)
                          * 180.0 / std::numbers::pi;
    std::string why = "satellite position is not above the point's horizon (view zenith "
                      + shortNumber(zenith) + " degrees)";
    // x, y and z in kilometres put the satellite near the Earth's centre,
    // where in metres they would be in an orbit (geostationary is 4.2e7 m
    // out); a fill such as a 0 in one of them puts it there too, but read
    // as kilometres would not make an orbit.
    constexpr double kHighestOrbit = 1e8;
    if (fromCentre < kInsideTheEarth && fromCentre * 1000.0 > kInsideTheEarth && fromCentre * 1000.0 < kHighestOrbit)
        why += "; x, y and z are in metres: were they given in kilometres?";
    throw InputError(why);
}

char *formatAngle(char *out, double degrees)
{
    return formatMicroDegrees(out, static_cast<std::int64_t>(microDegrees(degrees)));
}

char *formatAzimuth(char *out, double degrees)
{
    return formatMicroDegrees(out, static_cast<std::int64_t>(wrappedMicroDegrees(degrees)));
}

char *formatRecord(char *out, const InputRecord &record, LookAngles sun, LookAngles view)
{
    return formatRecord(out, record, roundAngles(sun, view));
}

char *formatRecord(char *out, const InputRecord &record, const RoundedAngles &angles)
{
    out = append(out, record.time);
    *out++ = ' ';
    out = append(out, record.latitudeText);
    *out++ = ' ';
    out = append(out, record.longitudeText);
    for (std::int64_t micro : angles.micro) {
        *out++ = ' ';
        out = formatMicroDegrees(out, micro);
    }
    *out++ = '\n';
    return out;
}

} // namespace osmira
