#pragma once

#include "sun.h"
#include "utctime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace osmira {

// A run of input lines that holds points, converted as one piece of work:
// the lines are copied in, their output lines come out, with the first
// warning and the first error met on the way. Blocks are worked on by
// different threads side by side, so each has cache lines of its own.
struct alignas(64) Block {
    // Filled by the reader.
    std::vector<char> text;
    struct Line {
        std::size_t offset;
        std::size_t length;
        std::uint64_t number; // in the input file, from 1
    };
    std::vector<Line> lines;
    std::uint64_t bytesRead = 0; // of the input, when the block was full

    // Filled by the conversion.
    std::vector<char> out;
    std::size_t outSize = 0;
    std::uint64_t points = 0;
    std::uint64_t warningLine = 0; // 0: no warning
    int warningYear = 0;
    std::uint64_t errorLine = 0; // 0: no error
    std::string error;

    void clear();
    void add(std::string_view line, std::uint64_t number);
    // Enough lines for one piece of work.
    bool full() const { return text.size() >= kTargetBytes; }

    static constexpr std::size_t kTargetBytes = 64 * 1024;
};

// Turns blocks of points into blocks of output lines. Each thread has its
// own: it keeps the day and the Sun's nodes last used. What comes out of a
// block does not depend on which converter did it, nor on what it did
// before. Like blocks, converters sit on cache lines of their own.
class alignas(64) Converter {
public:
    explicit Converter(double dut1) : dut1_(dut1) {}
    void convert(Block &block);

private:
    double dut1_;
    UtcParser utc_;
    SunEphemeris ephemeris_;
};

} // namespace osmira
