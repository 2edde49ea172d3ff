#pragma once

#include "textoterminal.h"

#include <QMainWindow>
#include <QTimer>

class QPlainTextEdit;
class QSocketNotifier;

namespace launch {
class TerminalRun;
struct Command;
struct Ending;
}

// The calculator's own window: what it writes to its terminal, live, and how
// it ended, until the user closes the window. Closing it while the calculator
// still runs asks first, and then hangs up on it, as a terminal window does.
// A main window, so that screen readers meet a frame named by its title.
class TConsola : public QMainWindow
{
    Q_OBJECT

public:
    // Shows `run`, already started, under `title`.
    TConsola(launch::TerminalRun &run, const QString &title, QWidget *parent = nullptr);
    ~TConsola() override;

    QPlainTextEdit *const Salida;

    // The size the window opens at, in characters.
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;
    // Lines kept for scrolling back.
    static constexpr int kScrollback = 10000;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void readOutput();
    void programEnded();
    void showOutput();
    void showEnding(const launch::Ending &ending);
    void stopWatching();

    launch::TerminalRun &m_run;
    QString m_title;
    TextoTerminal m_texto;
    QSocketNotifier *m_output;
    QSocketNotifier *m_end;
    QTimer m_refresh;
};

// The line that tells how the program ended.
QString describirFin(const launch::Ending &ending);

// The window's title for `command`: the program as started, so that the
// windows of several runs can be told apart. A run without arguments reads and
// writes its default files in its working directory, `defaultDirectory` unless
// `command` names one, so that is what the title shows for it.
QString tituloDeEjecucion(const launch::Command &command, const std::string &defaultDirectory);
