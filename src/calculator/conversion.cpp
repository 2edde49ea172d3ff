#include "conversion.h"

#include "envi.h"
#include "inputerror.h"
#include "records.h"
#include "viewgeometry.h"

#include <bit>
#include <charconv>
#include <cstring>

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
    for (int i = 0; i < 4; ++i, bits >>= 8)
        *out++ = static_cast<char>(bits & 0xFF);
    return out;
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
    values.clear();
    firstPoint = 0;
    imagePoints = 0;
    bytesRead = 0;
    outSize = 0;
    points = 0;
    warningAt = 0;
    warningYear = 0;
    errorAt = 0;
    error.clear();
    runs.clear();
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

template <FileKind Input, FileKind Output>
void Converter::convertAs(Block &block)
{
    constexpr bool kTextIn = Input == FileKind::Text;
    constexpr bool kTextOut = Output == FileKind::Text;
    const std::size_t count = kTextIn ? block.lines.size() : block.values.size() / kInputBands;
    if constexpr (!kTextOut)
        block.out.resize(count * kImagePointBytes);
    else if constexpr (kTextIn)
        block.out.resize(block.text.size() + count * kAddedPerLine);
    else
        block.out.resize(count * kImageLineBytes);
    char *out = block.out.data();
    // Starting afresh in every block gives each its own first warning, the
    // same whichever thread did the block before.
    std::string_view lastTime;
    double lastSeconds = 0;
    char timeText[kPosixTimeBytes];
    std::string_view time;
    char latitudeText[32], longitudeText[32];
    Block::Instant instant;
    SunAtInstant sun;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = kTextIn ? block.lines[i].number : block.firstPoint + i + 1;
        try {
            InputRecord record;
            bool newTime = i == 0;
            if constexpr (kTextIn) {
                const Block::Line &line = block.lines[i];
                record = readRecord(std::string_view(block.text.data() + line.offset, line.length));
                newTime = newTime || record.time != lastTime;
                if (newTime) {
                    time = record.time;
                    lastTime = record.time;
                }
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
                record = imageRecord(values);
                if constexpr (kTextOut) {
                    record.time = time;
                    record.latitudeText = nineDecimals(latitudeText, record.latitude);
                    record.longitudeText = nineDecimals(longitudeText, record.longitude);
                }
            }
            if (newTime) {
                const UtcInstant when = utc_.parse(time);
                if (when.beyondLeapSeconds && block.warningAt == 0) {
                    block.warningAt = at;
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
            }
            const GroundPoint ground = groundPoint(record.latitude, record.longitude, record.height);
            checkSatellite(record, ground);
            if constexpr (kTextOut) {
                out = formatRecord(out, record, sunAngles(sun, ground), viewAngles(ground, record.satellite));
            } else {
                float angles[kOutputBands];
                imageAngles(roundAngles(sunAngles(sun, ground), viewAngles(ground, record.satellite)), angles);
                for (float angle : angles)
                    out = littleEndian(out, angle);
            }
            ++block.points;
        } catch (const InputError &e) {
            block.errorAt = at;
            block.error = e.what();
            break;
        }
    }
    block.outSize = static_cast<std::size_t>(out - block.out.data());
}

} // namespace osmira
