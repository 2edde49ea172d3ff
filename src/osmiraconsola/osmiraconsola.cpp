// The calculator's own window: starts the program named on its command line on
// a terminal of its own, tells whoever started it (the launcher) whether that
// worked, and only then builds its window, so that the program is not kept
// waiting for it.

#include "consola.h"
#include "launch.h"
#include "terminal.h"
#include "traducciones.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

#include <cstdio>

int main(int argc, char *argv[])
{
    const auto request = launch::parseConsoleArguments(argc, argv);
    if (!request) {
        std::fputs("usage: osmiraconsola [--cwd DIRECTORY] -- PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }

    launch::TerminalRun run;
    const auto started = run.start(request->command, TConsola::kColumns, TConsola::kRows);
    launch::reportStart(*request, started);
    if (!started) {
        // Whoever started us shows it; started by hand, nobody else would.
        if (request->statusDescriptor < 0)
            std::fprintf(stderr, "%s: %s\n", started.program.c_str(), started.reason.c_str());
        return 1;
    }

    // The program's own arguments are not for Qt: a path such as "-display"
    // must not be taken as one of its options.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setOrganizationName(QStringLiteral("QUERNA"));
    QApplication::setApplicationVersion(QStringLiteral("1.5.0.0"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icono.png")));
    // A run's window belongs to the program the menu entry starts.
    QApplication::setDesktopFileName(QStringLiteral(OSMIRA_DESKTOP_ID));
    cargarTraducciones(application);

    TConsola consola(run, tituloDeEjecucion(request->command, launch::currentDirectory()));
    consola.show();
    consola.raise();
    consola.activateWindow();
    return application.exec();
}
