// Windows only: what a top-level window of another program shows, for the
// window tests under Wine, where a message box's text cannot be read from the
// X side, nor which control has the focus. Finds the window by its title
// (waiting for it a while) and writes one line per window inside it, in
// stacking order (the dialog manager's tab order), children after their parent:
//
//   <class>|<x>,<y>,<width>,<height>|<text>|<tab stop 0/1>|<"focus" or nothing>
//
// with the place in the parent's client area; then "client <width>x<height>",
// and for a window owned by another, "owner <the owner's title>". UTF-8 on
// stdout. (Fonts and icons are handles of the other process: not readable
// from here.)
//
// With --accessible, what a screen reader hears instead, asked through
// oleacc as one asks: "<class>|<name>|<description>|<role>", the window
// first, then each window inside it; "<class>|unanswered <HRESULT>" where
// no accessible object came.
//
// Usage: windowtext.exe [--accessible] TITLE
#include "wide_win.h"

#include <cstdio>
#include <string>
#include <windows.h>
#include <oleacc.h>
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

std::string accessible(HWND window)
{
    wchar_t className[64] {};
    GetClassNameW(window, className, 64);
    std::string line = osmira::narrow(className) + "|";
    IAccessible *object = nullptr;
    const HRESULT got = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                   reinterpret_cast<void **>(&object));
    if (FAILED(got) || !object) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(got));
        return line + "unanswered " + code + "\n";
    }
    VARIANT self {};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    const auto text = [&](HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR *)) {
        BSTR value = nullptr;
        const HRESULT result = (object->*get)(self, &value);
        std::string out = SUCCEEDED(result) && value ? osmira::narrow(value) : "";
        SysFreeString(value);
        return out;
    };
    line += text(&IAccessible::get_accName) + "|";
    line += text(&IAccessible::get_accDescription) + "|";
    VARIANT role {};
    line += SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4 ? std::to_string(role.lVal) : "";
    VariantClear(&role);
    object->Release();
    return line + "\n";
}

BOOL CALLBACK describeAccessible(HWND child, LPARAM data)
{
    *reinterpret_cast<std::string *>(data) += accessible(child);
    return TRUE;
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const bool accessibleMode = argv && argc == 3 && std::wstring(argv[1]) == L"--accessible";
    if (!argv || (argc != 2 && !accessibleMode)) {
        std::fputs("usage: windowtext.exe [--accessible] TITLE\n", stderr);
        return 2;
    }
    const wchar_t *title = argv[argc - 1];
    HWND window = nullptr;
    for (int tries = 0; tries < 200 && !window; ++tries) {
        window = FindWindowW(nullptr, title);
        if (!window)
            Sleep(50);
    }
    if (!window) {
        std::fputs("no such window\n", stderr);
        return 1;
    }
    if (accessibleMode) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        std::string out = accessible(window);
        EnumChildWindows(window, describeAccessible, reinterpret_cast<LPARAM>(&out));
        std::fwrite(out.data(), 1, out.size(), stdout);
        CoUninitialize();
        return 0;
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
    if (const HWND owner = GetWindow(window, GW_OWNER))
        search.out += "owner " + osmira::narrow(textOf(owner)) + "\n";
    std::fwrite(search.out.data(), 1, search.out.size(), stdout);
    return 0;
}
