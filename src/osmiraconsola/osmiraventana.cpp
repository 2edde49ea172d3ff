// The window of a run that the console started: it takes the run over and
// shows it until the user closes it.

#include "consola.h"
#include "launch.h"
#include "traducciones.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char *argv[])
{
    const auto request = launch::parseConsoleArguments(argc, argv);
    if (!request || !request->terminal) {
        std::fputs("osmiraventana: started by osmiraconsola only\n", stderr);
        return 2;
    }
    launch::TerminalRun run(*request->terminal);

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
