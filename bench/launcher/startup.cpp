// How long a program takes from its start to its first window on screen, and
// how much memory it needs at its peak, next to a baseline program.
//
//   startupbench [--rounds N] [--settle-ms MS] PROGRAM [ARGUMENT...] BASELINE
//
// Needs a running X server without a window manager (DISPLAY): top-level
// windows are then the root's own children, mapped at once, and their
// MapNotify reaches us through the root. The two programs take turns, so that
// whatever else the machine does falls on both alike. Each is killed once its
// first paint has had time to settle; the kernel's peak RSS of it is what it
// needed to get that far.

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

using Nanoseconds = long long;

Nanoseconds now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "startupbench: %s\n", why.c_str());
    std::exit(1);
}

// Whether `pid` has ended, leaving it to be reaped (with its rusage) later.
bool hasEnded(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0
           && info.si_pid == pid;
}

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Our view of the X server: every top-level window that gets mapped.
class Screen
{
public:
    Screen()
        : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_))
            fail("cannot open the X display (is DISPLAY set?)");
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root, XCB_CW_EVENT_MASK, &mask);

        const char name[] = "_NET_WM_PID";
        const Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr));
        if (!atom)
            fail("the X server does not answer");
        netWmPid_ = atom->atom;
    }
    ~Screen() { xcb_disconnect(connection_); }
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    // When a top-level window of `pid` was mapped, or nothing if none was by
    // `deadline` or the process ended first. A window that names no process
    // counts too: on our own server nobody else maps windows.
    std::optional<Nanoseconds> waitForWindowOf(pid_t pid, Nanoseconds deadline)
    {
        pollfd display{xcb_get_file_descriptor(connection_), POLLIN, 0};
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
                const Nanoseconds seen = now();
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
                std::free(event);
                if (mapped && belongsTo(window, pid))
                    return seen;
            }
            if (xcb_connection_has_error(connection_))
                fail("lost the X display");
            if (hasEnded(pid))
                return std::nullopt;
            const Nanoseconds left = deadline - now();
            if (left <= 0)
                return std::nullopt;
            // Short waits: a program that dies without a window has to be noticed.
            poll(&display, 1, static_cast<int>(std::min<Nanoseconds>(left / 1000000 + 1, 50)));
        }
    }

private:
    bool belongsTo(xcb_window_t window, pid_t pid)
    {
        const Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, netWmPid_, XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        if (!property || xcb_get_property_value_length(property.get()) != 4)
            return true;
        uint32_t owner = 0;
        std::memcpy(&owner, xcb_get_property_value(property.get()), sizeof owner);
        return owner == static_cast<uint32_t>(pid);
    }

    xcb_connection_t *connection_;
    xcb_atom_t netWmPid_ = 0;
};

struct Sample {
    double startMs;
    double peakMiB;
};

struct Subject {
    std::vector<std::string> command;  // the program, then its arguments
    std::vector<Sample> samples;
};

Sample runOnce(Screen &screen, const std::vector<std::string> &command, int settleMs)
{
    const std::string &program = command.front();
    std::vector<char *> argv;
    for (const auto &word : command)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const Nanoseconds started = now();
    if (const int error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ))
        fail(program + ": " + std::strerror(error));

    const auto mapped = screen.waitForWindowOf(pid, started + 20'000'000'000LL);
    if (mapped) {
        const timespec settle{settleMs / 1000, (settleMs % 1000) * 1000000L};
        nanosleep(&settle, nullptr);
    }
    kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!mapped)
        fail(program + ": no window within 20 s, or it ended without one");
    return {static_cast<double>(*mapped - started) / 1e6, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// The value below which `fraction` of the sorted `values` lie.
double quantile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const double at = fraction * static_cast<double>(values.size() - 1);
    const auto below = static_cast<size_t>(at);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

struct Summary {
    double median, q1, q3;
};

Summary summarise(const std::vector<Sample> &samples, double Sample::*field)
{
    std::vector<double> values;
    for (const auto &s : samples)
        values.push_back(s.*field);
    return {quantile(values, 0.5), quantile(values, 0.25), quantile(values, 0.75)};
}

std::string baseName(const std::string &path)
{
    return path.substr(path.rfind('/') + 1);
}

[[noreturn]] void usage()
{
    fail("usage: startupbench [--rounds N] [--settle-ms MS] PROGRAM [ARGUMENT...] BASELINE");
}

} // namespace

int main(int argc, char *argv[])
{
    int rounds = 30;
    int settleMs = 300;
    int i = 1;
    // Options come first: the program's own arguments may look like them.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string option = argv[i];
        if (option == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (option == "--settle-ms" && i + 1 < argc)
            settleMs = std::atoi(argv[++i]);
        else
            usage();
    }
    if (argc - i < 2 || rounds < 1 || settleMs < 0)
        usage();

    Screen screen;
    Subject subjects[] = {{{argv + i, argv + argc - 1}, {}}, {{argv[argc - 1]}, {}}};
    // One unmeasured start each, so that neither pays alone for a cold disk cache.
    for (auto &subject : subjects)
        runOnce(screen, subject.command, settleMs);
    for (int round = 0; round < rounds; ++round) {
        // Who goes first changes every round: a start that follows a kill may
        // find the machine still busy with it.
        for (int k = 0; k < 2; ++k) {
            auto &subject = subjects[(round + k) % 2];
            subject.samples.push_back(runOnce(screen, subject.command, settleMs));
        }
    }

    std::printf("%d rounds each, alternating; start = spawn to first window mapped\n", rounds);
    std::printf("%-16s %24s %24s\n", "", "start ms: median (q1-q3)", "peak MiB: median (q1-q3)");
    Summary start[2], peak[2];
    for (int k = 0; k < 2; ++k) {
        start[k] = summarise(subjects[k].samples, &Sample::startMs);
        peak[k] = summarise(subjects[k].samples, &Sample::peakMiB);
        std::printf("%-16s %10.1f (%5.1f-%5.1f) %10.1f (%5.1f-%5.1f)\n",
                    baseName(subjects[k].command.front()).c_str(), start[k].median, start[k].q1, start[k].q3,
                    peak[k].median, peak[k].q1, peak[k].q3);
    }
    std::printf("%-16s %10.2fx %23.2fx\n", "ratio", start[0].median / start[1].median,
                peak[0].median / peak[1].median);
    return 0;
}
