#pragma once

#include "batchangles.h"
#include "sun.h"
#include "utctime.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace osmira {

// What a file holds: lines of text, or an image's raw samples.
enum class FileKind { Text, Image };

// A run of input points, converted as one piece of work: the points come
// in (a text input's lines, or an image's numbers), their output comes out
// (lines of text, or an image's samples), with the first warning and the
// first error met on the way. Blocks are worked on by different threads side
// by side, so each has cache lines of its own.
struct alignas(64) Block {
    // Filled by the reader of a text input.
    std::vector<char> text;
    struct Line {
        std::size_t offset;
        std::size_t length;
        std::uint64_t number; // in the input file, from 1
    };
    std::vector<Line> lines;
    // Filled by the reader of an image: the seven bands (time, lat, lon, h,
    // x, y, z), each a run of kImagePoints numbers of which the block's
    // points are the first, in the image's order of points. Left by
    // clear(), so that a load need not zero them first; the conversion
    // writes over them.
    std::vector<double> values;
    double *band(int b) { return values.data() + static_cast<std::size_t>(b) * kImagePoints; }
    std::uint64_t firstPoint = 0; // the image's point of each band's first number, from 0
    std::size_t imagePoints = 0;  // how many, claimed before they are read
    std::vector<char> raw;        // the bytes of one read from the image
    // Where in the input the block's points end, in bytes: set when they
    // are claimed or read, for the progress shown once the block is done.
    std::uint64_t inputEnd = 0;

    // Filled by the conversion.
    std::vector<char> out;
    std::size_t outSize = 0;
    std::uint64_t points = 0;      // written out
    std::uint64_t withoutData = 0; // of an image: NaN pixels written, or lines left out
    // Where a warning or an error was met: a text input's line number, or
    // an image's point counted from 1. 0: none.
    std::uint64_t warningAt = 0;
    int warningYear = 0;
    std::uint64_t errorAt = 0;
    std::string error;
    // For an image written from a text input, whose lines are the runs of
    // points that share one instant: the lengths of the runs in the block,
    // and the instants of its first and last points.
    std::vector<std::uint64_t> runs;
    // And each point's latitude and longitude, for the image's tie points.
    struct Place {
        double latitude = 0, longitude = 0;
    };
    std::vector<Place> places;
    struct Instant {
        double day = 0, seconds = 0;
        bool operator==(const Instant &) const = default;
    };
    Instant firstInstant, lastInstant;

    void clear();
    void add(std::string_view line, std::uint64_t number);
    // The name of the block's point i in messages: a text input's line
    // number, or an image's point counted from 1.
    std::uint64_t pointNumber(std::size_t i) const { return lines.empty() ? firstPoint + i + 1 : lines[i].number; }
    // Ends the block at its point i with what is wrong there; a warning
    // from past it would not have been met.
    void endAt(std::size_t i, const std::exception &error);
    // Enough lines for one piece of work.
    bool full() const { return text.size() >= kTargetBytes; }

    static constexpr std::size_t kTargetBytes = 64 * 1024;
    // Points of an image in one piece of work.
    static constexpr std::size_t kImagePoints = 4096;
};

// Turns blocks of points into blocks of output. Each thread has its own: it
// keeps the day and the Sun's nodes last used. What comes out of a block
// does not depend on which converter did it, nor on what it did before.
// Like blocks, converters sit on cache lines of their own.
class alignas(64) Converter {
public:
    // `ignoreValue`: besides NaN, the number that marks a point of an input
    // image as one without data (EnviHeader::ignoreValue).
    Converter(double dut1, FileKind input, FileKind output, double ignoreValue)
        : dut1_(dut1), input_(input), output_(output), ignoreValue_(ignoreValue)
    {
    }
    void convert(Block &block);

    // Bytes of the output image for one point: five float32.
    static constexpr std::size_t kImagePointBytes = 5 * 4;

private:
    template <FileKind Input, FileKind Output>
    void convertAs(Block &block);
    // Room for the columns of that many points, and where they are: an
    // image's ground and satellite are its block's own bands.
    AngleColumns columnsFor(std::size_t points);
    AngleColumns imageColumns(Block &block);

    // The first pass: the points' numbers into the columns, up to the
    // first refused, which sets the block's error. Returns how many.
    template <bool TextOut>
    std::size_t readTexts(Block &block);
    std::size_t readImage(Block &block);
    // The first image point from `from` that needs a look of its own: one
    // at another time than `seconds`, or one not surely taken.
    std::size_t firstToLookAt(Block &block, std::size_t from, std::size_t to, double seconds) const;
    // Whether an image's point is surely taken as it is: a time that is a
    // number, the ground within its ranges, the satellite's numbers finite,
    // none of them the data ignore value. The others are without data, or
    // refused.
    bool surelyTaken(Block &block, std::size_t i) const;
    // The Sun at the time of an image's point, and its warning if any.
    SunAtInstant imageInstant(Block &block, std::size_t i);
    // Puts in the columns, at an image point without data or past the last
    // point, one that the lanes surely accept.
    void standIn(Block &block, std::size_t i);
    // Whether anglesOfColumns() refused the point; if so ends the block
    // there with what the point alone says.
    bool endsAtRefused(Block &block, std::size_t i) const;
    // Throws what is wrong with a point of the columns that anglesOfColumns()
    // refused, as the point alone says it.
    [[noreturn]] void refuseAlone(std::size_t point) const;

    // The last pass: the angles of the points read, written out.
    template <FileKind Input>
    void writeTexts(Block &block, std::size_t read);
    void writeImage(Block &block, std::size_t read);
    // The angles of points [from, to) as an image's float32s.
    char *packAngles(char *out, std::size_t from, std::size_t to) const;

    // Whether the seven numbers of an image's point mark it as one without
    // data: a NaN, or the header's data ignore value, in any of them.
    bool withoutData(const double *values) const;

    double dut1_;
    FileKind input_, output_;
    double ignoreValue_;
    UtcParser utc_;
    SunEphemeris ephemeris_;

    // The block's points, a number per array (see batchangles.h), and
    // what a text output echoes of each: kept from block to block.
    enum Column { kLatitude, kLongitude, kHeight, kSatellite, kSun = kSatellite + 3, kAngles = kSun + 3, kColumns = kAngles + 5 };
    std::vector<double> columns_[kColumns];
    std::vector<std::uint8_t> refused_;
    std::vector<std::size_t> withoutDataAt_; // the image's points without data, in order
    struct Echo {
        std::string_view time, latitude, longitude;
    };
    std::vector<Echo> echoes_;
};

} // namespace osmira
