#pragma once
// Windows only: the form of a path that every file call takes whatever its
// length. Header-only, so that the calculator and the launch library, which
// must not depend on each other, share it.

#include <string>
#include <string_view>

#include <windows.h>

namespace shared {

// `path` in full, in the system's own namespace: \\?\C:\... or
// \\?\UNC\server\share\.... A path in that form reaches the file system as it
// is, so no call cuts it at 260 characters, whether or not the system lets
// programs use long paths. It is made from the full path, which is where "."
// and "..", forward slashes and the current folder are resolved, as they
// would be for the path as given.
// A device (NUL, CON, \\.\pipe\...) and a path already in that form stay as
// they are; one the system cannot make full (empty, or beyond its 32 767
// characters) stays as given, so that the call it goes to fails with the
// system's own reason rather than on another name.
inline std::wstring longPath(const std::wstring &path)
{
    const auto startsWith = [](std::wstring_view text, std::wstring_view prefix) {
        return text.substr(0, prefix.size()) == prefix;
    };
    if (startsWith(path, L"\\\\?\\") || startsWith(path, L"\\\\.\\"))
        return path;
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return path;
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length + 1);
    }
    if (startsWith(full, L"\\\\?\\") || startsWith(full, L"\\\\.\\"))
        return full;
    if (startsWith(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
        return L"\\\\?\\" + full;
    return full;
}

} // namespace shared
