#pragma once

#include "screen.h"

#include <QMainWindow>
#include <QTimer>

#include <string>

class QSocketNotifier;
class VistaTerminal;

namespace launch {
class TerminalRun;
struct Command;
struct Ending;
}

// The window of a run: a terminal that shows what the calculator writes,
// live, takes what the user types, and says how the run ended, until the user
// closes it. Closing it while the calculator still runs asks first, and then
// hangs up on it, as a terminal window does. A main window, so that screen
// readers meet a frame named by its title.
class TVentana : public QMainWindow
{
    Q_OBJECT

    // First, since the view draws it from its construction on.
    terminalscreen::Screen m_screen;

public:
    // Shows `run`, already started, under `title`.
    TVentana(launch::TerminalRun &run, const QString &title, QWidget *parent = nullptr);
    ~TVentana() override;

    VistaTerminal *const Salida;

    // Lines kept for scrolling back.
    static constexpr int kScrollback = 10000;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void readOutput();
    void programEnded();
    void showEnding(const launch::Ending &ending);
    void sendInput(std::string_view bytes);
    void writePendingInput();

    launch::TerminalRun &m_run;
    QString m_title;
    QSocketNotifier *m_output;
    QSocketNotifier *m_terminalWritable;
    QSocketNotifier *m_end;
    QTimer m_refresh;
    QTimer m_kill;
    std::string m_pendingInput;
    bool m_hungUp = false;
};

// The window's title for `command`: the program as started, so that the
// windows of several runs can be told apart. A run without arguments reads and
// writes its default files in its working directory, `defaultDirectory` unless
// `command` names one, so that is what the title shows for it.
QString tituloDeEjecucion(const launch::Command &command, const std::string &defaultDirectory);
