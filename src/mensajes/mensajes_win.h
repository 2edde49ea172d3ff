#pragma once

// Windows only: the window's message boxes, modal and owned by the window,
// with the class library's English titles and buttons around the program's
// Spanish texts, as mensajes.h gives them on Linux. They are task dialogs
// with buttons of our own: the system's MessageBoxW names its buttons in the
// system's language ("Aceptar" on a Spanish Windows), and has no set of
// "Cancel" alone.

#include <windows.h>

#include <string>

namespace mensajes {

// The input file cannot be opened. One button, "Cancel", focused: Enter and
// Esc answer it.
void errorAlAbrirEntrada(HWND owner);

// Whether to run the calculator with its own default files. "OK" is the
// default (Enter), "Cancel" answers Esc. True only for "OK"; "Cancel", Esc
// and closing the box all mean no.
bool confirmarArchivosPredeterminados(HWND owner);

// The calculator could not be started: names it and gives the system's reason.
// One button, "OK", as on Linux.
void errorAlIniciar(HWND owner, const std::wstring &program, const std::wstring &reason);

} // namespace mensajes
