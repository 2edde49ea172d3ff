#pragma once

// How the recorders write a string of bytes into their record: in lower-case
// hex, so that any byte survives a line-based file; "-" for none, so that an
// empty one still takes a field.

#include <string>

inline std::string recordHex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}
