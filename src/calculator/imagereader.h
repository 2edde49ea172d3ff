#pragma once

#include "envi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace osmira {

class InputFile;
struct Block;

// Reads an input image's points, line by line and sample by sample, a block
// at a time, whatever its interleave: a band-sequential image is read at
// seven places in turn, never whole, so memory stays the same whatever the
// image's size.
class ImageReader {
public:
    // The header has passed checkInputImage(). `name` is only for messages.
    ImageReader(const InputFile &file, const EnviHeader &header, std::string name);

    // Fills the block with the next points, at most Block::kImagePoints, as
    // numbers of this machine. False once nothing is left after them.
    // Throws FileError.
    bool fill(Block &block);

private:
    void read(std::uint64_t offset, std::size_t bytes);
    double number(std::size_t byteOffset) const;

    const InputFile &file_;
    EnviHeader header_;
    std::string name_;
    std::uint64_t total_;
    std::uint64_t next_ = 0;
    bool swap_;
    std::vector<char> raw_; // what one read brought
};

} // namespace osmira
