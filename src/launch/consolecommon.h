#pragma once

// What the console's exchange is the same in on Linux and on Windows: its
// command line, written by the launcher (and on Linux by the console for its
// window program) and read back by the console; the bound on its report; and
// the launcher's time for its word. Internal to this library: console.cpp and
// console_win.cpp supply the few pieces that differ.

#include "console.h"

#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launch::detail {

constexpr auto kDirectoryOption = std::string_view("--cwd");

// The end line of a run that exited with `status`, the same on both systems
// (the rest of describeEnd() is each system's own).
std::string exitStatusLine(const std::string &status);
constexpr auto kEndOfOptions = std::string_view("--");

// A number and a path: anything longer is not the console speaking.
constexpr std::size_t kMaxReport = 16 + 65536;

// `options`, then `command` as the console takes it: its working directory,
// "--", the program and its arguments.
std::vector<std::string> consoleArguments(std::vector<std::string> options, const Command &command);

// `text` as a decimal number, all of it; nothing when any of it is not.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text)
{
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Why a console that has not said a word in its time was stopped.
std::string silentConsoleReason();

// --- what each platform supplies -----------------------------------------------

// Takes one option of the console's command line that only this platform has
// into `request`; false for an option it does not know or a value it refuses.
bool takePlatformOption(ConsoleRequest &request, std::string_view option, const char *value);

} // namespace launch::detail
