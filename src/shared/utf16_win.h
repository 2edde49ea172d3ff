#pragma once
// Windows only: between UTF-8, which the programs work in, and the UTF-16 of
// the system's names and messages. Header-only, so that modules which must
// not depend on each other can still share it.

#include "utf8.h"

#include <string>
#include <string_view>

namespace shared {

// UTF-16 to UTF-8. Windows allows a name with a lone surrogate, which has
// no UTF-8: it is written as the three bytes UTF-8 would give its code
// point (as WTF-8 does), so that widen() gives the same name back.
inline std::string narrow(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        shared::appendUtf8(out, c);
    }
    return out;
}

// UTF-8 (and the lone surrogates narrow() writes) to UTF-16. A byte that
// starts no character becomes U+FFFD.
inline std::wstring widen(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continues = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = byte(i);
        char32_t c = 0xFFFD;
        std::size_t length = 1;
        if (lead < 0x80) {
            c = lead;
        } else if (lead >= 0xC2 && lead < 0xE0 && continues(i + 1)) {
            c = ((lead & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu);
            length = 2;
        } else if (lead >= 0xE0 && lead < 0xF0 && continues(i + 1) && continues(i + 2)) {
            c = ((lead & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
            length = 3;
            if (c < 0x800)
                c = 0xFFFD;
        } else if (lead >= 0xF0 && lead < 0xF5 && continues(i + 1) && continues(i + 2)
                   && continues(i + 3)) {
            c = ((lead & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) | ((byte(i + 2) & 0x3Fu) << 6)
                | (byte(i + 3) & 0x3Fu);
            length = 4;
            if (c < 0x10000 || c > 0x10FFFF)
                c = 0xFFFD;
        }
        if (c >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
        i += length;
    }
    return out;
}

} // namespace shared
