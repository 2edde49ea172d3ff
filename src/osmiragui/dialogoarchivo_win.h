#pragma once

// Windows only: the window's open and save dialogs, the system's own
// (GetOpenFileNameW, GetSaveFileNameW), set up afresh on every run from what we
// keep between runs, so that a cancelled run leaves nothing behind.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

class DialogoArchivo
{
public:
    enum class Kind { Open, Save };

    // `filter` holds description|pattern pairs, e.g. "texto (*.txt)|*.txt",
    // as the Linux window's; `filterIndex` counts from 1.
    DialogoArchivo(Kind kind, std::wstring_view filter, int filterIndex);

    // Runs the dialog modally over `owner`. On confirmation returns the full
    // path and remembers it, with the filter then selected, for the next run;
    // on cancel (or a dialog the system could not show) returns nothing and
    // remembers nothing.
    std::optional<std::wstring> Execute(HWND owner);

    int filterIndex() const { return filterIndex_; }
    const std::wstring &fileName() const { return fileName_; }

private:
    const Kind kind_;
    std::wstring filter_;  // the system's form: NUL between the parts, two at the end
    int filterIndex_;
    std::wstring fileName_;
};
