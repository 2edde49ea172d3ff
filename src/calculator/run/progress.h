#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace osmira {

// Progress of a long run on stderr, when stderr is a terminal: nothing for
// the first second, then one line rewritten in place a few times a second,
// and at the end of a run that succeeded one line that says what was done.
class Progress {
public:
    // `name` is the input's path; totalBytes is 0 when the size is not known
    // beforehand (a pipe).
    Progress(const std::string &name, std::uint64_t totalBytes);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // Cheap enough to call for every few hundred points.
    void update(std::uint64_t bytesRead, std::uint64_t points)
    {
        if (enabled_)
            show(bytesRead, points);
    }

    // Takes the progress line away, so that a message or the shell prompt
    // starts on a clean line.
    void clear();

    // Clears the progress line and says what was done, on a line of its own.
    void finish(const std::string &summary);

private:
    void show(std::uint64_t bytesRead, std::uint64_t points);

    std::string name_;
    std::uint64_t totalBytes_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point nextShow_;
};

} // namespace osmira
