#include "progress.h"

#include "console.h"
#include "pathnames.h"
#include "printable.h"

#include <cstdio>

namespace osmira {

namespace {

using namespace std::chrono_literals;
constexpr auto kQuietStart = 1s;
constexpr auto kInterval = 250ms;
// Room for the file on the progress line.
constexpr std::size_t kNameBytes = 80;

// A path longer than there is room for keeps its end, where the file's own
// name is, from a separator on when there is one.
std::string shortened(const std::string &path)
{
    const std::string name = printablePath(path);
    if (name.size() <= kNameBytes)
        return name;
    std::size_t from = name.find_first_of(kPathSeparators, name.size() - kNameBytes);
    if (from == std::string::npos) {
        from = name.size() - kNameBytes;
        // Not inside a character.
        while ((static_cast<unsigned char>(name[from]) & 0xC0) == 0x80)
            ++from;
    }
    return "..." + name.substr(from);
}

} // namespace

Progress::Progress(const std::string &name, std::uint64_t totalBytes)
    : name_(shortened(name)),
      totalBytes_(totalBytes),
      enabled_(stderrIsTerminal()),
      start_(std::chrono::steady_clock::now()),
      nextShow_(start_ + kQuietStart)
{
}

Progress::~Progress() { clear(); }

void Progress::show(std::uint64_t bytesRead, std::uint64_t points)
{
    const auto now = std::chrono::steady_clock::now();
    if (now < nextShow_)
        return;
    nextShow_ = now + kInterval;
    char line[160];
    if (totalBytes_ > 0) {
        const double percent = 100.0 * static_cast<double>(bytesRead) / static_cast<double>(totalBytes_);
        std::snprintf(line, sizeof line, "%3.0f%%, %llu points", percent > 100.0 ? 100.0 : percent,
                      static_cast<unsigned long long>(points));
    } else {
        std::snprintf(line, sizeof line, "%llu points", static_cast<unsigned long long>(points));
    }
    // \r and "erase to end of line" rewrite the one line in place.
    writeToStderr("\rosmira.exe: " + name_ + ": " + line + "\x1b[K");
    shown_ = true;
}

void Progress::finish(const std::string &summary)
{
    if (enabled_) {
        clear();
        writeToStderr("osmira.exe: " + summary + "\n");
    }
}

void Progress::clear()
{
    if (shown_) {
        writeToStderr("\r\x1b[K");
        shown_ = false;
    }
}

} // namespace osmira
