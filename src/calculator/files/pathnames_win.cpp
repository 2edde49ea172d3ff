#include "pathnames.h"

#include "wide_win.h"

#include <windows.h>

namespace osmira {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// "C:\x", "\\server\share\x", "\x" and also "C:x", which names a folder of
// its own on drive C: none of them is relative to the current folder.
bool standsAlone(std::string_view path)
{
    return (!path.empty() && isSeparator(path[0])) || (path.size() >= 2 && path[1] == ':');
}

} // namespace

PathNames PathNames::ofCurrentFolder()
{
    PathNames names;
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size > 0) {
        std::wstring folder(size, L'\0');
        const DWORD length = GetCurrentDirectoryW(size, folder.data());
        if (length > 0 && length < size) {
            folder.resize(length);
            names.folder_ = narrow(folder);
        }
    }
    return names;
}

std::string PathNames::full(std::string_view path) const
{
    if (folder_.empty() || standsAlone(path))
        return std::string(path);
    while (path.size() >= 2 && path[0] == '.' && isSeparator(path[1])) {
        path.remove_prefix(2);
        while (!path.empty() && isSeparator(path[0]))
            path.remove_prefix(1);
    }
    // "." is the folder itself: "C:\Users\ana", not "C:\Users\ana\.".
    if (path == ".")
        path = {};
    std::string named = folder_;
    if (!path.empty()) {
        if (!isSeparator(named.back())) // a drive's root folder, "C:\"
            named += '\\';
        named += path;
    }
    return named;
}

} // namespace osmira
