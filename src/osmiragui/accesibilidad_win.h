#pragma once

// Windows only: what screen readers hear of the window and its controls. The
// system names a control after its text, and an edit box after the label
// before it, which ours have not: each window here answers a reader's
// WM_GETOBJECT with the system's own accessible object, but with the name
// and description of the stored form, as the Linux window has them.

#include <windows.h>

// Gives `window` that name and description for as long as it lives. The
// texts must outlive it (the stored form's do). `window` must belong to this
// thread.
void nombrarParaLectores(HWND window, const wchar_t *nombre, const wchar_t *descripcion);

// For a window of ours that answers WM_GETOBJECT itself (the form): the
// answer for `lParam` (OBJID_CLIENT), or 0 to leave it to DefWindowProc.
LRESULT respuestaParaLectores(HWND window, WPARAM wParam, LPARAM lParam, const wchar_t *nombre,
                              const wchar_t *descripcion);
