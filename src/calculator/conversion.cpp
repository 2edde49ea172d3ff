#include "conversion.h"

#include "inputerror.h"
#include "records.h"
#include "viewgeometry.h"

#include <cstring>

namespace osmira {

namespace {

// An output line echoes three fields of its input line and adds five angles
// of at most "360.000000" each, with their blanks, and its end.
constexpr std::size_t kAddedPerLine = 5 * 11 + 1;

} // namespace

void Block::clear()
{
    text.clear();
    lines.clear();
    bytesRead = 0;
    outSize = 0;
    points = 0;
    warningLine = 0;
    warningYear = 0;
    errorLine = 0;
    error.clear();
}

void Block::add(std::string_view line, std::uint64_t number)
{
    lines.push_back({text.size(), line.size(), number});
    text.insert(text.end(), line.begin(), line.end());
}

void Converter::convert(Block &block)
{
    block.out.resize(block.text.size() + block.lines.size() * kAddedPerLine);
    char *out = block.out.data();
    // Starting afresh in every block gives each its own first warning, the
    // same whichever thread did the block before.
    std::string_view lastTime;
    SunAtInstant sun;
    for (const Block::Line &line : block.lines) {
        try {
            const std::string_view text(block.text.data() + line.offset, line.length);
            const InputRecord record = readRecord(text);
            if (lastTime.empty() || record.time != lastTime) {
                const UtcInstant when = utc_.parse(record.time);
                if (when.beyondLeapSeconds && block.warningLine == 0) {
                    block.warningLine = line.number;
                    block.warningYear = when.year;
                }
                sun = ephemeris_.at(when, dut1_);
                lastTime = record.time;
            }
            const GroundPoint ground = groundPoint(record.latitude, record.longitude, record.height);
            checkSatellite(record, ground);
            out = formatRecord(out, record, sunAngles(sun, ground), viewAngles(ground, record.satellite));
            ++block.points;
        } catch (const InputError &e) {
            block.errorLine = line.number;
            block.error = e.what();
            break;
        }
    }
    block.outSize = static_cast<std::size_t>(out - block.out.data());
}

} // namespace osmira
