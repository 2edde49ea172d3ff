#include "conversion.h"

#include "envi.h"
#include "inputerror.h"
#include "records.h"
#include "viewgeometry.h"

#include <algorithm>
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
    inputEnd = 0;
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

void Block::endAt(std::size_t i, const std::exception &e)
{
    errorAt = pointNumber(i);
    error = e.what();
    if (warningAt > errorAt)
        warningAt = 0;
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

AngleColumns Converter::imageColumns(Block &block)
{
    AngleColumns c = columnsFor(block.imagePoints);
    c.latitude = block.band(1);
    c.longitude = block.band(2);
    c.height = block.band(3);
    for (int axis = 0; axis < 3; ++axis)
        c.satellite[axis] = block.band(4 + axis);
    return c;
}

void Converter::standIn(Block &block, std::size_t i)
{
    // Straight under its satellite at noon: surely accepted.
    constexpr double kGround[6] = {0, 0, 0, 7e6, 0, 0};
    for (int b = 1; b < kInputBands; ++b)
        block.band(b)[i] = kGround[b - 1];
    columns_[kSun][i] = 1.5e11;
    columns_[kSun + 1][i] = 0;
    columns_[kSun + 2][i] = 0;
}

bool Converter::surelyTaken(Block &block, std::size_t i) const
{
    const double point[kInputBands] = {block.band(0)[i], block.band(1)[i], block.band(2)[i], block.band(3)[i],
                                       block.band(4)[i], block.band(5)[i], block.band(6)[i]};
    return point[0] == point[0] && acceptedAsItIs(point) && !(ignoreValue_ == ignoreValue_ && withoutData(point));
}

std::size_t Converter::firstToLookAt(Block &block, std::size_t from, std::size_t to, double seconds) const
{
    std::size_t i = from;
#if defined(__SSE2__)
    const double *time = block.band(0), *latitude = block.band(1), *longitude = block.band(2),
                 *height = block.band(3), *x = block.band(4), *y = block.band(5), *z = block.band(6);
    // Two points a step, up to the step that holds one to look at. A
    // comparison with a NaN is false; a number less itself is 0 when it is
    // finite, and NaN when not.
    const bool ignoring = ignoreValue_ == ignoreValue_;
    const __m128d zero = _mm_setzero_pd(), ignore = _mm_set1_pd(ignoreValue_), same = _mm_set1_pd(seconds);
    const __m128d south = _mm_set1_pd(-90.0), north = _mm_set1_pd(90.0), west = _mm_set1_pd(-180.0),
                  east = _mm_set1_pd(360.0), lowest = _mm_set1_pd(kLowestGround),
                  highest = _mm_set1_pd(kHighestGround);
    for (; i + 2 <= to; i += 2) {
        const __m128d t = _mm_loadu_pd(time + i), lat = _mm_loadu_pd(latitude + i),
                      lon = _mm_loadu_pd(longitude + i), h = _mm_loadu_pd(height + i),
                      sx = _mm_loadu_pd(x + i), sy = _mm_loadu_pd(y + i), sz = _mm_loadu_pd(z + i);
        const __m128d finite = _mm_add_pd(_mm_sub_pd(sx, sx), _mm_add_pd(_mm_sub_pd(sy, sy), _mm_sub_pd(sz, sz)));
        __m128d sure = _mm_and_pd(_mm_cmpeq_pd(t, same), _mm_cmpeq_pd(finite, zero));
        sure = _mm_and_pd(sure, _mm_and_pd(_mm_cmpge_pd(lat, south), _mm_cmple_pd(lat, north)));
        sure = _mm_and_pd(sure, _mm_and_pd(_mm_cmpge_pd(lon, west), _mm_cmplt_pd(lon, east)));
        sure = _mm_and_pd(sure, _mm_and_pd(_mm_cmpge_pd(h, lowest), _mm_cmple_pd(h, highest)));
        if (ignoring) {
            __m128d marked = _mm_or_pd(_mm_cmpeq_pd(t, ignore), _mm_cmpeq_pd(lat, ignore));
            marked = _mm_or_pd(marked, _mm_or_pd(_mm_cmpeq_pd(lon, ignore), _mm_cmpeq_pd(h, ignore)));
            marked = _mm_or_pd(marked, _mm_or_pd(_mm_cmpeq_pd(sx, ignore), _mm_cmpeq_pd(sy, ignore)));
            sure = _mm_andnot_pd(_mm_or_pd(marked, _mm_cmpeq_pd(sz, ignore)), sure);
        }
        if (_mm_movemask_pd(sure) != 3)
            break;
    }
#endif
    for (; i < to; ++i) {
        if (block.band(0)[i] != seconds || !surelyTaken(block, i))
            return i;
    }
    return to;
}

SunAtInstant Converter::imageInstant(Block &block, std::size_t i)
{
    // The Sun at the time as written out, so that a text written from the
    // image gives back the same angles.
    char text[kPosixTimeBytes];
    const std::string_view written(text, static_cast<std::size_t>(formatPosixTime(text, block.band(0)[i]) - text));
    const UtcInstant when = utc_.parse(written);
    if (when.beyondLeapSeconds && block.warningAt == 0) {
        block.warningAt = block.pointNumber(i);
        block.warningYear = when.year;
    }
    return ephemeris_.at(when, dut1_);
}

std::size_t Converter::readImage(Block &block)
{
    const std::size_t count = block.imagePoints;
    const double *time = block.band(0);
    withoutDataAt_.clear();
    // Equal to no time: the first point read is a new instant, even after
    // points without data.
    double lastSeconds = std::numeric_limits<double>::quiet_NaN();
    double sun[3] = {};
    std::size_t at = 0; // the point being read, for an error's place
    try {
        while (at < count) {
            // The points up to the next one to look at are surely taken, at
            // the instant before: only the Sun is wanted of them.
            std::size_t end = firstToLookAt(block, at, count, lastSeconds);
            if (end == at && surelyTaken(block, at)) {
                // A new instant.
                const Vec3 position = imageInstant(block, at).position;
                sun[0] = position.x;
                sun[1] = position.y;
                sun[2] = position.z;
                lastSeconds = time[at];
                end = at + 1;
            }
            for (int axis = 0; axis < 3; ++axis)
                std::fill(columns_[kSun + axis].data() + at, columns_[kSun + axis].data() + end, sun[axis]);
            at = end;
            if (at == count || surelyTaken(block, at))
                continue;
            const double point[kInputBands] = {time[at],          block.band(1)[at], block.band(2)[at],
                                               block.band(3)[at], block.band(4)[at], block.band(5)[at],
                                               block.band(6)[at]};
            if (withoutData(point)) {
                // It stands in the lanes as a point surely taken, and is not
                // written out as it.
                withoutDataAt_.push_back(at);
                standIn(block, at);
                ++at;
                continue;
            }
            // The time first, as a text line gives it first, then what is
            // wrong with the point.
            if (time[at] != lastSeconds)
                imageInstant(block, at);
            imageRecord(point);
            throw InputError("internal error: a point was refused otherwise alone; please report this line");
        }
    } catch (const InputError &e) {
        block.endAt(at, e);
    }
    // The lanes past the last point read hold finite numbers.
    for (std::size_t i = at; i < (at + kMaxAngleLanes - 1) / kMaxAngleLanes * kMaxAngleLanes; ++i)
        standIn(block, i);
    return at;
}

template <bool TextOut>
std::size_t Converter::readTexts(Block &block)
{
    const std::size_t count = block.lines.size();
    if constexpr (TextOut)
        echoes_.resize(count);
    // Starting afresh in every block gives each its own first warning, the
    // same whichever thread did the block before.
    std::string_view lastTime;
    InputRecord before; // the line before, in this block
    Block::Instant instant;
    SunAtInstant sun;
    std::size_t i = 0;
    try {
        for (; i < count; ++i) {
            const Block::Line &line = block.lines[i];
            const InputRecord record = readRecord(std::string_view(block.text.data() + line.offset, line.length), before);
            before = record;
            if (i == 0 || record.time != lastTime) {
                lastTime = record.time;
                const UtcInstant when = utc_.parse(record.time);
                if (when.beyondLeapSeconds && block.warningAt == 0) {
                    block.warningAt = line.number;
                    block.warningYear = when.year;
                }
                sun = ephemeris_.at(when, dut1_);
                instant = {when.jd1, when.secondsOfDay};
            }
            if constexpr (TextOut) {
                echoes_[i] = {record.time, record.latitudeText, record.longitudeText};
            } else {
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
        }
    } catch (const InputError &e) {
        block.endAt(i, e);
    }
    return i;
}

bool Converter::endsAtRefused(Block &block, std::size_t i) const
{
    if (!refused_[i])
        return false;
    try {
        refuseAlone(i);
    } catch (const InputError &e) {
        block.endAt(i, e);
    }
    return true;
}

template <FileKind Input>
void Converter::writeTexts(Block &block, std::size_t read)
{
    constexpr bool kTextIn = Input == FileKind::Text;
    char *out = block.out.data();
    std::size_t nextWithoutData = 0;
    double lastSeconds = 0;
    char timeText[kPosixTimeBytes], latitudeText[32], longitudeText[32];
    std::string_view time;
    for (std::size_t i = 0; i < read; ++i) {
        if (!kTextIn && nextWithoutData < withoutDataAt_.size() && withoutDataAt_[nextWithoutData] == i) {
            // Left out.
            ++nextWithoutData;
            ++block.withoutData;
            continue;
        }
        if (endsAtRefused(block, i))
            break;
        RoundedAngles angles;
        for (int angle = 0; angle < 5; ++angle)
            angles.micro[angle] = static_cast<std::int64_t>(columns_[kAngles + angle][i]);
        InputRecord record;
        if constexpr (kTextIn) {
            record.time = echoes_[i].time;
            record.latitudeText = echoes_[i].latitude;
            record.longitudeText = echoes_[i].longitude;
        } else {
            const double seconds = block.band(0)[i];
            if (time.empty() || seconds != lastSeconds) {
                time = {timeText, static_cast<std::size_t>(formatPosixTime(timeText, seconds) - timeText)};
                lastSeconds = seconds;
            }
            record.time = time;
            record.latitudeText = nineDecimals(latitudeText, block.band(1)[i]);
            record.longitudeText = nineDecimals(longitudeText, block.band(2)[i]);
        }
        try {
            out = formatRecord(out, record, angles);
        } catch (const InputError &e) {
            block.endAt(i, e);
            break;
        }
        ++block.points;
    }
    block.outSize = static_cast<std::size_t>(out - block.out.data());
}

void Converter::writeImage(Block &block, std::size_t read)
{
    char *out = block.out.data();
    std::size_t from = 0;
    for (std::size_t k = 0; k <= withoutDataAt_.size() && from <= read; ++k) {
        // The points before the next one without data, up to the first
        // refused.
        const std::size_t to = k < withoutDataAt_.size() ? withoutDataAt_[k] : read;
        const std::uint8_t *refused = static_cast<const std::uint8_t *>(std::memchr(refused_.data() + from, 1, to - from));
        const std::size_t good = refused ? static_cast<std::size_t>(refused - refused_.data()) : to;
        out = packAngles(out, from, good);
        block.points += good - from;
        if (refused) {
            endsAtRefused(block, good);
            break;
        }
        if (k < withoutDataAt_.size()) {
            for (int angle = 0; angle < kOutputBands; ++angle)
                out = littleEndian(out, std::numeric_limits<float>::quiet_NaN());
            ++block.points;
            ++block.withoutData;
        }
        from = to + 1;
    }
    block.outSize = static_cast<std::size_t>(out - block.out.data());
}

char *Converter::packAngles(char *out, std::size_t from, std::size_t to) const
{
    const double *micro[kOutputBands];
    for (int angle = 0; angle < kOutputBands; ++angle)
        micro[angle] = columns_[kAngles + angle].data();
    // As imageAngles() does it from whole numbers, the same float32s; adding
    // 0 turns a -0 into the 0 that a whole number is.
    std::size_t i = from;
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        // Two points a step: each angle of both at once, then the ten
        // float32s put in the points' order.
        const __m128d scale = _mm_set1_pd(1e-6), zero = _mm_setzero_pd();
        const __m128 full = _mm_set1_ps(360.0f);
        for (; i + 2 <= to; i += 2) {
            __m128 angle[kOutputBands];
            for (int a = 0; a < kOutputBands; ++a)
                angle[a] = _mm_cvtpd_ps(_mm_mul_pd(_mm_add_pd(_mm_loadu_pd(micro[a] + i), zero), scale));
            for (int a : {1, 3})
                angle[a] = _mm_andnot_ps(_mm_cmpeq_ps(angle[a], full), angle[a]);
            const __m128 first = _mm_unpacklo_ps(angle[0], angle[1]), second = _mm_unpacklo_ps(angle[2], angle[3]);
            _mm_storeu_ps(reinterpret_cast<float *>(out), _mm_movelh_ps(first, second));
            _mm_store_ss(reinterpret_cast<float *>(out + 16), angle[4]);
            _mm_storeu_ps(reinterpret_cast<float *>(out + 20), _mm_movehl_ps(second, first));
            _mm_store_ss(reinterpret_cast<float *>(out + 36), _mm_shuffle_ps(angle[4], angle[4], 1));
            out += 2 * kImagePointBytes;
        }
    }
#endif
    for (; i < to; ++i) {
        float image[kOutputBands];
        for (int angle = 0; angle < kOutputBands; ++angle)
            image[angle] = static_cast<float>((micro[angle][i] + 0.0) * 1e-6);
        for (int azimuth : {1, 3})
            image[azimuth] = image[azimuth] == 360.0f ? 0.0f : image[azimuth];
        for (float angle : image)
            out = littleEndian(out, angle);
    }
    return out;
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

    AngleColumns columns = kTextIn ? columnsFor(count) : imageColumns(block);
    std::size_t read;
    if constexpr (kTextIn) {
        withoutDataAt_.clear();
        read = readTexts<kTextOut>(block);
    } else {
        read = readImage(block);
    }
    columns.count = read;
    anglesOfColumns(columns);
    if constexpr (kTextOut)
        writeTexts<Input>(block, read);
    else
        writeImage(block, read);
}

} // namespace osmira
