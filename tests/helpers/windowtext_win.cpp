// Windows only: what a top-level window of another program shows, for the
// window tests under Wine, where a message box's text cannot be read from the
// X side, nor which control has the focus. Finds the window by its title
// (waiting for it a while) and writes one line per window inside it, in
// stacking order (the dialog manager's tab order), children after their parent:
//
//   <class>|<x>,<y>,<width>,<height>|<text>|<tab stop 0/1>|<"focus" or nothing>
//
// with the place in the parent's client area; then "client <width>x<height>".
// UTF-8 on stdout. (Fonts and icons are handles of the other process: not
// readable from here.)
//
// Usage: windowtext.exe TITLE
#include "wide_win.h"

#include <cstdio>
#include <string>
#include <windows.h>
#include <shellapi.h>

namespace {

// Asked of the window itself: GetWindowTextW does not ask another
// process's controls, and an edit box's text is only theirs to say.
std::wstring textOf(HWND window)
{
    DWORD_PTR length = 0;
    SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length);
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                        5000, &copied);
    text.resize(copied);
    return text;
}

struct Search {
    HWND parent;
    HWND focus;
    std::string out;
};

BOOL CALLBACK describe(HWND child, LPARAM data)
{
    auto &search = *reinterpret_cast<Search *>(data);
    wchar_t className[64] {};
    GetClassNameW(child, className, 64);
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, search.parent, reinterpret_cast<POINT *>(&rect), 2);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    search.out += osmira::narrow(className) + "|" + std::to_string(rect.left) + "," + std::to_string(rect.top) + ","
        + std::to_string(rect.right - rect.left) + "," + std::to_string(rect.bottom - rect.top) + "|"
        + osmira::narrow(textOf(child)) + "|" + ((style & WS_TABSTOP) ? "1" : "0") + "|"
        + (child == search.focus ? "focus" : "") + "\n";
    return TRUE;
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 2) {
        std::fputs("usage: windowtext.exe TITLE\n", stderr);
        return 2;
    }
    HWND window = nullptr;
    for (int tries = 0; tries < 200 && !window; ++tries) {
        window = FindWindowW(nullptr, argv[1]);
        if (!window)
            Sleep(50);
    }
    if (!window) {
        std::fputs("no such window\n", stderr);
        return 1;
    }
    // The focus of the thread that owns the window, not ours.
    GUITHREADINFO gui {};
    gui.cbSize = sizeof gui;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui);
    Search search {window, gui.hwndFocus, {}};
    EnumChildWindows(window, describe, reinterpret_cast<LPARAM>(&search));
    RECT client;
    GetClientRect(window, &client);
    search.out += "client " + std::to_string(client.right) + "x" + std::to_string(client.bottom) + "\n";
    std::fwrite(search.out.data(), 1, search.out.size(), stdout);
    return 0;
}
