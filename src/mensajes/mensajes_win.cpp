// Windows only: the message boxes as task dialogs. The texts are those of
// mensajes.cpp, word for word.
#include "mensajes_win.h"

#include <commctrl.h>

#include <vector>

namespace mensajes {
namespace {

// Centred on the screen the owner is on, as the class library centres its
// boxes (a task dialog would place itself as it sees fit).
HRESULT CALLBACK centrar(HWND box, UINT notification, WPARAM, LPARAM, LONG_PTR)
{
    if (notification == TDN_CREATED) {
        MONITORINFO monitor {};
        monitor.cbSize = sizeof monitor;
        RECT frame;
        if (GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTOPRIMARY), &monitor) && GetWindowRect(box, &frame)) {
            const RECT &area = monitor.rcWork;
            const int width = frame.right - frame.left, height = frame.bottom - frame.top;
            SetWindowPos(box, nullptr, area.left + (area.right - area.left - width) / 2,
                         area.top + (area.bottom - area.top - height) / 2, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return S_OK;
}

struct Boton {
    int id;
    const wchar_t *texto;
};

// A box with the type's system icon, titled by its type, centred on the
// screen and modal to `owner`; the id of the button that closed it. Esc and
// the close box answer IDCANCEL, which every box here has.
int mostrar(HWND owner, const wchar_t *titulo, PCWSTR icono, const std::wstring &texto,
            std::vector<Boton> botones, int porDefecto)
{
    std::vector<TASKDIALOG_BUTTON> buttons;
    for (const Boton &boton : botones)
        buttons.push_back({boton.id, boton.texto});
    TASKDIALOGCONFIG config {};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = titulo;
    config.pszMainIcon = icono;
    config.pszContent = texto.c_str();
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.data();
    config.nDefaultButton = porDefecto;
    config.pfCallback = centrar;
    int pressed = IDCANCEL;
    if (SUCCEEDED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr)))
        return pressed;
    // Without the common controls' task dialog (out of memory, say) the
    // question is still asked, in the system's own box.
    const UINT type = (icono == TD_WARNING_ICON ? MB_ICONWARNING : MB_ICONERROR)
        | (botones.size() > 1 ? MB_OKCANCEL : MB_OK);
    return MessageBoxW(owner, texto.c_str(), titulo, type) == IDOK && botones.size() > 1 ? IDOK : IDCANCEL;
}

} // namespace

void errorAlAbrirEntrada(HWND owner)
{
    mostrar(owner, L"Error", TD_ERROR_ICON, L"ERROR: tratando de abrir el archivo de entrada indicado.",
            {{IDCANCEL, L"Cancel"}}, IDCANCEL);
}

bool confirmarArchivosPredeterminados(HWND owner)
{
    return mostrar(owner, L"Warning", TD_WARNING_ICON,
                   L"Desea ejecutar el programa con el archivo de entrada predeterminado "
                   L"[egeo_loc.txt], y con el archivo de salida [egeo_loc_ang.txt]?",
                   {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}}, IDOK)
        == IDOK;
}

void errorAlIniciar(HWND owner, const std::wstring &program, const std::wstring &reason)
{
    mostrar(owner, L"Error", TD_ERROR_ICON, program + L": " + reason, {{IDOK, L"OK"}}, IDOK);
}

} // namespace mensajes
