#include "commandline_win.h"

#include "utf8.h"
#include "utf16_win.h"

#include <windows.h>

namespace launch::detail {

std::optional<std::wstring> exactWide(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = text[i] == '\0' ? 0 : shared::utf8SequenceLength(text, i);
        if (length == 0)
            return std::nullopt;
        i += length;
    }
    // Valid UTF-8 only from here, which widen() takes exactly.
    return shared::widen(text);
}

std::wstring quotedArgument(std::wstring_view argument)
{
    // Backslashes are literal except in a run that ends at a quote: there each
    // pair stands for one, and an odd one escapes the quote. So a run is
    // doubled before a quote of the argument's own (which gets one more) and
    // before the closing quote, and left as it is elsewhere. Always quoting
    // keeps an empty argument and any whitespace whole.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(2 * backslashes + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    quoted += L'"';
    return quoted;
}

bool isAbsolutePath(std::string_view path)
{
    const auto slash = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 2 && slash(path[0]) && slash(path[1]))
        return true;
    const bool letter = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter && path[1] == ':' && slash(path[2]);
}

std::string_view pathRoot(std::string_view directory)
{
    const auto slash = [](char c) { return c == '\\' || c == '/'; };
    // Up to the end of the `count`th component after `from`, or to the end.
    const auto through = [&](std::size_t from, int count) {
        std::size_t end = from;
        for (int i = 0; i < count; ++i) {
            while (end < directory.size() && !slash(directory[end]))
                ++end;
            if (i + 1 < count && end < directory.size())
                ++end;
        }
        return directory.substr(0, end);
    };
    if (directory.size() >= 2 && directory[1] == ':')
        return directory.substr(0, 2);
    if (directory.size() < 2 || !slash(directory[0]) || !slash(directory[1]))
        return {};
    // \\?\ or \\.\, then a drive or UNC\server\share; else \\server\share.
    if (directory.size() >= 4 && (directory[2] == '?' || directory[2] == '.') && slash(directory[3])) {
        const std::string_view rest = directory.substr(4);
        if (rest.size() >= 4 && (rest.substr(0, 3) == "UNC" || rest.substr(0, 3) == "unc") && slash(rest[3]))
            return through(8, 2);
        return through(4, 1);
    }
    return through(2, 2);
}

CommandLineOrError commandLine(const Command &command)
{
    if (!isAbsolutePath(command.program))
        return {std::nullopt, ERROR_INVALID_PARAMETER};
    // The error for a NUL, which exactWide() refuses too, before the one for
    // the encoding: a NUL is what the caller can see and fix.
    const auto refusal = [](std::string_view text) -> unsigned long {
        return text.find('\0') != std::string_view::npos ? ERROR_INVALID_PARAMETER : ERROR_NO_UNICODE_TRANSLATION;
    };
    CommandLine result;
    if (auto program = exactWide(command.program))
        result.program = std::move(*program);
    else
        return {std::nullopt, refusal(command.program)};
    // The program's own name is split by other rules (up to the next quote,
    // no escapes): it goes in plain quotes, which is why it may hold none.
    if (result.program.find(L'"') != std::wstring::npos)
        return {std::nullopt, ERROR_INVALID_NAME};
    result.line = L'"' + result.program + L'"';
    for (const std::string &argument : command.arguments) {
        const auto wide = exactWide(argument);
        if (!wide)
            return {std::nullopt, refusal(argument)};
        result.line += L' ';
        result.line += quotedArgument(*wide);
    }
    if (command.workingDirectory) {
        result.workingDirectory = exactWide(*command.workingDirectory);
        if (!result.workingDirectory)
            return {std::nullopt, refusal(*command.workingDirectory)};
    }
    return {std::move(result), 0};
}

} // namespace launch::detail
