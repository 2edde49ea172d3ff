#pragma once

// Windows only: what the calculator needs of the system's UTF-16 beyond the
// shared conversions: its command line, and its messages worded as on Linux.

#include "utf16_win.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace osmira {

// UTF-8 and UTF-16, as the shared helpers convert them: see utf16_win.h.
using shared::narrow;
using shared::widen;

// Our command line, split as the system splits it (CommandLineToArgvW), each
// argument in UTF-8 as narrow() writes it, the program first: the narrow argv
// of the C run-time is in the ANSI code page and loses any character that
// lacks. Nothing when the system cannot split it.
std::optional<std::vector<std::string>> commandLineArguments();

// The system's text for a GetLastError() code, worded as the Linux build
// says it where the two systems mean the same thing.
std::string systemMessage(unsigned long error);

} // namespace osmira
