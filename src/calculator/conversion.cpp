#include "conversion.h"

#include "envi.h"
#include "inputerror.h"
#include "records.h"
#include "viewgeometry.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace osmira {

namespace {

// An output line echoes three fields of its input line and adds five angles
// of at most "360.000000" each, with their blanks, and its end.
constexpr std::size_t kAddedPerLine = 5 * 11 + 1;
// A line written from an image: the time to the microsecond, lat and lon
// with nine decimals (at most "-180.000000000"), five angles, blanks, end.
constexpr std::size_t kImageLineBytes = kPosixTimeBytes + 2 * 15 + kAddedPerLine;

char *littleEndian(char *out, float value)
{
    std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &bits, sizeof bits);
        return out + sizeof bits;
    }
    for (int i = 0; i < 4; ++i, bits >>= 8)
        *out++ = static_cast<char>(bits & 0xFF);
    return out;
}

// An image point that imageRecord would take as it is: its ground within
// its ranges, its satellite's numbers finite. Most points are, and are
// taken without building a record; the others go through imageRecord, for
// its message.
bool acceptedAsItIs(const double *values)
{
    const double latitude = values[1], longitude = values[2], height = values[3];
    return latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude < 360.0
           && height >= kLowestGround && height <= kHighestGround && std::isfinite(values[4])
           && std::isfinite(values[5]) && std::isfinite(values[6]);
}

std::string_view nineDecimals(char (&buffer)[32], double value)
{
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 9).ptr;
    return {buffer, static_cast<std::size_t>(end - buffer)};
}

} // namespace

void Block::clear()
{
    text.clear();
    lines.clear();
    firstPoint = 0;
    imagePoints = 0;
    bytesRead = 0;
    outSize = 0;
    points = 0;
    withoutData = 0;
    warningAt = 0;
    warningYear = 0;
    errorAt = 0;
    error.clear();
    runs.clear();
    places.clear();
}

void Block::add(std::string_view line, std::uint64_t number)
{
    lines.push_back({text.size(), line.size(), number});
    text.insert(text.end(), line.begin(), line.end());
}

void Converter::convert(Block &block)
{
    if (input_ == FileKind::Text)
        output_ == FileKind::Text ? convertAs<FileKind::Text, FileKind::Text>(block)
                                  : convertAs<FileKind::Text, FileKind::Image>(block);
    else
        output_ == FileKind::Text ? convertAs<FileKind::Image, FileKind::Text>(block)
                                  : convertAs<FileKind::Image, FileKind::Image>(block);
}

AngleColumns Converter::columnsFor(std::size_t points)
{
    // Whole lanes, the numbers past the points left finite: zeros, or an
    // earlier block's.
    const std::size_t room = (points + kMaxAngleLanes - 1) / kMaxAngleLanes * kMaxAngleLanes;
    if (refused_.size() < room) {
        for (std::vector<double> &column : columns_)
            column.resize(room);
        refused_.resize(room);
        withoutData_.resize(room);
    }
    AngleColumns c;
    c.latitude = columns_[kLatitude].data();
    c.longitude = columns_[kLongitude].data();
    c.height = columns_[kHeight].data();
    for (int axis = 0; axis < 3; ++axis) {
        c.satellite[axis] = columns_[kSatellite + axis].data();
        c.sun[axis] = columns_[kSun + axis].data();
    }
    for (int angle = 0; angle < 5; ++angle)
        c.micro[angle] = columns_[kAngles + angle].data();
    c.refused = refused_.data();
    c.count = points;
    return c;
}

bool Converter::withoutData(const double *values) const
{
    // A NaN is the one number unequal to itself; a NaN ignore value (none
    // given) equals nothing.
    bool without = false;
    for (int band = 0; band < kInputBands; ++band)
        without |= values[band] != values[band] || values[band] == ignoreValue_;
    return without;
}

bool Converter::mayHoldPointsWithoutData(const double *values, std::size_t count) const
{
    std::size_t i = 0;
    bool found = false;
#if defined(__SSE2__)
    // Eight numbers a step: an unordered comparison of two pairs is true
    // where either holds a NaN.
    __m128d nan = _mm_setzero_pd(), moreNan = nan;
    for (; i + 8 <= count; i += 8) {
        nan = _mm_or_pd(nan, _mm_cmpunord_pd(_mm_loadu_pd(values + i), _mm_loadu_pd(values + i + 2)));
        moreNan = _mm_or_pd(moreNan, _mm_cmpunord_pd(_mm_loadu_pd(values + i + 4), _mm_loadu_pd(values + i + 6)));
    }
    found = _mm_movemask_pd(_mm_or_pd(nan, moreNan)) != 0;
#endif
    for (; i < count; ++i)
        found |= values[i] != values[i];
    // A NaN ignore value (none given) equals nothing, and goes unasked.
    if (!found && ignoreValue_ == ignoreValue_) {
        for (i = 0; i < count; ++i)
            found |= values[i] == ignoreValue_;
    }
    return found;
}

void Converter::refuseAlone(std::size_t point) const
{
    const auto at = [&](int column) { return columns_[column][point]; };
    InputRecord record;
    record.latitude = at(kLatitude);
    record.longitude = at(kLongitude);
    record.height = at(kHeight);
    record.satellite = {at(kSatellite), at(kSatellite + 1), at(kSatellite + 2)};
    const GroundPoint ground = groundPoint(record.latitude, record.longitude, record.height);
    checkSatellite(record, ground);
    roundAngles(sunAngles(Vec3{at(kSun), at(kSun + 1), at(kSun + 2)}, ground),
                viewAngles(ground, record.satellite));
    throw InputError("internal error: the point's angles came out otherwise alone; please report this line");
}

// A block goes three times through its points: each point's numbers are
// read and checked, in order, up to the first that is refused; then the
// angles of them all are worked out, several at a time; then, in order
// again, a point whose satellite or angles are refused ends the block, and
// the others are written out.
template <FileKind Input, FileKind Output>
void Converter::convertAs(Block &block)
{
    constexpr bool kTextIn = Input == FileKind::Text;
    constexpr bool kTextOut = Output == FileKind::Text;
    const std::size_t count = kTextIn ? block.lines.size() : block.imagePoints;
    if constexpr (!kTextOut)
        block.out.resize(count * kImagePointBytes);
    else if constexpr (kTextIn)
        block.out.resize(block.text.size() + count * kAddedPerLine);
    else
        block.out.resize(count * kImageLineBytes);
    const auto pointAt = [&](std::size_t i) {
        return kTextIn ? block.lines[i].number : block.firstPoint + i + 1;
    };
    AngleColumns columns = columnsFor(count);
    if constexpr (kTextIn && kTextOut)
        echoes_.resize(count);

    // Starting afresh in every block gives each its own first warning, the
    // same whichever thread did the block before.
    std::string_view lastTime;
    InputRecord before; // the line before, in this block
    // Equal to no time: the first point read is a new instant, even after
    // points without data.
    double lastSeconds = std::numeric_limits<double>::quiet_NaN();
    char timeText[kPosixTimeBytes];
    std::string_view time;
    Block::Instant instant;
    SunAtInstant sun;
    // Most blocks have no point without data, which one look at all their
    // numbers together tells.
    bool someWithoutData = false;
    if constexpr (!kTextIn)
        someWithoutData = mayHoldPointsWithoutData(block.values.data(), count * kInputBands);
    std::size_t read = 0;
    for (; read < count; ++read) {
        const std::size_t i = read;
        if constexpr (!kTextIn) {
            // A point without data stands in the lanes as one that is
            // surely accepted, straight under its satellite at noon, and is
            // not written out as it.
            if (someWithoutData) {
                withoutData_[i] = withoutData(block.values.data() + i * kInputBands);
                if (withoutData_[i]) {
                    constexpr double kStandIn[kAngles] = {0, 0, 0, 7e6, 0, 0, 1.5e11, 0, 0};
                    for (int column = 0; column < kAngles; ++column)
                        columns_[column][i] = kStandIn[column];
                    continue;
                }
            }
        }
        try {
            InputRecord record;
            bool newTime = i == 0;
            if constexpr (kTextIn) {
                const Block::Line &line = block.lines[i];
                record = readRecord(std::string_view(block.text.data() + line.offset, line.length), before);
                before = record;
                newTime = newTime || record.time != lastTime;
                if (newTime) {
                    time = record.time;
                    lastTime = record.time;
                }
                if constexpr (kTextOut)
                    echoes_[i] = {record.time, record.latitudeText, record.longitudeText};
            } else {
                const double *values = block.values.data() + i * kInputBands;
                // The time first, as a text line gives it first.
                newTime = newTime || values[0] != lastSeconds;
                if (newTime) {
                    // The Sun at the time as written out, so that a text
                    // written from the image gives back the same angles.
                    time = {timeText, static_cast<std::size_t>(formatPosixTime(timeText, values[0]) - timeText)};
                    lastSeconds = values[0];
                }
                if (acceptedAsItIs(values)) {
                    record.latitude = values[1];
                    record.longitude = values[2];
                    record.height = values[3];
                    record.satellite = {values[4], values[5], values[6]};
                } else {
                    record = imageRecord(values);
                }
            }
            if (newTime) {
                const UtcInstant when = utc_.parse(time);
                if (when.beyondLeapSeconds && block.warningAt == 0) {
                    block.warningAt = pointAt(i);
                    block.warningYear = when.year;
                }
                sun = ephemeris_.at(when, dut1_);
                instant = {when.jd1, when.secondsOfDay};
            }
            if constexpr (kTextIn && !kTextOut) {
                // Texts of one instant written alike or not are one run.
                if (i == 0) {
                    block.firstInstant = instant;
                    block.runs.push_back(1);
                } else if (instant == block.lastInstant) {
                    ++block.runs.back();
                } else {
                    block.runs.push_back(1);
                }
                block.lastInstant = instant;
                block.places.push_back({record.latitude, record.longitude});
            }
            columns_[kLatitude][i] = record.latitude;
            columns_[kLongitude][i] = record.longitude;
            columns_[kHeight][i] = record.height;
            columns_[kSatellite][i] = record.satellite.x;
            columns_[kSatellite + 1][i] = record.satellite.y;
            columns_[kSatellite + 2][i] = record.satellite.z;
            columns_[kSun][i] = sun.position.x;
            columns_[kSun + 1][i] = sun.position.y;
            columns_[kSun + 2][i] = sun.position.z;
        } catch (const InputError &e) {
            block.errorAt = pointAt(i);
            block.error = e.what();
            break;
        }
    }

    columns.count = read;
    anglesOfColumns(columns);

    char *out = block.out.data();
    char latitudeText[32], longitudeText[32];
    for (std::size_t i = 0; i < read; ++i) {
        if (!kTextIn && someWithoutData && withoutData_[i]) {
            if constexpr (!kTextOut) {
                for (int angle = 0; angle < kOutputBands; ++angle)
                    out = littleEndian(out, std::numeric_limits<float>::quiet_NaN());
                ++block.points;
            }
            ++block.withoutData;
            continue;
        }
        try {
            if (refused_[i])
                refuseAlone(i);
            RoundedAngles angles;
            for (int angle = 0; angle < 5; ++angle)
                angles.micro[angle] = static_cast<std::int64_t>(columns_[kAngles + angle][i]);
            if constexpr (kTextOut) {
                InputRecord record;
                if constexpr (kTextIn) {
                    record.time = echoes_[i].time;
                    record.latitudeText = echoes_[i].latitude;
                    record.longitudeText = echoes_[i].longitude;
                } else {
                    const double *values = block.values.data() + i * kInputBands;
                    if (i == 0 || values[0] != lastSeconds) {
                        time = {timeText, static_cast<std::size_t>(formatPosixTime(timeText, values[0]) - timeText)};
                        lastSeconds = values[0];
                    }
                    record.time = time;
                    record.latitudeText = nineDecimals(latitudeText, values[1]);
                    record.longitudeText = nineDecimals(longitudeText, values[2]);
                }
                out = formatRecord(out, record, angles);
            } else {
                float image[kOutputBands];
                imageAngles(angles, image);
                for (float angle : image)
                    out = littleEndian(out, angle);
            }
            ++block.points;
        } catch (const InputError &e) {
            block.errorAt = pointAt(i);
            block.error = e.what();
            // A warning from past this point would not have been met.
            if (block.warningAt > block.errorAt)
                block.warningAt = 0;
            break;
        }
    }
    block.outSize = static_cast<std::size_t>(out - block.out.data());
}

} // namespace osmira
