#pragma once

#include <QPushButton>

// A push button that Enter presses as well as Space, as the buttons of a
// desktop window do when they have the focus. It never becomes a default
// button: Enter pressed anywhere else still reaches no button.
class Boton : public QPushButton
{
    Q_OBJECT

public:
    explicit Boton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
