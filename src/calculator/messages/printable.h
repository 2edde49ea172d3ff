#pragma once

#include <string>
#include <string_view>

namespace osmira {

// Text from a file or the command line made safe for a one-line message:
// control characters and bytes that are not UTF-8 become escapes (\n, \x9f),
// and very long text is cut.
// A backslash is doubled, so that escapes stand out, unless told otherwise.
std::string printable(std::string_view text, std::size_t maxBytes = 80, bool doubleBackslash = true);

// The same for a file's path, which is shown whole up to the longest a path
// can be. On Windows a backslash separates folders and stays single: a name
// there cannot hold a control character, so an escape is only ever a byte
// that is not UTF-8.
#ifdef _WIN32
constexpr bool kPathBackslashDoubled = false;
#else
constexpr bool kPathBackslashDoubled = true;
#endif
inline std::string printablePath(std::string_view path)
{
    return printable(path, 4096, kPathBackslashDoubled);
}

// A number as a message shows it: six significant digits, as %.6g.
std::string shortNumber(double value);

} // namespace osmira
