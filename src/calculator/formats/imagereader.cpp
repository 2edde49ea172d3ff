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

void ImageReader::read(char *data, std::uint64_t offset, std::size_t bytes) const
{
    // The header was checked against the file's size: a file that is
    // shorter now was cut while we read it.
    if (file_.readAt(offset, data, bytes) != bytes)
        throw FileError(printablePath(name_) + ": cannot read: the file ended early (was it cut short during the run?)");
}

void ImageReader::readRaw(Block &block, std::uint64_t offset, std::size_t bytes) const
{
    block.raw.resize(bytes);
    read(block.raw.data(), offset, bytes);
}

double ImageReader::number(const Block &block, std::size_t byteOffset) const
{
    std::uint64_t bits;
    std::memcpy(&bits, block.raw.data() + byteOffset, sizeof bits);
    if (swap_)
        bits = __builtin_bswap64(bits);
    return std::bit_cast<double>(bits);
}

void ImageReader::toNative(double *numbers, std::size_t count) const
{
    if (swap_) {
        for (std::size_t i = 0; i < count; ++i)
            numbers[i] = std::bit_cast<double>(__builtin_bswap64(std::bit_cast<std::uint64_t>(numbers[i])));
    }
}

void ImageReader::readBand(double *band, std::uint64_t offset, std::size_t count) const
{
    read(reinterpret_cast<char *>(band), offset, count * sizeof(double));
    toNative(band, count);
}

void ImageReader::takeBand(double *band, const char *bytes, std::size_t count) const
{
    std::memcpy(band, bytes, count * sizeof(double));
    toNative(band, count);
}

bool ImageReader::claim(Block &block)
{
    block.clear();
    block.firstPoint = next_;
    block.imagePoints = static_cast<std::size_t>(std::min<std::uint64_t>(Block::kImagePoints, total_ - next_));
    next_ += block.imagePoints;
    block.inputEnd = header_.headerOffset + next_ * kPointBytes;
    return next_ < total_;
}

void ImageReader::load(Block &block) const
{
    const std::uint64_t first = block.firstPoint;
    const std::size_t count = block.imagePoints;
    block.values.resize(kInputBands * Block::kImagePoints);
    const auto band = [&](int b) { return block.band(b); };
    const std::uint64_t samples = header_.samples;
    const std::uint64_t start = header_.headerOffset;

    switch (header_.interleave) {
    case Interleave::Bip:
        // The points one after the other, each with its seven numbers.
        readRaw(block, start + first * kPointBytes, count * kPointBytes);
        for (std::size_t i = 0; i < count; ++i) {
            for (int b = 0; b < kInputBands; ++b)
                band(b)[i] = number(block, (i * kInputBands + b) * sizeof(double));
        }
        break;
    case Interleave::Bsq:
        // Each band whole, one after the other: the block's points are one
        // run in each, read straight into its place.
        for (int b = 0; b < kInputBands; ++b)
            readBand(band(b), start + (b * total_ + first) * sizeof(double), count);
        break;
    case Interleave::Bil: {
        // Each image line holds its seven bands one after the other: a run
        // of the block's points within one line is a run in each band. Lines
        // no wider than a block are read whole, the block's lines at once;
        // wider ones a band's run at a time.
        const std::uint64_t firstLine = first / samples;
        const std::uint64_t lastLine = (first + count - 1) / samples;
        const std::uint64_t lineBytes = samples * kPointBytes;
        const bool whole = samples <= Block::kImagePoints;
        if (whole)
            readRaw(block, start + firstLine * lineBytes, static_cast<std::size_t>((lastLine - firstLine + 1) * lineBytes));
        std::size_t done = 0;
        while (done < count) {
            const std::uint64_t point = first + done;
            const std::uint64_t line = point / samples;
            const std::uint64_t sample = point % samples;
            const std::size_t run = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, samples - sample));
            for (int b = 0; b < kInputBands; ++b) {
                const std::uint64_t at = (b * samples + sample) * sizeof(double);
                if (whole)
                    takeBand(band(b) + done, block.raw.data() + (line - firstLine) * lineBytes + at, run);
                else
                    readBand(band(b) + done, start + line * lineBytes + at, run);
            }
            done += run;
        }
        break;
    }
    }
}

} // namespace osmira
