// Windows only: the message boxes over MessageBoxW. The texts are those of
// mensajes.cpp, word for word.
#include "mensajes_win.h"

namespace mensajes {

void errorAlAbrirEntrada(HWND owner)
{
    MessageBoxW(owner, L"ERROR: tratando de abrir el archivo de entrada indicado.", L"Error",
                MB_OK | MB_ICONERROR);
}

bool confirmarArchivosPredeterminados(HWND owner)
{
    return MessageBoxW(owner,
                       L"Desea ejecutar el programa con el archivo de entrada predeterminado "
                       L"[egeo_loc.txt], y con el archivo de salida [egeo_loc_ang.txt]?",
                       L"Warning", MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON1)
        == IDOK;
}

void errorAlIniciar(HWND owner, const std::wstring &program, const std::wstring &reason)
{
    MessageBoxW(owner, (program + L": " + reason).c_str(), L"Error", MB_OK | MB_ICONERROR);
}

} // namespace mensajes
