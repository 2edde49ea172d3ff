// The yardstick for the launcher's start: the least a Qt Widgets program does
// to put a window of the launcher's size on screen.

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(401, 401);
    window.show();
    return application.exec();
}
