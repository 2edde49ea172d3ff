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
//
// Only the claim of the next points is made in turn: any thread may then
// load its block, at the same time as others, since the block's place in
// the file is known. Reading is then no longer the part that every thread
// waits for.
class ImageReader {
public:
    // The header has passed checkInputImage(). `name` is only for messages.
    ImageReader(const InputFile &file, const EnviHeader &header, std::string name);

    // Gives the block the next points, at most Block::kImagePoints, to be
    // loaded. False once nothing is left after them.
    bool claim(Block &block);

    // Reads a claimed block's points, as numbers of this machine. Safe on
    // several threads at once. Throws FileError.
    void load(Block &block) const;

private:
    void read(char *data, std::uint64_t offset, std::size_t bytes) const;
    void readRaw(Block &block, std::uint64_t offset, std::size_t bytes) const;
    double number(const Block &block, std::size_t byteOffset) const;
    // `count` numbers of one band to `band`, from `offset` in the file or
    // from bytes read already, as numbers of this machine.
    void readBand(double *band, std::uint64_t offset, std::size_t count) const;
    void takeBand(double *band, const char *bytes, std::size_t count) const;
    void toNative(double *numbers, std::size_t count) const;

    const InputFile &file_;
    EnviHeader header_;
    std::string name_;
    std::uint64_t total_;
    std::uint64_t next_ = 0;
    bool swap_;
};

} // namespace osmira
