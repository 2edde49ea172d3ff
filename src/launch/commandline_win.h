#pragma once

// Windows only: what a command becomes on its way to CreateProcessW. There is
// no argument array there, only one line that the started program splits
// again (the C run-time's argv, CommandLineToArgvW): each argument is quoted
// so that the split gives it back exactly. Internal to this library.

#include "detached.h"

#include <optional>
#include <string>
#include <string_view>

namespace launch::detail {

// `text` in UTF-16, or nothing when it cannot arrive unchanged: a NUL would
// cut it short, and a byte sequence that is not UTF-8 (or encodes a lone
// surrogate) has no UTF-16 that gives it back.
std::optional<std::wstring> exactWide(std::string_view text);

// `argument` as one argument of a command line: in double quotes, with every
// quote and the backslashes before it (or before the closing quote) escaped.
// Nothing else is special there: spaces, tabs, & | < > ^ % stay as they are.
std::wstring quotedArgument(std::wstring_view argument);

// The command line for `command`: its program first, then its arguments.
struct CommandLine {
    std::wstring program;
    std::wstring line;
    std::optional<std::wstring> workingDirectory;
};

// What cannot go as it is comes back as the error instead: a NUL, a text that
// is not UTF-8 (ERROR_NO_UNICODE_TRANSLATION), a program that is not an
// absolute path (ERROR_INVALID_PARAMETER), or one with a quote in its name,
// which no file name holds and the line could not carry (ERROR_INVALID_NAME).
struct CommandLineOrError {
    std::optional<CommandLine> commandLine;
    unsigned long error = 0;
};
CommandLineOrError commandLine(const Command &command);

// Whether `path` names one place however the current directory and drive
// change: "C:\..." or "C:/...", or a UNC path, "\\server\share\...".
bool isAbsolutePath(std::string_view path);

// The root that a rooted path ("\datos.txt") is taken from when `directory`
// is the current one: its drive ("C:"), its server's share ("\\server\share"),
// or their forms in the system's own namespace ("\\?\C:",
// "\\?\UNC\server\share"); empty when `directory` has none of them.
std::string_view pathRoot(std::string_view directory);

} // namespace launch::detail
