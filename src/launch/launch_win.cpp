// Windows only: the program directory, the input check and the path run, as
// launch.cpp does them on Linux, with the system's UTF-16 names met at its
// edge.
#include "launch.h"

#include "commandline_win.h"
#include "grownbuffer.h"
#include "process_win.h"
#include "utf16_win.h"

#include "longpath_win.h"

#include <windows.h>

namespace launch {
namespace {

// The answer of a system call that fills a buffer of the size given and
// returns the length it wrote, or wants when it did not fit; 0 on failure.
template <typename Call>
std::wstring filledBy(Call call)
{
    return shared::grownBuffer<wchar_t>(
        [&](wchar_t *data, std::size_t size) -> std::optional<std::size_t> {
            const DWORD length = call(data, static_cast<DWORD>(size));
            if (length == 0)
                return std::nullopt;
            return length;
        },
        MAX_PATH);
}

// Whether `name` is, in full, a device rather than a file: "NUL", "COM1",
// "\\.\pipe\..." (opening a pipe would take its place from whoever waits on
// it). The system names a device \\.\X; a file in its own namespace is
// \\?\C:\... or \\?\UNC\....
bool namesDevice(const std::wstring &name)
{
    const std::wstring full = filledBy([&](wchar_t *data, DWORD size) {
        return GetFullPathNameW(name.c_str(), size, data, nullptr);
    });
    const auto starts = [&](std::wstring_view prefix) { return std::wstring_view(full).substr(0, prefix.size()) == prefix; };
    if (starts(L"\\\\.\\"))
        return true;
    if (starts(L"\\\\?\\"))
        return !(starts(L"\\\\?\\UNC\\") || (full.size() >= 6 && full[5] == L':'));
    return false;
}

} // namespace

std::string currentDirectory()
{
    return shared::narrow(filledBy([](wchar_t *data, DWORD size) { return GetCurrentDirectoryW(size, data); }));
}

bool canOpenInput(const std::string &path)
{
    // A name that does not convert exactly would have us check another file.
    const auto name = detail::exactWide(path);
    if (!name || name->empty())
        return false;
    // Look before opening: opening a device can have effects of its own. A
    // folder cannot be opened without backup semantics, which we never ask for.
    if (namesDevice(*name))
        return false;
    const DWORD attributes = GetFileAttributesW(shared::longPath(*name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // Every sharing mode: the calculator's input may be open elsewhere, even
    // being written, and our look must not lock anyone out meanwhile.
    const detail::Handle file(CreateFileW(shared::longPath(*name).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        return false;
    // What was opened, which the name may no longer be: only a file on disk,
    // not a console, a pipe or another device that took the name.
    return GetFileType(file.get()) == FILE_TYPE_DISK;
}

StartResult programDirectory(std::string &directory)
{
    const std::string executable = shared::narrow(
        filledBy([](wchar_t *data, DWORD size) { return GetModuleFileNameW(nullptr, data, size); }));
    if (executable.empty()) {
        const DWORD error = GetLastError() != 0 ? GetLastError() : ERROR_FILE_NOT_FOUND;
        return detail::failure(error, "GetModuleFileNameW");
    }
    directory = executable.substr(0, executable.find_last_of("\\/") + 1);
    return {};
}

Command pathRun(const std::string &programDir, const std::string &input,
                const std::string &output)
{
    std::string anchoredInput = input;
    if (!input.empty() && !detail::isAbsolutePath(input)) {
        const std::string here = currentDirectory();
        const bool rooted = input.front() == '\\' || input.front() == '/';
        const bool driveRelative = input.size() >= 2 && input[1] == ':';
        if (driveRelative) {
            // "D:datos.txt" is relative to that drive's own current folder,
            // which only the system knows.
            if (const auto wide = detail::exactWide(input)) {
                const std::wstring full = filledBy([&](wchar_t *data, DWORD size) {
                    return GetFullPathNameW(wide->c_str(), size, data, nullptr);
                });
                if (!full.empty())
                    anchoredInput = shared::narrow(full);
            }
        } else if (rooted) {
            // "\datos.txt" is at the root of the current drive or share,
            // where the check found it; the calculator runs elsewhere.
            if (const std::string_view root = detail::pathRoot(here); !root.empty())
                anchoredInput = std::string(root) + input;
        } else if (!here.empty()) {
            const char last = here.back();
            anchoredInput = here + (last == '\\' || last == '/' ? "" : "\\") + input;
        }
    }
    return {calculatorPath(programDir), {"-i", anchoredInput, "-o", output}, programDir};
}

} // namespace launch
