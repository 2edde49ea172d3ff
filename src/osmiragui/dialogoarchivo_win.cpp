// Windows only: the file dialogs over the common dialog library.
#include "dialogoarchivo_win.h"

#include <commdlg.h>

#include <algorithm>

DialogoArchivo::DialogoArchivo(Kind kind, std::wstring_view filter, int filterIndex)
    : kind_(kind), filter_(filter), filterIndex_(filterIndex)
{
    std::replace(filter_.begin(), filter_.end(), L'|', L'\0');
    filter_.append(2, L'\0');
}

std::optional<std::wstring> DialogoArchivo::Execute(HWND owner)
{
    // MAX_PATH: the dialogs give at most 259 characters, and a longer
    // choice fails to fit and counts as cancelled.
    std::wstring name(MAX_PATH, L'\0');
    std::copy_n(fileName_.begin(), std::min<std::size_t>(fileName_.size(), MAX_PATH - 1), name.begin());

    OPENFILENAMEW dialog {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter_.c_str();
    dialog.nFilterIndex = static_cast<DWORD>(filterIndex_);
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = MAX_PATH;
    // Nothing is checked: a file that does not exist is for "Ejecutar" to
    // report, and an existing one is overwritten by the calculator without a
    // question, as the user chose it.
    dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING;

    const BOOL confirmed = kind_ == Kind::Open ? GetOpenFileNameW(&dialog) : GetSaveFileNameW(&dialog);
    if (!confirmed)
        return std::nullopt;
    fileName_ = name.c_str();
    filterIndex_ = static_cast<int>(dialog.nFilterIndex);
    return fileName_;
}
