// Windows only: the starts on their way, advanced from the message loop.
#include "arranque_win.h"

#include "mensajes_win.h"
#include "wide_win.h"

#include <algorithm>

void mostrarFallo(HWND owner, const launch::StartResult &started)
{
    if (!started)
        mensajes::errorAlIniciar(owner, osmira::widen(started.program), osmira::widen(started.reason));
}

namespace {

bool signalled(const std::vector<void *> &handles)
{
    return std::any_of(handles.begin(), handles.end(),
                       [](void *handle) { return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; });
}

} // namespace

Arranques::Arranques() : Arranques(mostrarFallo) {}

Arranques::Arranques(Concluido concluido) : concluido_(std::move(concluido)) {}

void Arranques::arrancar(HWND owner, const std::string &console, const launch::Command &command)
{
    auto start = std::make_unique<launch::ConsoleStart>(console, command);
    if (const auto &result = start->result()) {
        concluido_(owner, *result);
        return;
    }
    enCurso_.push_back({owner, std::move(start)});
}

void Arranques::esperar()
{
    // One slot of the wait is the message queue's; a start beyond what fits
    // is still seen to when its time is up.
    std::vector<HANDLE> handles;
    DWORD shortest = INFINITE;
    for (const EnCurso &arranque : enCurso_) {
        for (void *handle : arranque.start->waitHandles())
            if (handles.size() < MAXIMUM_WAIT_OBJECTS - 1)
                handles.push_back(handle);
        shortest = std::min(shortest, static_cast<DWORD>(arranque.start->timeLeft().count()));
    }
    MsgWaitForMultipleObjectsEx(static_cast<DWORD>(handles.size()), handles.data(), shortest, QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);

    // A start is given up only if nothing has arrived from it: the time may
    // have run out while a modal box held up the loop, after the console had
    // already answered.
    for (EnCurso &arranque : enCurso_) {
        launch::ConsoleStart &start = *arranque.start;
        if (!start.result() && signalled(start.waitHandles()))
            start.advance();
        if (!start.result() && start.timeLeft().count() == 0)
            start.giveUp();
    }
    // Told once out of the list: the error box runs a message loop of its own.
    std::vector<EnCurso> terminados;
    for (auto it = enCurso_.begin(); it != enCurso_.end();) {
        if (it->start->result()) {
            terminados.push_back(std::move(*it));
            it = enCurso_.erase(it);
        } else {
            ++it;
        }
    }
    for (const EnCurso &arranque : terminados)
        concluido_(arranque.owner, *arranque.start->result());
}
