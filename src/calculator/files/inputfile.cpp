/*
 * Opens an input by path and keeps its descriptor, size, device and file number, which the later
 * calls read but never change. readAt() works on that descriptor, while isAlso() looks a path up
 * afresh and compares it with the recorded numbers. The static functions need no open file: they
 * look up paths, either for names that differ in case, through the listings a FolderNames keeps,
 * or for a string that tells which file a path names.
 */
#include "inputfile.h"

#include "inputerror.h"
#include "printable.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace osmira {

namespace {

const char *kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a device";
}

} // namespace

InputFile::InputFile(const std::string &path, const std::string &name, bool fileOnly)
    // Opening a pipe would wait for its writer.
    : name_(name), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (fileOnly ? O_NONBLOCK : 0)))
{
    struct stat st;
    // Asking the descriptor, not the path, makes the answers below belong to the file that was
    // opened, even if the path is renamed meanwhile.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        const int error = errno; // before the message's strings are made
        // A constructor that throws gets no destructor call, so each failure closes the descriptor
        // itself.
        if (fd_ >= 0)
            ::close(fd_);
        throw FileError(printablePath(name) + ": cannot open: " + std::strerror(error));
    }
    if (fileOnly && !S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw FileError(printablePath(name) + ": cannot read: " + kindOf(st.st_mode) + ", not a file");
    }
    // An empty regular file gives 0 as well, so 0 alone does not tell a pipe.
    size_ = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    device_ = static_cast<std::uint64_t>(st.st_dev);
    fileId_ = static_cast<std::uint64_t>(st.st_ino);
}

InputFile::~InputFile() { ::close(fd_); }

// Follows links, so a dangling link counts as absent.
bool InputFile::exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

namespace {

// Changes ASCII letters alone, whatever the locale; the bytes of other UTF-8 letters stay as they
// are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view name)
{
    std::string result(name);
    std::ranges::transform(result, result.begin(), lower);
    return result;
}

} // namespace

std::vector<std::string> FolderNames::like(const std::string &folder, std::string_view name)
{
    auto [names, isNew] = folders_.try_emplace(folder);
    // A folder that cannot be opened keeps its empty entry, so it is not tried again; files
    // created after the first reading are not seen either.
    if (isNew) {
        if (DIR *entries = ::opendir(folder.empty() ? "." : folder.c_str())) {
            while (const dirent *entry = ::readdir(entries))
                names->second.emplace(lowered(entry->d_name), entry->d_name);
            ::closedir(entries);
        }
    }
    std::vector<std::string> found;
    const auto [first, last] = names->second.equal_range(lowered(name));
    for (auto other = first; other != last; ++other) {
        if (other->second != name)
            found.push_back(other->second);
    }
    // Equal keys come out of the map in no set order. With In.hdr, in.Hdr and In.HDR there, asking
    // for In.hdr gives In.HDR, then in.Hdr.
    std::ranges::sort(found);
    return found;
}

std::vector<std::string> InputFile::namesIgnoringCase(const std::string &path, FolderNames *folders)
{
    const std::size_t slash = path.rfind('/');
    // The slash stays on the folder, so that folder + other is a path again: "a/In.hdr" splits
    // into "a/" and "In.hdr".
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string_view name = std::string_view(path).substr(folder.size());
    std::vector<std::string> found;
    if (exists(path))
        found.push_back(path);
    FolderNames once;
    for (const std::string &other : (folders ? *folders : once).like(folder, name))
        found.push_back(folder + other);
    return found;
}

bool InputFile::isAlso(const std::string &path) const
{
    struct stat other;
    return ::stat(path.c_str(), &other) == 0 && static_cast<std::uint64_t>(other.st_dev) == device_
           && static_cast<std::uint64_t>(other.st_ino) == fileId_;
}

std::string InputFile::identityOf(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    // Nothing there: a run creates the file a chain of links ends at, as
    // OutputFile follows them; a relative target is relative to the link's
    // folder.
    std::string current = path;
    // The hop limit ends the walk when links form a circle.
    for (int hops = 0; hops < 40 && ::lstat(current.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++hops) {
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0)
            return {};
        target.resize(static_cast<std::size_t>(n));
        const std::size_t slash = current.rfind('/');
        // A link "out/a.img" to "../b.img" becomes "out/../b.img"; realpath() below then resolves
        // "out/..".
        current = target.starts_with('/') || slash == std::string::npos ? target
                                                                        : current.substr(0, slash + 1) + target;
    }
    const std::size_t slash = current.rfind('/');
    const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return {};
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : current.substr(0, slash);
    char *resolved = ::realpath(folder.c_str(), nullptr);
    if (!resolved)
        return {};
    // The words "file" and "name" keep the two forms from ever being equal.
    std::string identity = "name " + std::string(resolved) + "/" + name;
    std::free(resolved);
    return identity;
}

std::size_t InputFile::readAt(std::uint64_t offset, char *data, std::size_t size) const
{
    std::size_t done = 0;
    // pread() may return less than asked. For 100 bytes at offset 950 of a 1000-byte file, it
    // gives 50, then 0, and the result is 50.
    while (done < size) {
        const ssize_t n = ::pread(fd_, data + done, size - done, static_cast<off_t>(offset + done));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            throw FileError(printablePath(name_) + ": cannot read: " + std::strerror(error));
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace osmira
