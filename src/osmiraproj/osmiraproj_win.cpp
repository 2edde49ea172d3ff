// Windows only: the main program. It creates Form1 and runs the message loop,
// which also waits on the starts through the console that are on their way.
#include "osmiragui_win.h"

#include "mensajes_win.h"
#include "process_win.h"
#include "wide_win.h"

#include <ole2.h>

#include <string>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    // The picture's decoder and the file dialogs are COM's, and the boxes
    // take drops through OLE, on this one thread.
    const HRESULT com = OleInitialize(nullptr);

    int status = 0;
    {
        TForm1 Form1(instance);
        if (!Form1.Handle()) {
            // Nothing to show the user but this: said, and the exit status
            // tells whoever started us.
            std::wstring program(32768, L'\0');
            program.resize(GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
            mensajes::errorAlIniciar(nullptr, program,
                                     L"no se pudo crear la ventana: "
                                         + osmira::widen(launch::detail::systemReason(Form1.errorAlCrear())));
            status = 1;
        }
        Arranques &arranques = Form1.arranques();
        for (bool running = Form1.Handle() != nullptr; running;) {
            arranques.esperar();
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    status = static_cast<int>(message.wParam);
                    running = false;
                    break;
                }
                if (!Form1.preTranslate(message)) {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
        }
        // A start still on its way is left to go on: the calculator is a
        // process of its own and outlives us.
    }
    if (SUCCEEDED(com))
        OleUninitialize();
    return status;
}
