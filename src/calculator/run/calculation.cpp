#include "calculation.h"

#include "conversion.h"
#include "orderedpool.h"

#include "envi.h"
#include "imagereader.h"
#include "imagewriter.h"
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
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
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

// A point of the input that is refused, where it is (see Block::errorAt).
struct PointError {
    std::uint64_t at;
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
    block.inputEnd = reader.bytesRead();
    return more;
}

// The input, text or image, as the pool reads it.
struct Source {
    FileKind kind = FileKind::Text;
    std::string name;           // as messages name it
    std::uint64_t samples = 0;  // of an image
    double ignoreValue = std::numeric_limits<double>::quiet_NaN(); // of an image (EnviHeader)
    // Takes the next points in turn; false once none are left after them.
    std::function<bool(Block &)> fill;
    // Then, on the thread that works on them, reads them, if fill() did not.
    std::function<void(Block &)> load;

    // Where a point is, for a message: "in.txt:12" or "in.bin: line 3, sample 7".
    std::string where(std::uint64_t at) const
    {
        if (kind == FileKind::Text)
            return name + ":" + std::to_string(at);
        return name + ": line " + std::to_string((at - 1) / samples + 1) + ", sample "
               + std::to_string((at - 1) % samples + 1);
    }
};

// How many points a run wrote out, and how many of an image's had no data
// (written as NaN pixels, or left out of a text).
struct Counts {
    std::uint64_t points = 0;
    std::uint64_t withoutData = 0;
};

// Streams the points through the pool's threads, block by block, and hands
// what comes back to `write` in the input's order.
Counts convert(const Source &source, FileKind output, const std::function<void(const Block &)> &write,
               const Options &options, Progress &progress)
{
    const unsigned threads = options.threads > 0 ? options.threads : usableCores();
    std::vector<Converter> converters;
    converters.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        converters.emplace_back(options.dut1, source.kind, output, source.ignoreValue);

    bool warnedLeapSeconds = false;
    Counts counts;
    OrderedPool<Block> pool(threads);
    pool.run(source.fill,
             [&](Block &block, unsigned worker) {
                 if (source.load)
                     source.load(block);
                 converters[worker].convert(block);
             },
             [&](Block &done) {
                 if (done.warningAt != 0 && !warnedLeapSeconds) {
                     warnedLeapSeconds = true;
                     progress.clear();
                     report(source.where(done.warningAt) + ": warning: year "
                            + std::to_string(done.warningYear)
                            + " is past the leap seconds known here; any added since is not applied");
                 }
                 if (done.errorAt != 0)
                     throw PointError{done.errorAt, done.error};
                 write(done);
                 counts.points += done.points;
                 counts.withoutData += done.withoutData;
                 progress.update(done.inputEnd, counts.points);
             });
    return counts;
}

// Whether two files hold the same bytes.
bool sameContents(const std::string &a, const std::string &b, const PathNames &names)
{
    const InputFile first(a, names.full(a), true), second(b, names.full(b), true);
    if (first.isAlso(b))
        return true;
    if (first.size() != second.size())
        return false;
    std::string one(64 * 1024, '\0'), other(one.size(), '\0');
    for (std::uint64_t at = 0; at < first.size(); at += one.size()) {
        const std::size_t n = first.readAt(at, one.data(), one.size());
        if (second.readAt(at, other.data(), other.size()) != n || one.compare(0, n, other, 0, n) != 0)
            return false;
    }
    return true;
}

// The names an input image's header may have, as GDAL looks for them.
std::vector<std::string> headerCandidates(const std::string &image, FolderNames *folders = nullptr)
{
    std::vector<std::string> found;
    for (const std::string &candidate : {headerPathOf(image), appendedHeaderPathOf(image)}) {
        for (std::string &path : InputFile::namesIgnoringCase(candidate, folders))
            found.push_back(std::move(path));
    }
    return found;
}

bool hasHeader(const std::string &image) { return !headerCandidates(image).empty(); }

// The input image's header: NAME.hdr, or else NAME.bin.hdr, in any case of
// their letters, as GDAL finds them. Returns false, having said why, when
// there is none, or more than one and they differ: GDAL might read another
// than we do, and the image would be read two ways.
bool findHeader(const std::string &image, const PathNames &names, std::string &header)
{
    const std::vector<std::string> found = headerCandidates(image);
    if (found.empty()) {
        report(printablePath(names.full(headerPathOf(image))) + ": no ENVI header beside the image (nor "
               + printablePath(names.full(appendedHeaderPathOf(image))) + ")");
        return false;
    }
    header = found.front();
    for (std::size_t i = 1; i < found.size(); ++i) {
        if (!sameContents(header, found[i], names)) {
            report(printablePath(names.full(header)) + ": another ENVI header beside the image, "
                   + printablePath(names.full(found[i]))
                   + ", says otherwise: remove the one that is wrong, so that every program reads the image alike");
            return false;
        }
    }
    return true;
}

std::string headerText(const InputFile &file)
{
    if (file.size() > kMaxHeaderBytes)
        throw InputError("not an ENVI header: it is larger than 1 MiB");
    std::string text(static_cast<std::size_t>(file.size()), '\0');
    text.resize(file.readAt(0, text.data(), text.size()));
    return text;
}

} // namespace

std::vector<std::string> filesRead(const std::string &input, FolderNames &folders)
{
    std::vector<std::string> files{input};
    std::vector<std::string> headers = headerCandidates(input, &folders);
    if (isImagePath(input) || (isImageIfHeaded(input) && !headers.empty())) {
        files.push_back(headerPathOf(input));
        files.push_back(appendedHeaderPathOf(input));
        files.insert(files.end(), std::make_move_iterator(headers.begin()), std::make_move_iterator(headers.end()));
    }
    return files;
}

int calculate(const Options &options)
{
    messagePrefix = options.messagePrefix;
    const PathNames names = PathNames::ofCurrentFolder();
    const std::string inputPath = names.full(options.input);
    const std::string inputName = printablePath(inputPath);
    const std::string outputName = printablePath(names.full(options.output));
    // A name that promises another raster format is refused before any
    // work, with the way to that format; an ".img" or ".dat" input with an
    // ENVI header beside it is an image, as GDAL reads it.
    const bool headed = isImageIfHeaded(options.input) && hasHeader(options.input);
    const FileKind inputKind = isImagePath(options.input) || headed ? FileKind::Image : FileKind::Text;
    const FileKind outputKind = isImagePath(options.output) ? FileKind::Image : FileKind::Text;
    if (const OtherRaster raster = otherRasterOf(options.output); !raster.driver.empty()) {
        report(outputName + ": " + std::string(raster.description)
               + " is not written here: the output is text, or an ENVI image for a name ending in .bin;"
                 " write that and convert it: gdal_translate -of "
               + std::string(raster.driver) + " " + printable(binPathOf(options.output), 255, false) + " "
               + printable(options.output, 255, false));
        return kBadInput;
    }
    if (const OtherRaster raster = otherRasterOf(options.input); !raster.driver.empty() && !headed) {
        report(inputName + ": " + std::string(raster.description)
               + " is not read here: the input is text, or an ENVI image (.bin, or .img or .dat with its .hdr)"
                 " of the seven bands; convert it: gdal_translate -of ENVI "
               + printable(options.input, 255, false) + " " + printable(binPathOf(options.input), 255, false));
        return kBadInput;
    }
    removeTemporaryOnSignals();
#ifdef SIGPIPE
    // A reader that goes away early is a failed write (EPIPE), said in one
    // line, rather than a silent death. Windows has no such signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    try {
        InputFile input(options.input, inputPath, inputKind == FileKind::Image);
        Source source;
        source.kind = inputKind;
        source.name = inputName;

        // An image's header says what the image holds, and must say it of
        // this file.
        std::unique_ptr<InputFile> header;
        EnviHeader envi;
        if (inputKind == FileKind::Image) {
            std::string headerPath;
            if (!findHeader(options.input, names, headerPath))
                return kBadInput;
            header = std::make_unique<InputFile>(headerPath, names.full(headerPath), true);
            try {
                envi = parseEnviHeader(headerText(*header));
                checkInputImage(envi, input.size());
            } catch (const InputError &e) {
                report(printablePath(names.full(headerPath)) + ": " + e.what());
                return kBadInput;
            }
            source.samples = envi.samples;
            source.ignoreValue = envi.ignoreValue;
        }

        std::vector<std::string> outputs = {options.output};
        if (outputKind == FileKind::Image)
            outputs.push_back(headerPathOf(options.output));
        for (const std::string &output : outputs) {
            const char *over = input.isAlso(output)               ? "the input file"
                               : header && header->isAlso(output) ? "the input's header"
                                                                  : nullptr;
            if (over) {
                report(printablePath(names.full(output)) + ": refusing to write the output over " + over);
                return kBadInput;
            }
        }

        std::unique_ptr<OutputFile> text;
        std::unique_ptr<ImageWriter> image;
        if (outputKind == FileKind::Image)
            image = std::make_unique<ImageWriter>(options.output, names);
        else
            text = std::make_unique<OutputFile>(options.output, names);

        std::unique_ptr<LineReader> lines;
        std::unique_ptr<ImageReader> points;
        ReaderError refused;
        if (inputKind == FileKind::Image) {
            points = std::make_unique<ImageReader>(input, envi, inputPath);
            source.fill = [&](Block &block) { return points->claim(block); };
            source.load = [&](Block &block) { points->load(block); };
        } else {
            lines = std::make_unique<LineReader>(input.fd(), inputPath, kMaxLineBytes);
            source.fill = [&](Block &block) { return fill(*lines, block, refused); };
        }
        LinesOfInstants instants;
        std::function<void(const Block &)> write;
        if (image) {
            write = [&](const Block &block) {
                image->write(block);
                instants.add(block);
            };
        } else {
            write = [&](const Block &block) { text->write(block.out.data(), block.outSize); };
        }
        Progress progress(inputPath, input.size());

        Counts counts;
        try {
            if (text)
                text->write(kOutputHeader.data(), kOutputHeader.size());
            counts = convert(source, outputKind, write, options, progress);
            if (refused.line != 0)
                throw PointError{refused.line, refused.message};
            // A file cut short during the run ends as if it were whole,
            // maybe on a line's end: what it held at the start says.
            if (lines && lines->bytesRead() < input.size()) {
                throw FileError(inputName + ": cannot read: the file ended early, after "
                                + std::to_string(lines->bytesRead()) + " of the " + std::to_string(input.size())
                                + " bytes it held when the run began (was it cut short during the run?)");
            }
        } catch (const PointError &e) {
            progress.clear();
            report(source.where(e.at) + ": " + e.message);
            return kBadInput;
        }
        if (counts.points == 0 && counts.withoutData == 0) {
            progress.clear();
            report(inputName + ": no points: the file is empty or holds only blank and comment lines");
            return kBadInput;
        }
        if (image) {
            std::uint64_t samples = envi.samples, imageLines = envi.lines;
            if (inputKind == FileKind::Text)
                instants.shape(counts.points, samples, imageLines);
            // An image from text is placed by its points' own latitudes
            // and longitudes.
            image->commit(samples, imageLines, options.input, counts.withoutData > 0,
                          inputKind == FileKind::Text ? instants.geoPoints(samples) : envi.georeference);
        } else {
            text->commit();
        }
        std::string summary = std::to_string(counts.points) + (counts.points == 1 ? " point" : " points")
                              + " written to " + outputName;
        if (image)
            summary += " and its header " + printablePath(names.full(headerPathOf(options.output)));
        if (counts.withoutData > 0)
            summary += ", " + std::to_string(counts.withoutData) + " without data";
        progress.finish(summary);
        return kDone;
    } catch (const FileError &e) {
        // Leaving the scope above took any progress line away.
        report(e.what());
        return kFileFailed;
    }
}

} // namespace osmira
