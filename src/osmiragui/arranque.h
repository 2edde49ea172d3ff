#pragma once

#include <functional>
#include <string>

class QObject;
class QWidget;

namespace launch {
struct Command;
struct StartResult;
}

// Starts `command` in a run's window through the console program `console`,
// and returns without waiting for the console's word: the window that clicked
// stays usable meanwhile. `concluido` is called with how the start went once
// that is known: when the console answers, or gives up after its time, from
// the event loop; before this returns when the console could not be started
// at all. A start still on its way when `parent` goes is left to go on.
void arrancarEnConsola(QObject *parent, const std::string &console, const launch::Command &command,
                       std::function<void(const launch::StartResult &)> concluido);

// The launcher's start: one that fails is told in the error box, owned by
// `owner`.
void arrancarEnConsola(QWidget *owner, const std::string &console, const launch::Command &command);

// The error box for a start that failed: the program and the reason.
void mostrarFallo(QWidget *owner, const launch::StartResult &started);
