// How the output file gathers what it is given before the system gets it:
// the same on every system, around the writeAll() of each.

#include "outputfile.h"

#include <cstring>

namespace osmira {

void OutputFile::write(const char *data, std::size_t size)
{
    // An empty block has no memory to copy from.
    if (size == 0)
        return;
    // A piece as large as a block of points goes out as it is, rather than
    // copied through the buffer first.
    if (size >= kBufferBytes / 4) {
        if (used_ > 0)
            flush();
        writeAll(data, size);
        return;
    }
    if (used_ + size > kBufferBytes)
        flush();
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
}

void OutputFile::flush()
{
    writeAll(buffer_.get(), used_);
    used_ = 0;
}

} // namespace osmira
