#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace osmira {

class DiskSync;
class PathNames;

// The output file, which appears whole or not at all: the lines go to a
// temporary file beside it, which replaces the named file only on commit(),
// with the old file's owner, group and permission bits (on Windows, its
// attributes and security). A link is followed to the file it names, which
// need not exist yet.
// The temporary file has no name until commit() (Linux: O_TMPFILE, where the
// file system allows it), or is marked for deletion until then (Windows), so
// that a process killed outright takes it with it.
// Destroyed without commit(), it leaves the named file as it was. A device
// or pipe (-o /dev/null, -o NUL) has nothing to replace and is written
// directly. A read-only file is refused.
class OutputFile {
public:
    // Throws FileError if the file cannot be written there. `names` names
    // the file and its folder in messages.
    OutputFile(const std::string &path, const PathNames &names);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    void write(const char *data, std::size_t size);

    // What is gathered before the system gets it.
    static constexpr std::size_t kBufferBytes = 256 * 1024;

    // Throws FileError; the named file is then left as it was.
    void commit();
    // Commits two files that go together (an image and its header): both
    // are written and on disk before either replaces anything, the two
    // replacements follow each other with the run's signals held (on
    // Windows, its console's events), and a failure of the second puts the
    // first one's old file back. Both named files are then the old ones, or
    // both the new. Throws FileError.
    static void commitTogether(OutputFile &first, OutputFile &second);

private:
    // commit() in its steps: on disk; in place, with signals held; and
    // the folder synced.
    void prepare();
    void replace();
    void syncFolder();
    void flush();
    void writeAll(const char *data, std::size_t size);
    // With the system's error code of the moment (errno, GetLastError()).
    [[noreturn]] void fail(const char *doing) const;

    std::string name_;     // for messages
    std::string target_;   // what the rename replaces (links followed)
    std::string tempPath_; // the temporary file's name, while it has one
    int pending_ = -1;     // its place in what the signal handler removes
#ifdef _WIN32
    void *handle_ = nullptr; // a HANDLE, null once closed
    void *syncHandle_ = nullptr; // the same file, for the background flushes
    bool replacing_ = false; // an existing file, for ReplaceFileW
    bool markedForDeletion_ = false; // until commit(): a killed run leaves nothing
    unsigned long attributes_ = 0; // of that file, to pass on
    std::wstring wideTarget_, wideTemp_;
    std::uint64_t written_ = 0;
    std::uint64_t syncRequested_ = 0;
#else
    void keepOwnerAndMode(const struct stat &old) const;
    void createNamed(const std::string &folder, const PathNames &names);
    void nameInPlace();
    int fd_ = -1;
    bool direct_ = false;   // a device or pipe, written as it is
    bool nameless_ = false; // O_TMPFILE: named by commit() alone
    std::string folder_;    // where the temporary file is
    off_t written_ = 0;       // to the file so far
    off_t syncRequested_ = 0; // of that, asked to be made durable
#endif
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::unique_ptr<DiskSync> sync_;
    bool committed_ = false;
};

// Removes a file that belongs to an output about to be replaced (GDAL's
// side file of an image), if there is one. Throws FileError, naming it as
// `name`.
void removeBelonging(const std::string &path, const std::string &name);

// Removes the half-written temporary files that have a name when the run is
// interrupted (SIGINT, SIGTERM, SIGHUP; on Windows the console's Ctrl+C,
// Ctrl+Break, close, logoff and shutdown events), then dies of it as usual.
void removeTemporaryOnSignals();

} // namespace osmira
