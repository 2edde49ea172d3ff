/*
 * Turns text that may hold arbitrary bytes into something that fits a one-line message. The main
 * function walks the input once, picks a spelling for each byte or UTF-8 sequence, and asks a
 * helper whether the bytes at a position form a valid sequence.
 */
#include "printable.h"

#include <cstdio>

namespace osmira {

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i)
{
    // Plain char may be signed, and 0xC2 would then compare as a negative number.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // past U+10FFFF
    } else {
        return 0;
    }
    // Must come before the reads below, which would run past the end of a cut-off sequence.
    if (i + length > text.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

std::string printable(std::string_view text, std::size_t maxBytes, bool doubleBackslash)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // Tested before each piece, so the result can pass maxBytes a little: at 79 of 80, an
        // escape makes 83 and the dots 86.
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
            ++i;
        } else if (const std::size_t n = c >= 0x80 ? utf8SequenceLength(text, i) : 0; n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
            // Steps over one byte, so the next is tried afresh: E2 82 41 gives \xe2\x82A.
            ++i;
        }
    }
    return out;
}

} // namespace osmira
