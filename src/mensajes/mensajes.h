#pragma once

// The window's message boxes: modal, owned by the window, with the class
// library's English titles and buttons around the program's Spanish texts.

class QString;
class QWidget;

namespace mensajes {

// The input file cannot be opened. One button, "Cancel", answering Enter and Esc.
void errorAlAbrirEntrada(QWidget *owner);

// Whether to run the calculator with its own default files. True only for
// "OK"; "Cancel", Esc and closing the box all mean no.
bool confirmarArchivosPredeterminados(QWidget *owner);

// The calculator could not be started: names it and gives the system's reason.
void errorAlIniciar(QWidget *owner, const QString &program, const QString &reason);

// The calculator's window is being closed while the calculator still runs:
// whether to end it. True only for "Yes"; "No", the default, Enter, Esc and
// closing the box all keep it.
bool confirmarTerminar(QWidget *owner);

} // namespace mensajes
