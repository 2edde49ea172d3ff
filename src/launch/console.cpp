#include "console.h"

#include "consolecommon.h"
#include "spawnsettings.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace launch {

using detail::closeIfOpen;

namespace {

// The console reports on this descriptor: its error number for the start in
// decimal, 0 when it worked, and after a failure, on the next line, the program
// that could not start (the calculator, or the console's window program); then
// it closes it. The window program says 0 once its window is on screen.
constexpr int kStatusDescriptor = 3;
// Until then, what the console and its window program write to stderr comes
// to us, so that a window program that dies before it can say a word (its
// libraries missing, no display) is told with its own last words. Our own
// stderr waits here meanwhile.
constexpr int kStderrDescriptor = 4;
constexpr auto kStatusOption = std::string_view("--status-fd");
constexpr auto kStderrOption = std::string_view("--stderr-fd");
constexpr auto kTerminalOption = std::string_view("--terminal");  // OUTPUT,END,PID

// Of a dying program's last words, as much as a message box can show.
constexpr std::size_t kMaxErrorText = 1000;

// "OUTPUT,END,PID", three numbers that are not negative.
std::optional<TerminalHandle> parseHandle(std::string_view text)
{
    int numbers[3];
    for (int &number : numbers) {
        const auto comma = text.find(',');
        const auto parsed = detail::parseNumber<int>(text.substr(0, comma));
        if (!parsed || *parsed < 0 || (comma == std::string_view::npos) != (&number == &numbers[2]))
            return std::nullopt;
        number = *parsed;
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    return TerminalHandle {numbers[0], numbers[1], numbers[2]};
}

// Reads what waits on `fd` into `text`, up to `limit` bytes kept; true at
// the end of the stream, when `fd` is closed.
bool drain(int &fd, std::string &text, std::size_t limit)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, std::min(std::size_t(n), limit - std::min(limit, text.size())));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return false;
        closeIfOpen(fd);
        return true;
    }
}

// A pipe whose ends lie above the descriptors the console is given, so that
// handing one over never overwrites another; ours is non-blocking.
bool pipeAbove(int ends[2])
{
    int made[2];
    if (pipe2(made, O_CLOEXEC) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        ends[i] = fcntl(made[i], F_DUPFD_CLOEXEC, kStderrDescriptor + 1);
        close(made[i]);
    }
    if (ends[0] < 0 || ends[1] < 0 || fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) {
        const int error = errno;
        closeIfOpen(ends[0]);
        closeIfOpen(ends[1]);
        errno = error;
        return false;
    }
    return true;
}

std::string trimmed(std::string text)
{
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    text.erase(0, std::min(text.find_first_not_of(" \t\r\n"), text.size()));
    return text;
}

} // namespace

ConsoleStart::ConsoleStart(const std::string &console, const Command &command)
    : console_(console),
      window_(console.substr(0, console.rfind('/') + 1) + std::string(kConsoleWindowName)),
      program_(command.program),
      deadline_(std::chrono::steady_clock::now() + kConsoleAnswerTime)
{
    using namespace detail;
    if (const int error = checkCommand(command)) {
        result_ = failure(error, command.program);
        return;
    }
    const Command consoleCommand {
        console,
        consoleArguments({std::string(kStatusOption), std::to_string(kStatusDescriptor),
                          std::string(kStderrOption), std::to_string(kStderrDescriptor)},
                         command),
        std::nullopt};
    if (const int error = checkCommand(consoleCommand)) {
        result_ = failure(error, console);
        return;
    }

    int report[2] = {-1, -1};
    int errors[2] = {-1, -1};
    if (!pipeAbove(report) || !pipeAbove(errors)) {
        const int error = errno;
        for (int *fd : {&report[0], &report[1], &errors[0], &errors[1]})
            closeIfOpen(*fd);
        result_ = failure(error, console);
        return;
    }
    // Our stderr moves aside before the errors pipe takes its place.
    pid_t pid = 0;
    const int error = spawnDetached(pid, consoleCommand,
                                    {{STDERR_FILENO, kStderrDescriptor},
                                     {report[1], kStatusDescriptor},
                                     {errors[1], STDERR_FILENO}});
    closeIfOpen(report[1]);
    closeIfOpen(errors[1]);
    report_ = report[0];
    errors_ = errors[0];
    if (error != 0) {
        closeDescriptors();
        result_ = failure(error, console);
        return;
    }
    pid_ = pid;
    // (glibc 2.36 declares pidfd_open() without C linkage: ask the kernel.)
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ < 0) {
        // Without it a console that dies would be heard of only as 10 s of
        // silence: the start fails now, with the reason.
        const int pidfdError = errno;
        kill(pid_, SIGKILL);
        finish(failure(pidfdError, console));
    }
}

ConsoleStart::~ConsoleStart()
{
    closeDescriptors();
    if (pid_ > 0)
        detail::reapWhenDone(pid_);
}

std::vector<int> ConsoleStart::descriptors() const
{
    if (result_)
        return {};
    std::vector<int> fds;
    for (int fd : {report_, errors_})
        if (fd >= 0)
            fds.push_back(fd);
    // Closed without a word: what is left to learn is how it ended.
    if (reportComplete_ && pidfd_ >= 0)
        fds.push_back(pidfd_);
    return fds;
}

void ConsoleStart::advance()
{
    if (result_)
        return;
    if (report_ >= 0 && drain(report_, reportText_, detail::kMaxReport))
        reportComplete_ = true;
    if (errors_ >= 0)
        drain(errors_, errorText_, kMaxErrorText);
    if (!reportComplete_)
        return;

    const std::string_view text = reportText_;
    const auto newline = text.find('\n');
    if (const auto reported = newline == std::string_view::npos ? std::nullopt : detail::parseNumber<int>(text.substr(0, newline))) {
        if (*reported == 0) {
            finish({});
        } else {
            const std::string_view program = text.substr(newline + 1);
            finish(detail::failure(*reported, program.empty() ? program_ : std::string(program)));
        }
        return;
    }

    // Not a word: the window program died before its window showed. How it
    // ended is known once it has.
    siginfo_t ended {};
    if (waitid(P_PID, id_t(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == 0)
        return;
    if (errors_ >= 0)
        drain(errors_, errorText_, kMaxErrorText);
    std::string reason = trimmed(errorText_);
    if (reason.empty()) {
        if (ended.si_code == CLD_EXITED) {
            reason = "terminó con el estado " + std::to_string(ended.si_status) + " sin mostrar su ventana";
        } else {
            const char *name = sigabbrev_np(ended.si_status);
            reason = "fue terminado por la señal "
                + (name ? "SIG" + std::string(name) : std::to_string(ended.si_status))
                + " sin mostrar su ventana";
        }
    }
    finish({EIO, reason, window_});
}

void ConsoleStart::giveUp()
{
    if (result_)
        return;
    // Not reaped yet, so the number is still its own.
    kill(pid_, SIGKILL);
    finish({ETIMEDOUT, detail::silentConsoleReason(), console_});
}

void ConsoleStart::finish(StartResult result)
{
    result_ = std::move(result);
    closeDescriptors();
    if (pid_ > 0)
        detail::reapWhenDone(pid_);
    pid_ = -1;
}

void ConsoleStart::closeDescriptors()
{
    closeIfOpen(report_);
    closeIfOpen(errors_);
    closeIfOpen(pidfd_);
}

namespace detail {

bool takePlatformOption(ConsoleRequest &request, std::string_view option, const char *value)
{
    if (option == kStatusOption || option == kStderrOption) {
        const auto fd = parseNumber<int>(value);
        if (!fd || *fd < 0)
            return false;
        (option == kStatusOption ? request.statusDescriptor : request.stderrDescriptor) = *fd;
        return true;
    }
    if (option == kTerminalOption) {
        request.terminal = parseHandle(value);
        return request.terminal.has_value();
    }
    return false;
}

} // namespace detail

void reportStart(const ConsoleRequest &request, const StartResult &started)
{
    if (request.statusDescriptor < 0)
        return;
    // A launcher that stopped listening does not stop the run.
    signal(SIGPIPE, SIG_IGN);
    const std::string report = std::to_string(started.error) + "\n" + (started ? "" : started.program);
    [[maybe_unused]] const ssize_t written = write(request.statusDescriptor, report.data(), report.size());
    close(request.statusDescriptor);
    if (started && request.stderrDescriptor >= 0) {
        dup2(request.stderrDescriptor, STDERR_FILENO);
        close(request.stderrDescriptor);
    }
}

StartResult checkWindowProgram(const std::string &window)
{
    if (access(window.c_str(), X_OK) != 0)
        return detail::failure(errno, window);
    return {};
}

StartResult showInWindow(const std::string &window, const ConsoleRequest &request, const TerminalRun &run)
{
    const TerminalHandle handle = run.handle();
    const std::string terminal = std::to_string(handle.output) + ',' + std::to_string(handle.end) + ','
        + std::to_string(handle.pid);
    std::vector<std::string> options {std::string(kTerminalOption), terminal};
    for (const auto &[option, fd] : {std::pair {kStatusOption, request.statusDescriptor},
                                     std::pair {kStderrOption, request.stderrDescriptor}}) {
        if (fd >= 0) {
            options.emplace_back(option);
            options.push_back(std::to_string(fd));
        }
    }
    const Command windowCommand {window, detail::consoleArguments(std::move(options), request.command), std::nullopt};
    if (const int error = detail::checkCommand(windowCommand))
        return detail::failure(error, window);
    const auto argv = detail::argumentVector(windowCommand);
    execv(argv[0], argv.data());
    return detail::failure(errno, window);
}

} // namespace launch
