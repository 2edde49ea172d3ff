#pragma once

#include <functional>

class QWidget;

// Calls `act` on the next modal window, from inside its own event loop, so
// that a test can look at a real dialog or message box and answer it. Gives up
// after a while, so that a missing window fails the test instead of hanging it.
void onNextModal(std::function<void(QWidget *)> act);
