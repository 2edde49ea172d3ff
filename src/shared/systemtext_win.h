#pragma once
// Windows only: the system's own words for an error code. Header-only, so
// that modules which must not depend on each other can still share it.

#include <string>

#include <windows.h>

namespace shared {

// The system's text for a GetLastError() code, on one line and without its
// closing full stop, since a message goes on after it; empty when the system
// has none.
inline std::wstring systemText(unsigned long error)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    for (wchar_t &c : message)
        if (c == L'\r' || c == L'\n')
            c = L' ';
    while (!message.empty() && (message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    return message;
}

} // namespace shared
