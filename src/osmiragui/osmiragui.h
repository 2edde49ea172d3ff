#pragma once

#include "ui_osmiragui.h"

#include <QWidget>

class DialogoArchivo;

// The launcher's one window. Its layout, texts, fonts, colours, pictures, tab
// order and the buttons' bindings to the handlers below are stored in
// osmiragui.ui; the handlers are all the code it has.
//
// A plain top-level widget rather than a dialog: a dialog would close on Esc
// and let Enter press a button, and this window does neither.
class TForm1 : public QWidget, public Ui::TForm1
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Fondo, ArchivoEntrada, ArchivoSalida, SeleccionarEntrada,
    // SeleccionarSalida, BotonEjecutar and SalirBoton come from the stored form.
    DialogoArchivo *const DialogoEntrada;
    DialogoArchivo *const DialogoSalida;

private slots:
    void SeleccionarEntradaClick();
    void SeleccionarSalidaClick();
    void SalirBotonClick();
    void BotonEjecutarClick();
};
