/*
 * Converts text between UTF-16 and UTF-8, and brings the command line and the system's error texts
 * into UTF-8 through narrow(). Both converters walk their input once, one code point at a time,
 * and keep no state between calls. Neither reports malformed input: narrow() passes a lone
 * surrogate on as a code point, widen() substitutes U+FFFD.
 */
#include "wide_win.h"

#include "systemtext_win.h"
#include "utf8.h"

#include <windows.h>
#include <shellapi.h>

namespace osmira {

std::string narrow(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] < 0xE000) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i skips the
            // low half, which would otherwise be written again as a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        shared::appendUtf8(out, c);
    }
    return out;
}

std::wstring widen(std::string_view text)
{
    std::wstring out;
    // Enough for any input: one to three bytes give one unit, four give at most two.
    out.reserve(text.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The bounds check makes a sequence cut off by the end of the text fail here instead of
    // reading past it.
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
            // An overlong form such as E0 80 80 becomes a single U+FFFD, since length stays 3.
            // Surrogates (ED A0 80 is D800) pass on purpose.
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
        // After a bad lead, length is still 1, so the next byte is tried as a lead itself.
        i += length;
    }
    return out;
}

std::optional<std::vector<std::string>> commandLineArguments()
{
    int argc = 0;
    wchar_t **wideArgv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!wideArgv)
        return std::nullopt;
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(narrow(wideArgv[i]));
    // The array and its strings are one block that we own; the arguments are already copies.
    LocalFree(wideArgv);
    return arguments;
}

std::string systemMessage(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "No such file or directory";
    case ERROR_ACCESS_DENIED:
        return "Permission denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "No space left on device";
    case ERROR_DIRECTORY:
        return "Not a directory";
    case ERROR_FILENAME_EXCED_RANGE:
        return "File name too long";
    case ERROR_INVALID_NAME:
        return "Invalid argument";
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
        return "Broken pipe";
    default:
        break;
    }
    std::string message = narrow(shared::systemText(error));
    if (message.empty())
        message = "system error " + std::to_string(error);
    return message;
}

} // namespace osmira
