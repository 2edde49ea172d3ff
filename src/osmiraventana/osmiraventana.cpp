// The window of a run that the console started: it takes the run over, tells
// the launcher once it is on screen, and shows the run until the user closes
// it.

#include "launch.h"
#include "traducciones.h"
#include "ventana.h"

#include <QApplication>
#include <QIcon>
#include <QWindow>

#include <cstdio>

namespace {

// Calls `shown` once, when `window` is first on screen.
class WhenExposed : public QObject
{
public:
    WhenExposed(QWindow *window, std::function<void()> shown)
        : QObject(window), m_shown(std::move(shown))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed() && m_shown) {
            std::exchange(m_shown, nullptr)();
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_shown;
};

} // namespace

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
    QApplication::setApplicationVersion(QStringLiteral(OSMIRA_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icono.png")));
    // A run's window belongs to the program the menu entry starts.
    QApplication::setDesktopFileName(QStringLiteral(OSMIRA_DESKTOP_ID));
    cargarTraducciones(application);

    TVentana ventana(run, tituloDeEjecucion(request->command, launch::currentDirectory()));
    ventana.show();
    new WhenExposed(ventana.windowHandle(), [&] { launch::reportStart(*request, {}); });
    ventana.raise();
    ventana.activateWindow();
    return application.exec();
}
