/*
 * Makes numbers and foreign text fit for messages. printable() walks the text once, copying,
 * escaping or cutting as it goes.
 */
#include "printable.h"

#include "utf8.h"

#include <cstdio>

namespace osmira {

std::string shortNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string printable(std::string_view text, std::size_t maxBytes, bool doubleBackslash)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // Checked before each character, so none is split, and the result can pass maxBytes: at 79
        // of 80 bytes, \x9f still goes in whole, giving 83, and the dots make 86.
        if (out.size() >= maxBytes) {
            out += "...";
            break;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            if (c == '\\' && doubleBackslash)
                out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c == '\n') {
            out += "\\n";
            ++i;
        } else if (c == '\r') {
            out += "\\r";
            ++i;
        } else if (c == '\t') {
            out += "\\t";
            // A length of 0 sends the byte on to the hex escape, as do 0x7F and the remaining
            // control characters.
            ++i;
        } else if (const std::size_t n = c >= 0x80 ? shared::utf8SequenceLength(text, i) : 0; n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
            ++i;
        }
    }
    return out;
}

} // namespace osmira
