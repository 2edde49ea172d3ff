#include "launch.h"
#include "osmiragui.h"
#include "traducciones.h"

#include <QApplication>
#include <QFileInfo>

namespace {

// Named after the executable, as the task bar has always shown it: its file
// name up to the first dot, everything after the first letter in lower case.
QString nameFromExecutable(const QString &path)
{
    const QString base = QFileInfo(path).fileName().section(u'.', 0, 0);
    return base.left(1) + base.mid(1).toLower();
}

} // namespace

int main(int argc, char *argv[])
{
    launch::openStandardStreams();
    QApplication application(argc, argv);
    QApplication::setApplicationName(nameFromExecutable(QApplication::applicationFilePath()));
    QApplication::setOrganizationName(QStringLiteral("QUERNA"));
    QApplication::setApplicationVersion(QStringLiteral(OSMIRA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(OSMIRA_DESKTOP_ID)); // task bars, Wayland's app id
    cargarTraducciones(application);

    TForm1 Form1;
    Form1.show();
    return application.exec();
}
