#include "accesibilidad.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

QAccessibleInterface *interfaz(const QString &clase, QObject *objeto)
{
    if (!objeto || !objeto->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(objeto);
    // The window is a frame, named by its caption (Qt names a window after
    // its title when it has no accessible name of its own).
    if (clase == u"TForm1")
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (clase == u"Imagen")
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    return nullptr;
}

} // namespace

void instalarAccesibilidad()
{
    static const bool instalada = [] {
        QAccessible::installFactory(interfaz);
        return true;
    }();
    Q_UNUSED(instalada);
}
