#pragma once

// Windows only: between the UTF-8 the calculator works in and the UTF-16 of
// the system's file names and messages.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace osmira {

// UTF-16 to UTF-8. Windows allows a name with a lone surrogate, which has
// no UTF-8: it is written as the three bytes UTF-8 would give its code
// point (as WTF-8 does), so that widen() gives the same name back and
// printable() shows the bytes as escapes.
std::string narrow(std::wstring_view text);

// UTF-8 (and the lone surrogates narrow() writes) to UTF-16. A byte that
// starts no character becomes U+FFFD.
std::wstring widen(std::string_view text);

// Our command line, split as the system splits it (CommandLineToArgvW), each
// argument in UTF-8 as narrow() writes it, the program first: the narrow argv
// of the C run-time is in the ANSI code page and loses any character that
// lacks. Nothing when the system cannot split it.
std::optional<std::vector<std::string>> commandLineArguments();

// The system's text for a GetLastError() code, worded as the Linux build
// says it where the two systems mean the same thing.
std::string systemMessage(unsigned long error);

} // namespace osmira
