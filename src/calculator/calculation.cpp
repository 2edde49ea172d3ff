#include "calculation.h"

#include "conversion.h"
#include "orderedpool.h"

#include "inputerror.h"
#include "inputfile.h"
#include "linereader.h"
#include "outputfile.h"
#include "pathnames.h"
#include "printable.h"
#include "progress.h"
#include "records.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace osmira {

namespace {

// Set once at the start of a run, before its threads: what every message of
// the run starts with (the list's line, for a job of a list).
std::string messagePrefix;

void report(const std::string &message)
{
    std::fprintf(stderr, "%s%s\n", messagePrefix.c_str(), message.c_str());
}

// A line of the input that is refused, with its number.
struct LineError {
    std::uint64_t line;
    std::string message;
};

// Everything the reader refuses by itself ends the input: a line so long
// that it cannot be a point.
struct ReaderError {
    std::uint64_t line = 0;
    std::string message;
};

// Copies point lines into the block until it is full or the input ends.
// False once nothing is left to read.
bool fill(LineReader &reader, Block &block, ReaderError &refused)
{
    block.clear();
    std::string_view line;
    bool more = true;
    while (!block.full() && (more = reader.next(line))) {
        const LineKind kind = classify(line);
        // Only a comment may be that long: blanks so many could hide a point.
        if (reader.truncated() && kind != LineKind::Comment) {
            refused = {reader.lineNumber(),
                       "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes"};
            more = false;
            break;
        }
        if (kind == LineKind::Point)
            block.add(line, reader.lineNumber());
    }
    block.bytesRead = reader.bytesRead();
    return more;
}

// Streams the points through the pool's threads, block by block, and writes
// what comes back in the input's order. Returns the number of points.
std::uint64_t convert(LineReader &reader, OutputFile &output, const Options &options,
                      Progress &progress, const std::string &printableName)
{
    const unsigned threads = options.threads > 0 ? options.threads : usableCores();
    std::vector<Converter> converters;
    converters.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        converters.emplace_back(options.dut1);

    ReaderError refused;
    bool warnedLeapSeconds = false;
    std::uint64_t points = 0;
    OrderedPool<Block> pool(threads);
    pool.run([&](Block &block) { return fill(reader, block, refused); },
             [&](Block &block, unsigned worker) { converters[worker].convert(block); },
             [&](Block &done) {
                 if (done.warningLine != 0 && !warnedLeapSeconds) {
                     warnedLeapSeconds = true;
                     progress.clear();
                     report(printableName + ":" + std::to_string(done.warningLine)
                            + ": warning: year " + std::to_string(done.warningYear)
                            + " is past the leap seconds known here; any added since is not applied");
                 }
                 if (done.errorLine != 0)
                     throw LineError{done.errorLine, done.error};
                 output.write(done.out.data(), done.outSize);
                 points += done.points;
                 progress.update(done.bytesRead, points);
             });
    if (refused.line != 0)
        throw LineError{refused.line, refused.message};
    return points;
}

} // namespace

int calculate(const Options &options)
{
    messagePrefix = options.messagePrefix;
    const PathNames names = PathNames::ofCurrentFolder();
    const std::string inputPath = names.full(options.input);
    const std::string inputName = printablePath(inputPath);
    const std::string outputName = printablePath(names.full(options.output));
    removeTemporaryOnSignals();
#ifdef SIGPIPE
    // A reader that goes away early is a failed write (EPIPE), said in one
    // line, rather than a silent death. Windows has no such signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    try {
        InputFile input(options.input, inputPath);
        if (input.isAlso(options.output)) {
            report(outputName + ": refusing to write the output over the input file");
            return kBadInput;
        }
        OutputFile output(options.output, names);
        LineReader reader(input.fd(), inputPath, kMaxLineBytes);
        Progress progress(inputPath, input.size());

        std::uint64_t points = 0;
        try {
            output.write(kOutputHeader.data(), kOutputHeader.size());
            points = convert(reader, output, options, progress, inputName);
        } catch (const LineError &e) {
            progress.clear();
            report(inputName + ":" + std::to_string(e.line) + ": " + e.message);
            return kBadInput;
        }
        if (points == 0) {
            progress.clear();
            report(inputName + ": no points: the file is empty or holds only blank and comment lines");
            return kBadInput;
        }
        output.commit();
        progress.finish(std::to_string(points) + (points == 1 ? " point" : " points")
                        + " written to " + outputName);
        return kDone;
    } catch (const FileError &e) {
        // Leaving the scope above took any progress line away.
        report(e.what());
        return kFileFailed;
    }
}

} // namespace osmira
