// Windows only: TForm1 over the Win32 API, built from the stored form's table.
#include "osmiragui_win.h"

#include "accesibilidad_win.h"
#include "cajaarchivo_win.h"
#include "imagen_win.h"
#include "launch.h"
#include "mensajes_win.h"
#include "wide_win.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

namespace {

// Both file dialogs offer the same filters and open on the last one, as on Linux.
constexpr std::wstring_view kFiltro = L"todos (*.*)|*.*|binario (*.bin)|*.bin|texto (*.txt)|*.txt";
constexpr int kIndiceFiltro = 3;

// The controls' ids: the place in the table after this. Clear of IDOK and
// IDCANCEL, which the dialog manager sends for Enter and Esc.
constexpr int kPrimerId = 100;

// On screens of a higher density the picture's twin drawn at twice the size
// is scaled down instead of the stored one up: FONDO2X beside FONDO.
constexpr UINT kDensidadDoble = 2 * USER_DEFAULT_SCREEN_DPI;

int escala(int valor, UINT dpi)
{
    return MulDiv(valor, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

std::wstring textoDe(HWND control)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Whether the mouse is over an owner-drawn button, which draws itself hot
// then, as the themed buttons do: the property is set while it is.
constexpr const wchar_t *kRatonEncima = L"OsmiraRatonEncima";

LRESULT CALLBACK seguirRaton(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    switch (message) {
    case WM_MOUSEMOVE:
        if (!GetPropW(button, kRatonEncima)) {
            SetPropW(button, kRatonEncima, button);
            TRACKMOUSEEVENT track {sizeof track, TME_LEAVE, button, 0};
            TrackMouseEvent(&track);
            InvalidateRect(button, nullptr, FALSE);
        }
        break;
    case WM_MOUSELEAVE:
        RemovePropW(button, kRatonEncima);
        InvalidateRect(button, nullptr, FALSE);
        break;
    case WM_NCDESTROY:
        RemovePropW(button, kRatonEncima);
        RemoveWindowSubclass(button, seguirRaton, 0);
        break;
    }
    return DefSubclassProc(button, message, wParam, lParam);
}

const Control *fondo()
{
    for (const Control &control : TForm1::formulario.controles)
        if (control.clase == Clase::Imagen)
            return &control;
    return nullptr;
}

// The window's own size for a client area of the form's, at `dpi`: a single
// fixed border, a title with the system menu and minimise only.
constexpr DWORD kEstilo = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

SIZE tamanoVentana(UINT dpi)
{
    const Geometria &form = TForm1::formulario.geometria;
    RECT rect {0, 0, escala(form.ancho, dpi), escala(form.alto, dpi)};
    AdjustWindowRectExForDpi(&rect, kEstilo, FALSE, 0, dpi);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace

struct TForm1::Recursos {
    std::vector<HFONT> fuentes;  // one per control of the table, nullptr where none
    HBITMAP fondo = nullptr;

    ~Recursos()
    {
        for (HFONT font : fuentes)
            if (font)
                DeleteObject(font);
        if (fondo)
            DeleteObject(fondo);
    }
};

TForm1::TForm1(HINSTANCE instance)
    : DialogoEntrada(DialogoArchivo::Kind::Open, kFiltro, kIndiceFiltro),
      DialogoSalida(DialogoArchivo::Kind::Save, kFiltro, kIndiceFiltro)
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedimiento;
    windowClass.hInstance = instance;
    windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, formulario.icono, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, formulario.icono, IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = formulario.nombre;
    if (!RegisterClassExW(&windowClass)) {
        error_ = GetLastError();
        return;
    }

    // Where the form was designed to open, whatever the screen: the frame's
    // top-left corner, as the form stored it. Its size follows once the
    // window knows its screen's density.
    const Geometria &form = formulario.geometria;
    SetLastError(0);
    if (!CreateWindowExW(0, formulario.nombre, formulario.titulo, kEstilo, form.x, form.y, form.ancho, form.alto,
                         nullptr, nullptr, instance, this)) {
        // A window that refused its creation (WM_CREATE) sets no error.
        error_ = GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
        handle_ = nullptr;
        return;
    }
    const SIZE size = tamanoVentana(dpi_);
    SetWindowPos(handle_, nullptr, form.x, form.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(handle_, SW_SHOWNORMAL);
    UpdateWindow(handle_);
    // The first box has the focus, its text selected, so that typing replaces
    // the placeholder.
    SetFocus(ArchivoEntrada);
    SendMessageW(ArchivoEntrada, EM_SETSEL, 0, -1);
}

TForm1::~TForm1()
{
    if (handle_)
        DestroyWindow(handle_);
}

bool TForm1::preTranslate(MSG &message)
{
    return handle_ && IsDialogMessageW(handle_, &message);
}

LRESULT CALLBACK TForm1::procedimiento(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *form = static_cast<TForm1 *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        form->handle_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto *form = reinterpret_cast<TForm1 *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    const LRESULT result = form->mensaje(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->handle_ = nullptr;
    }
    return result;
}

LRESULT TForm1::mensaje(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        dpi_ = GetDpiForWindow(handle_);
        if (!crearControles())
            return -1;
        escalar(dpi_);
        return 0;
    case WM_GETOBJECT:
        // A screen reader names the window by its caption, as on Linux.
        if (const LRESULT answer = respuestaParaLectores(handle_, wParam, lParam, formulario.titulo,
                                                         formulario.descripcionAccesible))
            return answer;
        break;
    case WM_DPICHANGED: {
        escalar(HIWORD(wParam));
        const RECT &suggested = *reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(handle_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;  // the picture covers it all, in WM_PAINT
    case WM_PAINT:
        pintar();
        return 0;
    case WM_PRINTCLIENT: {
        // What the themed buttons draw their corners over.
        const Control *picture = fondo();
        if (picture && recursos_->fondo) {
            const HDC source = CreateCompatibleDC(reinterpret_cast<HDC>(wParam));
            const HGDIOBJ old = SelectObject(source, recursos_->fondo);
            BitBlt(reinterpret_cast<HDC>(wParam), escala(picture->geometria.x, dpi_), escala(picture->geometria.y, dpi_),
                   escala(picture->geometria.ancho, dpi_), escala(picture->geometria.alto, dpi_), source, 0, 0, SRCCOPY);
            SelectObject(source, old);
            DeleteDC(source);
        }
        return 0;
    }
    case WM_DRAWITEM:
        dibujarBoton(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        return TRUE;
    case WM_ACTIVATE:
        // The focus goes back where it was, as in a dialog; a box that gets
        // it so has its text selected, as when tabbed into.
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (const HWND focus = GetFocus(); focus && IsChild(handle_, focus))
                foco_ = focus;
        } else if (foco_ && IsWindow(foco_)) {
            SetFocus(foco_);
            if (SendMessageW(foco_, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
                SendMessageW(foco_, EM_SETSEL, 0, -1);
            return 0;
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // Enter, from the dialog manager: there is no default button, so
            // it presses the focused button and does nothing in a box.
            const HWND focus = GetFocus();
            if (focus && IsChild(handle_, focus) && (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON))
                pulsado(GetDlgCtrlID(focus));
            return 0;
        }
        // Esc (IDCANCEL) closes nothing.
        if (lParam && HIWORD(wParam) == BN_CLICKED)
            pulsado(LOWORD(wParam));
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

bool TForm1::crearControles()
{
    recursos_ = std::make_unique<Recursos>();
    // Created in tab order: the dialog manager's Tab follows the stacking
    // order. The picture is no window: the form paints it.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < formulario.controles.size(); ++i)
        if (formulario.controles[i].clase != Clase::Imagen)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) {
        const int left = formulario.controles[a].ordenTab, right = formulario.controles[b].ordenTab;
        return (left < 0 ? INT_MAX : left) < (right < 0 ? INT_MAX : right);
    });
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(handle_, GWLP_HINSTANCE));
    for (const std::size_t i : order) {
        const Control &control = formulario.controles[i];
        DWORD style = WS_CHILD | WS_VISIBLE | (control.ordenTab >= 0 ? WS_TABSTOP : 0);
        DWORD extended = 0;
        const wchar_t *windowClass = L"BUTTON";
        if (control.clase == Clase::Caja) {
            windowClass = L"EDIT";
            style |= ES_AUTOHSCROLL | ES_LEFT;
            extended = WS_EX_CLIENTEDGE;
        } else {
            // A coloured caption is ours to draw: a push button takes its
            // text colour from the system alone.
            style |= control.color >= 0 ? BS_OWNERDRAW : BS_PUSHBUTTON;
        }
        const HWND created = CreateWindowExW(extended, windowClass, control.texto ? control.texto : L"", style, 0, 0, 0, 0,
                                             handle_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPrimerId + i)),
                                             instance, nullptr);
        if (!created)
            return false;
        if (control.ventana)
            this->*control.ventana = created;
        nombrarParaLectores(created, control.nombreAccesible, control.descripcionAccesible);
        if (control.clase == Clase::Caja)
            aceptarArrastres(created);
        else if (style & BS_OWNERDRAW)
            SetWindowSubclass(created, seguirRaton, 0, 0);
    }
    return true;
}

void TForm1::escalar(UINT dpi)
{
    dpi_ = dpi;
    auto resources = std::make_unique<Recursos>();
    for (std::size_t i = 0; i < formulario.controles.size(); ++i) {
        const Control &control = formulario.controles[i];
        const Fuente &font = control.fuente.familia ? control.fuente : formulario.fuente;
        resources->fuentes.push_back(control.clase == Clase::Imagen
                                         ? nullptr
                                         : CreateFontW(escala(font.altura, dpi), 0, 0, 0,
                                                       font.negrita ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                                       CLEARTYPE_QUALITY, VARIABLE_PITCH | FF_SWISS, font.familia));
        const Geometria &place = control.geometria;
        if (control.clase == Clase::Imagen) {
            const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(handle_, GWLP_HINSTANCE));
            const int width = escala(place.ancho, dpi), height = escala(place.alto, dpi);
            if (dpi >= kDensidadDoble * 3 / 4)
                resources->fondo = imagenEscalada(instance, (std::wstring(control.imagen) + L"2X").c_str(), width, height);
            if (!resources->fondo)
                resources->fondo = imagenEscalada(instance, control.imagen, width, height);
            continue;
        }
        const HWND window = GetDlgItem(handle_, kPrimerId + static_cast<int>(i));
        SetWindowPos(window, nullptr, escala(place.x, dpi), escala(place.y, dpi), escala(place.ancho, dpi),
                     escala(place.alto, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(resources->fuentes.back()), TRUE);
    }
    // The old fonts go once no control uses them any longer.
    recursos_ = std::move(resources);
    InvalidateRect(handle_, nullptr, TRUE);
}

void TForm1::pintar()
{
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(handle_, &paint);
    RECT client;
    GetClientRect(handle_, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    SendMessageW(handle_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    EndPaint(handle_, &paint);
}

void TForm1::dibujarBoton(const DRAWITEMSTRUCT &item)
{
    const std::size_t index = item.CtlID - kPrimerId;
    if (index >= formulario.controles.size())
        return;
    const Control &control = formulario.controles[index];
    const HDC dc = item.hDC;
    RECT content = item.rcItem;
    const bool pressed = item.itemState & ODS_SELECTED;
    const bool disabled = item.itemState & ODS_DISABLED;
    const bool hot = (item.itemState & ODS_HOTLIGHT) || GetPropW(item.hwndItem, kRatonEncima);

    if (const HTHEME theme = OpenThemeData(item.hwndItem, L"BUTTON")) {
        const int state = disabled ? PBS_DISABLED : pressed ? PBS_PRESSED : hot ? PBS_HOT : PBS_NORMAL;
        if (IsThemeBackgroundPartiallyTransparent(theme, BP_PUSHBUTTON, state)) {
            RECT corners = item.rcItem;
            DrawThemeParentBackground(item.hwndItem, dc, &corners);
        }
        DrawThemeBackground(theme, dc, BP_PUSHBUTTON, state, &item.rcItem, nullptr);
        GetThemeBackgroundContentRect(theme, dc, BP_PUSHBUTTON, state, &item.rcItem, &content);
        CloseThemeData(theme);
    } else {
        RECT frame = item.rcItem;
        DrawFrameControl(dc, &frame, DFC_BUTTON,
                         DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0) | (hot && !pressed ? DFCS_HOT : 0));
        InflateRect(&content, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
        if (pressed)
            OffsetRect(&content, 1, 1);
    }

    const std::wstring caption = textoDe(item.hwndItem);
    const HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, disabled ? GetSysColor(COLOR_GRAYTEXT) : static_cast<COLORREF>(control.color));
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &content,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);

    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
        RECT focus = item.rcItem;
        InflateRect(&focus, -escala(3, dpi_), -escala(3, dpi_));
        DrawFocusRect(dc, &focus);
    }
}

void TForm1::pulsado(int id)
{
    const std::size_t index = static_cast<std::size_t>(id - kPrimerId);
    if (id < kPrimerId || index >= formulario.controles.size())
        return;
    if (const auto handler = formulario.controles[index].alPulsar)
        (this->*handler)();
}

void TForm1::SeleccionarEntradaClick()
{
    if (const auto ruta = DialogoEntrada.Execute(handle_))
        SetWindowTextW(ArchivoEntrada, ruta->c_str());
}

void TForm1::SeleccionarSalidaClick()
{
    if (const auto ruta = DialogoSalida.Execute(handle_))
        SetWindowTextW(ArchivoSalida, ruta->c_str());
}

void TForm1::SalirBotonClick()
{
    // The platform's own close, as the close box and Alt+F4 do.
    SendMessageW(handle_, WM_CLOSE, 0, 0);
}

void TForm1::BotonEjecutarClick()
{
    // The boxes' UTF-16 as the launch takes paths: UTF-8, a name Windows
    // allows but UTF-8 cannot hold kept so that it converts back exactly.
    const std::string entrada = osmira::narrow(textoDe(ArchivoEntrada));
    std::string carpeta;
    if (const launch::StartResult fallo = launch::programDirectory(carpeta); !fallo) {
        mostrarFallo(handle_, fallo);
        return;
    }
    launch::Command command;
    if (launch::isInputPlaceholder(entrada)) {
        if (!mensajes::confirmarArchivosPredeterminados(handle_))
            return;
        command = launch::defaultRun(carpeta);
    } else {
        if (!launch::canOpenInput(entrada)) {
            mensajes::errorAlAbrirEntrada(handle_);
            return;
        }
        command = launch::pathRun(carpeta, entrada, osmira::narrow(textoDe(ArchivoSalida)));
    }
    // The calculator runs in a console of its own, which keeps what it said.
    arranques_.arrancar(handle_, launch::consolePath(carpeta), command);
}
