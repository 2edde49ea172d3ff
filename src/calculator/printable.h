#pragma once

#include <string>
#include <string_view>

namespace osmira {

// Text from a file or the command line made safe for a one-line message:
// control characters and bytes that are not UTF-8 become escapes (\n, \x9f),
// and very long text is cut.
std::string printable(std::string_view text, std::size_t maxBytes = 80);

// The same for a file's path, which is shown whole up to the longest a path
// can be.
inline std::string printablePath(std::string_view path) { return printable(path, 4096); }

} // namespace osmira
