#pragma once

#include <string>
#include <string_view>

namespace osmira {

// How messages name a file or folder. The launcher runs the calculator in
// its own program folder, which the user never sees: "out.txt", or "." for
// its folder, would not say where. So a relative path is named with the
// folder the run started in before it; an absolute one is named as given.
// What separates folders in a path here.
#ifdef _WIN32
constexpr std::string_view kPathSeparators = "\\/";
#else
constexpr std::string_view kPathSeparators = "/";
#endif

class PathNames {
public:
    // Reads the current folder once: the run never changes it. Where it
    // cannot be read (it was removed), relative paths are named as given.
    static PathNames ofCurrentFolder();

    // The path in full, as bytes (printablePath() makes it fit a message).
    // A "./" in front adds nothing and goes; a ".." may lead through a link
    // and stays, as does anything else in the path.
    std::string full(std::string_view path) const;

private:
    std::string folder_; // empty when unknown
};

} // namespace osmira
