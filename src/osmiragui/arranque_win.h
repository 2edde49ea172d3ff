#pragma once

// Windows only: the starts through the console that still wait for its word.
// The window's message loop waits on them beside its messages, so that the
// window goes on painting and taking clicks meanwhile.

#include "console.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The error box for a start that failed, naming the program and the reason;
// nothing for one that worked.
void mostrarFallo(HWND owner, const launch::StartResult &started);

class Arranques
{
public:
    // Told how a start went, once that is known, with the window it was
    // made for.
    using Concluido = std::function<void(HWND owner, const launch::StartResult &started)>;

    // The launcher's: a start that fails is told in the error box.
    Arranques();
    explicit Arranques(Concluido concluido);

    // Starts `command` in a console of its own through the console program
    // `console`, for `owner`. A start that fails at once is told before this
    // returns.
    void arrancar(HWND owner, const std::string &console, const launch::Command &command);

    // Whether a start still waits for the console's word.
    bool enCurso() const { return !enCurso_.empty(); }

    // Waits until a message comes for this thread, a console answers, or a
    // start's time is up; then takes in what the starts have, gives up on
    // those whose time is up, and tells those that ended. The messages are
    // left in the queue.
    void esperar();

private:
    struct EnCurso {
        HWND owner;
        std::unique_ptr<launch::ConsoleStart> start;
    };
    Concluido concluido_;
    std::vector<EnCurso> enCurso_;
};
