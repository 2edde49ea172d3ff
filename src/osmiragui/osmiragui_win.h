#pragma once

// Windows only: the launcher's one window, TForm1, as a window of ours with
// the system's EDIT and BUTTON controls on it. Its layout, texts, fonts,
// colours, tab order and the buttons' bindings to the handlers below come from
// osmiragui.ui, the Linux window's stored form, through the table that
// formulario_win.py generates from it at build time.
//
// A plain window rather than a dialog box: a dialog would close on Esc and let
// Enter press its default button, and this window does neither. The dialog
// manager still moves the focus (IsDialogMessage in the message loop).

#include "arranque_win.h"
#include "dialogoarchivo_win.h"

#include <windows.h>

#include <memory>
#include <vector>

class TForm1;

enum class Clase { Imagen, Caja, Boton };

// Sizes at 96 pixels per inch; the window scales them to its screen's.
struct Geometria {
    int x, y, ancho, alto;
};

// A character height in pixels (negative, as Win32 and the form give it).
struct Fuente {
    const wchar_t *familia;  // none: the form's
    int altura;
    bool negrita;
};

struct Control {
    Clase clase;
    const wchar_t *nombre;
    Geometria geometria;
    const wchar_t *texto;
    Fuente fuente;
    long color;                  // a COLORREF for the caption, or -1 for the system's
    const wchar_t *imagen;       // a picture's resource name
    int ordenTab;                // -1: not a tab stop
    const wchar_t *nombreAccesible;     // what a screen reader names it
    const wchar_t *descripcionAccesible;
    void (TForm1::*alPulsar)();  // the handler bound to a click
    HWND TForm1::*ventana;       // the member that holds the control
};

struct Formulario {
    const wchar_t *nombre;
    const wchar_t *titulo;
    const wchar_t *descripcionAccesible;
    Geometria geometria;  // the frame's place on the screen, the client area's size
    Fuente fuente;
    const wchar_t *icono;
    std::vector<Control> controles;  // in stacking order, Fondo first
};

class TForm1
{
public:
    // The stored form, generated from osmiragui.ui.
    static const Formulario formulario;

    // Creates the window and its controls, shown, with the focus on the input
    // box and its text selected. The window destroys itself when closed.
    explicit TForm1(HINSTANCE instance);
    ~TForm1();
    TForm1(const TForm1 &) = delete;
    TForm1 &operator=(const TForm1 &) = delete;

    HWND Handle() const { return handle_; }
    // Why there is no window (Handle() is null): the system's error code.
    DWORD errorAlCrear() const { return error_; }

    // For the message loop: the dialog manager's keys (Tab, Enter, Esc).
    bool preTranslate(MSG &message);
    // The starts through the console still waiting for its word.
    Arranques &arranques() { return arranques_; }

    // The controls, bound by name to the stored form's.
    HWND ArchivoEntrada = nullptr;
    HWND ArchivoSalida = nullptr;
    HWND SeleccionarEntrada = nullptr;
    HWND SeleccionarSalida = nullptr;
    HWND BotonEjecutar = nullptr;
    HWND SalirBoton = nullptr;
    DialogoArchivo DialogoEntrada;
    DialogoArchivo DialogoSalida;

    void SeleccionarEntradaClick();
    void SeleccionarSalidaClick();
    void SalirBotonClick();
    void BotonEjecutarClick();

private:
    static LRESULT CALLBACK procedimiento(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT mensaje(UINT message, WPARAM wParam, LPARAM lParam);
    bool crearControles();
    void escalar(UINT dpi);
    void pintar();
    void dibujarBoton(const DRAWITEMSTRUCT &item);
    void pulsado(int id);

    struct Recursos;  // fonts and the scaled background, per screen density
    HWND handle_ = nullptr;
    HWND foco_ = nullptr;  // the control that had the focus when we were deactivated
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    DWORD error_ = 0;
    std::unique_ptr<Recursos> recursos_;
    Arranques arranques_;
};
