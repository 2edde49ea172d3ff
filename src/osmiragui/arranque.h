#pragma once

#include <string>

class QWidget;

namespace launch {
struct Command;
}

// Starts `command` in a run's window through the console program `console`,
// and returns without waiting for the console's word: the window that clicked
// stays usable meanwhile. A start that fails, now or when the console
// answers, is told in the error box, owned by `owner`.
void arrancarEnConsola(QWidget *owner, const std::string &console, const launch::Command &command);
