// Windows only: the main program. It creates Form1 and runs the message loop,
// which also waits on the starts through the console that are on their way.
#include "osmiragui_win.h"

#include <objbase.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    // The picture's decoder and the file dialogs are COM's, on this one thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    int status = 0;
    {
        TForm1 Form1(instance);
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
        CoUninitialize();
    return status;
}
