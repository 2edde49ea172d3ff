#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace osmira {

// Reads a file line by line through one fixed buffer, so that memory stays
// the same whatever the file's size. A line may end in LF or CRLF; the last
// one needs no end. A UTF-8 byte order mark at the start is dropped.
class LineReader {
public:
    // `name` is only for messages. The reader does not own `fd`.
    LineReader(int fd, std::string name, std::size_t maxLineBytes);
    ~LineReader();
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // The next line, without its end; valid until the next call. False at
    // the end of the file. A line longer than maxLineBytes comes back cut to
    // that length with truncated() set, and the rest of it is passed over.
    // Throws FileError when reading fails.
    bool next(std::string_view &line);

    bool truncated() const { return truncated_; }
    std::uint64_t lineNumber() const { return lineNumber_; }
    std::uint64_t bytesRead() const { return bytesRead_; }

private:
    bool fill();
    void skipRestOfLine();
    std::string_view take(std::size_t length, std::size_t consumed);

    int fd_;
    std::string name_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool truncated_ = false;
    bool skipPending_ = false;
    bool atStart_ = true;
    std::uint64_t lineNumber_ = 0;
    std::uint64_t bytesRead_ = 0;
};

} // namespace osmira
