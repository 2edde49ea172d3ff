#include "inputfile.h"

#include "inputerror.h"
#include "printable.h"
#include "wide_win.h"

#include "longpath_win.h"

#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace osmira {

namespace {

// Others may go on reading, writing or renaming it: we only read.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool identify(HANDLE file, std::uint64_t &device, std::uint64_t &id)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return false;
    device = info.dwVolumeSerialNumber;
    id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// Which file or folder is there under that name, following links; false
// when nothing is. No access asked: this opens even a file others hold open.
bool identify(const std::wstring &path, std::uint64_t &device, std::uint64_t &id)
{
    const HANDLE file = CreateFileW(shared::longPath(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool known = identify(file, device, id);
    CloseHandle(file);
    return known;
}

} // namespace

InputFile::InputFile(const std::string &path, const std::string &name, bool fileOnly) : name_(name)
{
    const HANDLE file = CreateFileW(shared::longPath(widen(path)).c_str(), GENERIC_READ, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // A folder cannot be opened as a file; say what Linux says.
        const DWORD attributes = GetFileAttributesW(shared::longPath(widen(path)).c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        if (folder && fileOnly)
            throw FileError(printablePath(name) + ": cannot read: a folder, not a file");
        throw FileError(printablePath(name) + ": cannot open: " + (folder ? "Is a directory" : systemMessage(error)));
    }
    if (fileOnly && GetFileType(file) != FILE_TYPE_DISK) {
        const bool pipe = GetFileType(file) == FILE_TYPE_PIPE;
        CloseHandle(file);
        throw FileError(printablePath(name) + ": cannot read: " + (pipe ? "a pipe" : "a device") + ", not a file");
    }
    if (GetFileType(file) == FILE_TYPE_DISK) {
        LARGE_INTEGER size;
        if (GetFileSizeEx(file, &size))
            size_ = static_cast<std::uint64_t>(size.QuadPart);
        identify(file, device_, fileId_);
    }
    // LineReader reads through the C run-time, in binary: the input's line
    // ends are its own business.
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd_ < 0) {
        CloseHandle(file);
        throw FileError(printablePath(name) + ": cannot open: too many open files");
    }
}

InputFile::~InputFile() { _close(fd_); }

bool InputFile::exists(const std::string &path)
{
    return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Windows compares names whatever the case of their letters already.
std::vector<std::string> FolderNames::like(const std::string &, std::string_view) { return {}; }

std::vector<std::string> InputFile::namesIgnoringCase(const std::string &path, FolderNames *)
{
    if (exists(path))
        return {path};
    return {};
}

bool InputFile::isAlso(const std::string &path) const
{
    if (device_ == 0 && fileId_ == 0)
        return false;
    std::uint64_t device = 0, id = 0;
    return identify(widen(path), device, id) && device == device_ && id == fileId_;
}

std::string InputFile::identityOf(const std::string &path)
{
    // The full path, where "." and ".." are resolved as every file call
    // here resolves them, by their spelling.
    const std::wstring full = shared::longPath(widen(path));
    std::uint64_t device = 0, id = 0;
    if (identify(full, device, id))
        return "file " + std::to_string(device) + ":" + std::to_string(id);
    // Nothing there: its folder, and its name as the file system compares
    // names, whatever the case of its letters.
    const std::size_t slash = full.rfind(L'\\');
    if (slash == std::wstring::npos || slash + 1 == full.size())
        return {};
    std::wstring folder = full.substr(0, slash), name = full.substr(slash + 1);
    if (folder.ends_with(L':')) // a drive's root folder: "\\?\C:\", not the drive
        folder += L'\\';
    if (!identify(folder, device, id))
        return {};
    CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
    return "name " + std::to_string(device) + ":" + std::to_string(id) + "\\" + narrow(name);
}

std::size_t InputFile::readAt(std::uint64_t offset, char *data, std::size_t size) const
{
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    std::size_t done = 0;
    while (done < size) {
        // The offset in the OVERLAPPED structure is where a synchronous
        // read starts.
        OVERLAPPED at = {};
        const std::uint64_t position = offset + done;
        at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD n = 0;
        if (!ReadFile(file, data + done, chunk, &n, &at)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF)
                break;
            throw FileError(printablePath(name_) + ": cannot read: " + systemMessage(error));
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

} // namespace osmira
