#include "linereader.h"

#include "inputerror.h"
#include "printable.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace osmira {

namespace {

constexpr std::size_t kReadChunk = 256 * 1024;

} // namespace

LineReader::LineReader(int fd, std::string name, std::size_t maxLineBytes)
    : fd_(fd),
      name_(std::move(name)),
      capacity_(maxLineBytes + kReadChunk),
      buffer_(new char[capacity_])
{
}

LineReader::~LineReader() = default;

// Moves what is left to the front and reads more behind it. False at the end
// of the file.
bool LineReader::fill()
{
    if (eof_)
        return false;
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
        if (n > 0) {
            end_ += static_cast<std::size_t>(n);
            bytesRead_ += static_cast<std::uint64_t>(n);
            return true;
        }
        if (n == 0) {
            eof_ = true;
            return false;
        }
        if (errno != EINTR)
            throw FileError(printablePath(name_) + ": cannot read: " + std::strerror(errno));
    }
}

void LineReader::skipRestOfLine()
{
    for (;;) {
        const char *start = buffer_.get() + begin_;
        if (const void *newline = std::memchr(start, '\n', end_ - begin_)) {
            begin_ += static_cast<std::size_t>(static_cast<const char *>(newline) - start) + 1;
            return;
        }
        begin_ = end_ = 0;
        if (!fill())
            return;
    }
}

std::string_view LineReader::take(std::size_t length, std::size_t consumed)
{
    std::string_view line(buffer_.get() + begin_, length);
    begin_ += consumed;
    ++lineNumber_;
    if (atStart_) {
        atStart_ = false;
        if (line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);
    }
    return line;
}

bool LineReader::next(std::string_view &line)
{
    const std::size_t maxLine = capacity_ - kReadChunk;
    if (skipPending_) {
        skipPending_ = false;
        skipRestOfLine();
    }
    truncated_ = false;
    std::size_t scanned = 0; // bytes of this line known to hold no newline
    for (;;) {
        const char *start = buffer_.get() + begin_;
        if (const void *newline = std::memchr(start + scanned, '\n', end_ - begin_ - scanned)) {
            const auto consumed = static_cast<std::size_t>(static_cast<const char *>(newline) - start);
            // The limit is on the line, not on the CR of its CRLF.
            const std::size_t length = consumed - (consumed > 0 && start[consumed - 1] == '\r');
            truncated_ = length > maxLine;
            line = take(truncated_ ? maxLine : length, consumed + 1);
            return true;
        }
        scanned = end_ - begin_;
        // One byte more than the limit may still be the CR of a line that
        // fits; the buffer has room to wait for what follows it.
        if (scanned > maxLine + 1) {
            // Hand out the head now; the rest is passed over on the next
            // call, once the caller is done with this view into the buffer.
            truncated_ = true;
            skipPending_ = true;
            line = take(maxLine, scanned);
            return true;
        }
        if (!fill()) {
            if (scanned == 0)
                return false;
            // The last line has no end, but it may have a CR.
            const std::size_t length = scanned - (buffer_[begin_ + scanned - 1] == '\r');
            truncated_ = length > maxLine;
            line = take(truncated_ ? maxLine : length, scanned);
            return true;
        }
    }
}

} // namespace osmira
