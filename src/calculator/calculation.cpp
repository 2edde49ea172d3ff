#include "calculation.h"

#include "inputerror.h"
#include "linereader.h"
#include "outputfile.h"
#include "printable.h"
#include "progress.h"
#include "records.h"
#include "sun.h"
#include "utctime.h"
#include "viewgeometry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace osmira {

namespace {

void report(const std::string &message) { std::fprintf(stderr, "%s\n", message.c_str()); }

class InputFile {
public:
    explicit InputFile(const std::string &path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY))
    {
        if (fd_ < 0 || ::fstat(fd_, &stat_) != 0)
            throw FileError(printablePath(path) + ": cannot open: " + std::strerror(errno));
    }
    ~InputFile() { ::close(fd_); }
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    int fd() const { return fd_; }
    // The size, when it is known beforehand.
    std::uint64_t size() const
    {
        return S_ISREG(stat_.st_mode) ? static_cast<std::uint64_t>(stat_.st_size) : 0;
    }
    // Another name for this same file, through a link or a path of its own?
    bool isAlso(const std::string &path) const
    {
        struct stat other;
        return ::stat(path.c_str(), &other) == 0 && other.st_dev == stat_.st_dev
               && other.st_ino == stat_.st_ino;
    }

private:
    int fd_;
    struct stat stat_ = {};
};

// Streams the points through, sharing the Sun's costly terms among each run
// of points with the same time. Returns the number of points.
std::uint64_t convert(LineReader &reader, OutputFile &output, double dut1, Progress &progress,
                      const std::string &printableName)
{
    std::string lastTime;
    SunAtInstant sun;
    bool warnedLeapSeconds = false;
    std::uint64_t points = 0;
    std::string_view line;
    while (reader.next(line)) {
        const LineKind kind = classify(line);
        // Only a comment may be that long: blanks so many could hide a point.
        if (reader.truncated() && kind != LineKind::Comment)
            throw InputError("the line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
        if (kind != LineKind::Point)
            continue;
        const InputRecord record = readRecord(line);
        if (points == 0 || record.time != lastTime) {
            const UtcInstant when = parseUtc(record.time);
            if (when.beyondLeapSeconds && !warnedLeapSeconds) {
                warnedLeapSeconds = true;
                progress.clear();
                report(printableName + ":" + std::to_string(reader.lineNumber())
                       + ": warning: year " + std::to_string(when.year)
                       + " is past the leap seconds known here; any added since is not applied");
            }
            sun = sunAt(when, dut1);
            lastTime.assign(record.time);
        }
        const GroundPoint ground = groundPoint(record.latitude, record.longitude, record.height);
        output.advance(formatRecord(output.reserve(kMaxOutputLine), record,
                                    sunAngles(sun, ground), viewAngles(ground, record.satellite)));
        ++points;
        progress.update(reader.bytesRead(), points);
    }
    return points;
}

} // namespace

int calculate(const Options &options)
{
    const std::string inputName = printablePath(options.input);
    removeTemporaryOnSignals();
    try {
        InputFile input(options.input);
        if (input.isAlso(options.output)) {
            report(printablePath(options.output)
                   + ": refusing to write the output over the input file");
            return kBadInput;
        }
        OutputFile output(options.output);
        LineReader reader(input.fd(), options.input, kMaxLineBytes);
        Progress progress(options.input, input.size());

        std::uint64_t points = 0;
        try {
            output.write(kOutputHeader.data(), kOutputHeader.size());
            points = convert(reader, output, options.dut1, progress, inputName);
        } catch (const InputError &e) {
            progress.clear();
            report(inputName + ":" + std::to_string(reader.lineNumber()) + ": " + e.what());
            return kBadInput;
        }
        if (points == 0) {
            progress.clear();
            report(inputName + ": no points: the file is empty or holds only blank and comment lines");
            return kBadInput;
        }
        output.commit();
        return kDone;
    } catch (const FileError &e) {
        // Leaving the scope above took any progress line away.
        report(e.what());
        return kFileFailed;
    }
}

} // namespace osmira
