#pragma once

// Windows only: the starts through the console that still wait for its word.
// The window's message loop waits on them beside its messages, so that the
// window goes on painting and taking clicks meanwhile.

#include "console.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class Arranques
{
public:
    // Starts `command` in a console of its own through the console program
    // `console`. A start that fails, now or when the console answers, is told
    // in the error box, owned by `owner`.
    void arrancar(HWND owner, const std::string &console, const launch::Command &command);

    // What the loop waits on besides its messages, and for how long at most
    // (INFINITE when nothing is on its way).
    std::vector<HANDLE> handles() const;
    DWORD espera() const;

    // Takes in whatever arrived, gives up on the starts whose time is up, and
    // tells those that failed.
    void avanzar();

private:
    struct EnCurso {
        HWND owner;
        std::unique_ptr<launch::ConsoleStart> start;
    };
    std::vector<EnCurso> enCurso_;
};
