#include "pathnames.h"

#include <cstdlib>
#include <unistd.h>

namespace osmira {

PathNames PathNames::ofCurrentFolder()
{
    PathNames names;
    // With no buffer the C library sizes one itself, however deep the
    // folder lies.
    if (char *folder = ::getcwd(nullptr, 0)) {
        names.folder_ = folder;
        std::free(folder);
    }
    return names;
}

std::string PathNames::full(std::string_view path) const
{
    if (folder_.empty() || path.starts_with('/'))
        return std::string(path);
    while (path.starts_with("./")) {
        path.remove_prefix(2);
        while (path.starts_with('/'))
            path.remove_prefix(1);
    }
    // "." is the folder itself: "/home/ana", not "/home/ana/.".
    if (path == ".")
        path = {};
    std::string named = folder_;
    if (!path.empty()) {
        if (!named.ends_with('/')) // the root folder
            named += '/';
        named += path;
    }
    return named;
}

} // namespace osmira
