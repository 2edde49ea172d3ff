/*
 * Brings an image's numbers, whatever their interleave and byte order, into blocks where each
 * point's values lie side by side. claim() marks out the next range of points and advances next_;
 * load() then reads that range through read() and decodes it with number(). load() changes the
 * block but not the reader, so claims set the order of the points while loads need not follow it.
 */
#include "imagereader.h"

#include "conversion.h"
#include "inputerror.h"
#include "inputfile.h"
#include "printable.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace osmira {

namespace {

constexpr std::uint64_t kPointBytes = kInputBands * sizeof(double);

} // namespace

ImageReader::ImageReader(const InputFile &file, const EnviHeader &header, std::string name)
    : file_(file),
      header_(header),
      name_(std::move(name)),
      total_(header.samples * header.lines),
      swap_(header.bigEndian != (std::endian::native == std::endian::big))
{
}

void ImageReader::read(Block &block, std::uint64_t offset, std::size_t bytes) const
{
    block.raw.resize(bytes);
    // The header was checked against the file's size: a file that is
    // shorter now was cut while we read it.
    if (file_.readAt(offset, block.raw.data(), bytes) != bytes)
        throw FileError(printablePath(name_) + ": cannot read: the file ended early (was it cut short during the run?)");
}

double ImageReader::number(const Block &block, std::size_t byteOffset) const
{
    std::uint64_t bits;
    // Copied rather than read in place, since the raw bytes need not be aligned for a double. The
    // swap is done on the integer, before the bits count as a number.
    std::memcpy(&bits, block.raw.data() + byteOffset, sizeof bits);
    if (swap_)
        bits = __builtin_bswap64(bits);
    return std::bit_cast<double>(bits);
}

// The last block is cut to what is left. bytesRead counts 56 bytes a point for every interleave,
// so it measures progress and is not a file position for Bsq or Bil.
bool ImageReader::claim(Block &block)
{
    block.clear();
    block.firstPoint = next_;
    block.imagePoints = static_cast<std::size_t>(std::min<std::uint64_t>(Block::kImagePoints, total_ - next_));
    next_ += block.imagePoints;
    block.bytesRead = header_.headerOffset + next_ * kPointBytes;
    return next_ < total_;
}

void ImageReader::load(Block &block) const
{
    const std::uint64_t first = block.firstPoint;
    const std::size_t count = block.imagePoints;
    block.values.resize(count * kInputBands);
    double *values = block.values.data();
    const std::uint64_t samples = header_.samples;
    const std::uint64_t start = header_.headerOffset;

    switch (header_.interleave) {
    case Interleave::Bip:
        // The points one after the other, each with its seven numbers.
        read(block, start + first * kPointBytes, count * kPointBytes);
        for (std::size_t i = 0; i < count * kInputBands; ++i)
            values[i] = number(block, i * sizeof(double));
        break;
    case Interleave::Bsq:
        // Each band whole, one after the other: the block's points are one
        // run in each.
        for (int band = 0; band < kInputBands; ++band) {
            // With 1000 points in the image, band 2 of point 300 starts (2 * 1000 + 300) * 8 =
            // 18400 bytes after the header.
            read(block, start + (band * total_ + first) * sizeof(double), count * sizeof(double));
            for (std::size_t i = 0; i < count; ++i)
                values[i * kInputBands + band] = number(block, i * sizeof(double));
        }
        break;
    case Interleave::Bil: {
        // Each image line holds its seven bands one after the other. Lines
        // no wider than a block are read whole, the block's lines at once;
        // wider ones a band's run at a time.
        const std::uint64_t firstLine = first / samples;
        const std::uint64_t lastLine = (first + count - 1) / samples;
        const std::uint64_t lineBytes = samples * kPointBytes;
        if (samples <= Block::kImagePoints) {
            read(block, start + firstLine * lineBytes, static_cast<std::size_t>((lastLine - firstLine + 1) * lineBytes));
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint64_t point = first + i;
                const std::uint64_t line = point / samples - firstLine;
                const std::uint64_t sample = point % samples;
                for (int band = 0; band < kInputBands; ++band) {
                    values[i * kInputBands + band] = number(
                        block, static_cast<std::size_t>(((line * kInputBands + band) * samples + sample) * sizeof(double)));
                }
            }
        } else {
            std::size_t done = 0;
            while (done < count) {
                const std::uint64_t point = first + done;
                const std::uint64_t line = point / samples;
                const std::uint64_t sample = point % samples;
                // A run stops at the line's end, where another band's numbers begin: with 3000
                // points left at sample 9000 of 10000, it takes 1000, and the next pass starts at
                // sample 0 of the following line.
                const std::size_t run = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, samples - sample));
                for (int band = 0; band < kInputBands; ++band) {
                    read(block, start + line * lineBytes + (band * samples + sample) * sizeof(double), run * sizeof(double));
                    for (std::size_t i = 0; i < run; ++i)
                        values[(done + i) * kInputBands + band] = number(block, i * sizeof(double));
                }
                done += run;
            }
        }
        break;
    }
    }
}

} // namespace osmira
