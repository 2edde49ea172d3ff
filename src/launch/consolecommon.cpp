// The console's command line and the launcher's time for its word, the same
// on Linux and on Windows (see consolecommon.h).
#include "consolecommon.h"

#include <algorithm>

namespace launch {

namespace detail {

std::vector<std::string> consoleArguments(std::vector<std::string> options, const Command &command)
{
    if (command.workingDirectory) {
        options.emplace_back(kDirectoryOption);
        options.push_back(*command.workingDirectory);
    }
    // Written even when no option precedes it: parseConsoleArguments() stops looking for options
    // here, so a program's own "--cwd" stays an argument.
    options.emplace_back(kEndOfOptions);
    options.push_back(command.program);
    options.insert(options.end(), command.arguments.begin(), command.arguments.end());
    return options;
}

std::string exitStatusLine(const std::string &status)
{
    return "El programa terminó con el estado " + status + ".";
}

std::string silentConsoleReason()
{
    return "no ha dicho en " + std::to_string(kConsoleAnswerTime.count() / 1000)
        + " segundos si el programa arrancó; se ha detenido";
}

} // namespace detail

std::string consolePath(const std::string &programDir)
{
    return programDir + std::string(kConsoleName);
}

std::chrono::milliseconds ConsoleStart::timeLeft() const
{
    // Rounds toward zero, so 0.9 ms left already counts as 0; a deadline gone by is negative until
    // clamped.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

std::optional<ConsoleRequest> parseConsoleArguments(int argc, const char *const argv[])
{
    ConsoleRequest request;
    int i = 1;
    // Options come in pairs and the body steps over the value, so a "--" given as a value does not
    // end them.
    for (; i < argc && argv[i] != detail::kEndOfOptions; ++i) {
        if (i + 1 >= argc)
            return std::nullopt;
        const std::string_view option = argv[i];
        const char *value = argv[++i];
        if (option == detail::kDirectoryOption)
            request.command.workingDirectory = value;
        else if (!detail::takePlatformOption(request, option, value))
            return std::nullopt;
    }
    // Catches both a missing "--", where i has reached argc, and a "--" with no program after it.
    if (i + 1 >= argc)
        return std::nullopt;
    request.command.program = argv[++i];
    // For console --cwd /tmp -- prog a, i is 3 at "--" and 4 here, so the arguments start at index
    // 5.
    request.command.arguments.assign(argv + i + 1, argv + argc);
    return request;
}

} // namespace launch
