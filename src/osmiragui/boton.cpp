#include "boton.h"

#include <QKeyEvent>

Boton::Boton(QWidget *parent) : QPushButton(parent)
{
}

void Boton::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // One press, one click, as with Space: holding the key down must not
    // start a calculator per repeat.
    if (enter) {
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
