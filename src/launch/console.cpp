#include "console.h"

#include "spawnsettings.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace launch {
namespace {

// The console reports on this descriptor: its error number for the start in
// decimal, 0 when it worked, and after a failure, on the next line, the program
// that could not start (the calculator, or the console's window program); then
// it closes it.
constexpr int kStatusDescriptor = detail::kPassedDescriptor;
constexpr auto kStatusOption = std::string_view("--status-fd");
constexpr auto kTerminalOption = std::string_view("--terminal");  // OUTPUT,END,PID
constexpr auto kDirectoryOption = std::string_view("--cwd");
constexpr auto kEndOfOptions = std::string_view("--");

// How long we wait for the console's word: far beyond a normal start; should
// it never come, we stop waiting rather than freeze the window.
constexpr int kReportTimeoutMs = 10000;
// A number and a path: anything longer is not the console speaking.
constexpr std::size_t kMaxReport = 16 + 65536;

std::vector<std::string> consoleArguments(std::vector<std::string> arguments, const Command &command)
{
    if (command.workingDirectory) {
        arguments.emplace_back(kDirectoryOption);
        arguments.push_back(*command.workingDirectory);
    }
    arguments.emplace_back(kEndOfOptions);
    arguments.push_back(command.program);
    arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
    return arguments;
}

// Everything the console writes before it closes its end; empty if it ended
// without a word, nothing if it took too long.
std::optional<std::string> readReport(int fd)
{
    std::string report;
    char buffer[32];
    for (;;) {
        pollfd readable {fd, POLLIN, 0};
        const int ready = poll(&readable, 1, kReportTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return report;
        report.append(buffer, static_cast<std::size_t>(n));
        if (report.size() > kMaxReport)
            return report;
    }
}

std::optional<int> parseNumber(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "OUTPUT,END,PID", three numbers that are not negative.
std::optional<TerminalHandle> parseHandle(std::string_view text)
{
    int numbers[3];
    for (int &number : numbers) {
        const auto comma = text.find(',');
        const auto parsed = parseNumber(text.substr(0, comma));
        if (!parsed || *parsed < 0 || (comma == std::string_view::npos) != (&number == &numbers[2]))
            return std::nullopt;
        number = *parsed;
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    return TerminalHandle {numbers[0], numbers[1], numbers[2]};
}

} // namespace

std::string consolePath(const std::string &programDir)
{
    return programDir + std::string(kConsoleName);
}

StartResult startInConsole(const std::string &console, const Command &command)
{
    using namespace detail;
    if (const int error = checkCommand(command))
        return failure(error, command.program);
    const Command consoleCommand {
        console,
        consoleArguments({std::string(kStatusOption), std::to_string(kStatusDescriptor)}, command),
        std::nullopt};
    if (const int error = checkCommand(consoleCommand))
        return failure(error, console);

    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0)
        return failure(errno, console);
    // dup2() onto itself would leave the descriptor close-on-exec.
    int error = 0;
    if (status[1] == kStatusDescriptor) {
        const int moved = fcntl(status[1], F_DUPFD_CLOEXEC, kStatusDescriptor + 1);
        error = moved < 0 ? errno : 0;
        close(status[1]);
        status[1] = moved;
    }

    // The console gets what any detached program gets, plus the status pipe.
    pid_t pid = 0;
    if (error == 0)
        error = spawnDetached(pid, consoleCommand, status[1]);
    if (status[1] >= 0)
        close(status[1]);
    if (error != 0) {
        close(status[0]);
        return failure(error, console);
    }
    reapWhenDone(pid);

    const auto report = readReport(status[0]);
    close(status[0]);
    if (!report)
        return {};  // still busy: it runs, and says so itself if it cannot start
    const std::string_view text = *report;
    const auto newline = text.find('\n');
    const auto reported = newline == std::string_view::npos ? std::nullopt : parseNumber(text.substr(0, newline));
    if (!reported)
        return failure(EIO, console);  // it ended without a word
    if (*reported != 0) {
        const std::string_view program = text.substr(newline + 1);
        return failure(*reported, program.empty() ? command.program : std::string(program));
    }
    return {};
}

std::optional<ConsoleRequest> parseConsoleArguments(int argc, const char *const argv[])
{
    ConsoleRequest request;
    int i = 1;
    for (; i < argc && argv[i] != kEndOfOptions; ++i) {
        if (i + 1 >= argc)
            return std::nullopt;
        const std::string_view option = argv[i];
        const char *value = argv[++i];
        if (option == kStatusOption) {
            const auto fd = parseNumber(value);
            if (!fd || *fd < 0)
                return std::nullopt;
            request.statusDescriptor = *fd;
        } else if (option == kDirectoryOption) {
            request.command.workingDirectory = value;
        } else if (option == kTerminalOption) {
            request.terminal = parseHandle(value);
            if (!request.terminal)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (i + 1 >= argc)
        return std::nullopt;
    request.command.program = argv[++i];
    request.command.arguments.assign(argv + i + 1, argv + argc);
    return request;
}

void reportStart(const ConsoleRequest &request, const StartResult &started)
{
    if (request.statusDescriptor < 0)
        return;
    const std::string report = std::to_string(started.error) + "\n" + (started ? "" : started.program);
    // A launcher that stopped listening does not stop the run.
    [[maybe_unused]] const ssize_t written = write(request.statusDescriptor, report.data(), report.size());
    close(request.statusDescriptor);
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
    const Command windowCommand {window, consoleArguments({std::string(kTerminalOption), terminal}, request.command),
                                 std::nullopt};
    if (const int error = detail::checkCommand(windowCommand))
        return detail::failure(error, window);
    const auto argv = detail::argumentVector(windowCommand);
    execv(argv[0], argv.data());
    return detail::failure(errno, window);
}

} // namespace launch
