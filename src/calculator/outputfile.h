#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace osmira {

class DiskSync;
class PathNames;

// The output file, which appears whole or not at all: the lines go to a
// temporary file beside it, which replaces the named file only on commit(),
// with the old file's owner, group and permission bits. A link is followed
// to the file it names, which need not exist yet.
// Destroyed without commit(), it leaves the named file as it was. A device
// or pipe (-o /dev/null) has nothing to replace and is written directly.
class OutputFile {
public:
    // Throws FileError if the file cannot be written there. `names` names
    // the file and its folder in messages.
    OutputFile(const std::string &path, const PathNames &names);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    void write(const char *data, std::size_t size);

    // Throws FileError; the named file is then left as it was.
    void commit();

private:
    void flush();
    void writeAll(const char *data, std::size_t size);
    void keepOwnerAndMode(const struct stat &old) const;
    [[noreturn]] void fail(const char *doing) const;

    std::string name_;     // for messages
    std::string target_;   // what the rename replaces (links followed)
    std::string tempPath_; // empty when writing directly
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    off_t written_ = 0;       // to the file so far
    off_t syncRequested_ = 0; // of that, asked to be made durable
    std::unique_ptr<DiskSync> sync_;
    bool committed_ = false;
};

// Removes a half-written temporary file when the run is interrupted
// (SIGINT, SIGTERM, SIGHUP), then dies of the signal as usual.
void removeTemporaryOnSignals();

} // namespace osmira
