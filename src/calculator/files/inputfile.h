// The files: opened, read, written and named, whatever is in them; below them only the messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace osmira {

// The names of folders, each folder read once: for looking up, across a
// list of many jobs, the names that differ from another only in case.
// Reading a folder again for each name would cost a whole folder each time.
class FolderNames {
public:
    // The names in `folder` (ending in a separator, or "" for the current
    // folder) that equal `name` but for case, `name` itself left out.
    std::vector<std::string> like(const std::string &folder, std::string_view name);

private:
    // By folder: its names, by their letters in lower case.
    std::unordered_map<std::string, std::unordered_multimap<std::string, std::string>> folders_;
};

// The input, open for reading only, with what the run asks of it before
// reading: its size and whether the output would be this same file.
class InputFile {
public:
    // `name` is only for messages. With `fileOnly`, anything but a regular
    // file (a pipe, a folder, a device) is refused at once, never waited on:
    // an image and its header are read at offsets of a known size. Throws
    // FileError.
    InputFile(const std::string &path, const std::string &name, bool fileOnly = false);
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // For LineReader.
    int fd() const { return fd_; }
    // The size, when it is known beforehand (0 for a pipe).
    std::uint64_t size() const { return size_; }
    // Whether anything is there under that name.
    static bool exists(const std::string &path);
    // What is there under that name but for the case of its letters, as
    // GDAL finds a header ("In.HDR" for "In.hdr"): the name itself first,
    // where it is there. (On Windows, names are that way already.)
    // With `folders`, each folder is read once for all the calls that share
    // it.
    static std::vector<std::string> namesIgnoringCase(const std::string &path, FolderNames *folders = nullptr);
    // Another name for this same file, through a link or a path of its own?
    bool isAlso(const std::string &path) const;
    // Which file a path names, alike however the path is spelt ("..", ".",
    // links to files or to folders), for telling whether two paths name one
    // file before any is written: a file that is there by its device and
    // its number on it; one that is not (yet) by its folder, resolved, and
    // its name, past any dangling link. Empty when its folder is not there
    // either.
    static std::string identityOf(const std::string &path);
    // Up to `size` bytes from `offset`, without moving through the file, so
    // that an image can be read at several places in turn; fewer only at the
    // end of the file. Throws FileError.
    std::size_t readAt(std::uint64_t offset, char *data, std::size_t size) const;

private:
    std::string name_; // for messages
    int fd_ = -1;
    std::uint64_t size_ = 0;
    // Which file it is: the device (volume) and the file's number on it.
    std::uint64_t device_ = 0;
    std::uint64_t fileId_ = 0;
};

} // namespace osmira
