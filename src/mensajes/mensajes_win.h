#pragma once

// Windows only: the window's message boxes, the system's own (MessageBoxW),
// modal and owned by the window, with the class library's English titles
// around the program's Spanish texts, as mensajes.h gives them on Linux.

#include <windows.h>

#include <string>

namespace mensajes {

// The input file cannot be opened. One button: "OK", since the system's box
// has no set of "Cancel" alone; Enter and Esc answer it.
void errorAlAbrirEntrada(HWND owner);

// Whether to run the calculator with its own default files. True only for
// "OK"; "Cancel", Esc and closing the box all mean no.
bool confirmarArchivosPredeterminados(HWND owner);

// The calculator could not be started: names it and gives the system's reason.
void errorAlIniciar(HWND owner, const std::wstring &program, const std::wstring &reason);

} // namespace mensajes
