// Windows only: the boxes as OLE drop targets.
#include "cajaarchivo_win.h"
#include "objetocom_win.h"

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <optional>
#include <string>

namespace {

// The path when `data` carries exactly one file; nothing for no files, for several, or when the
// data cannot be had, so that the caller can try the text instead.
std::optional<std::wstring> unArchivo(IDataObject *data)
{
    FORMATETC format {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium {};
    if (!data || FAILED(data->GetData(&format, &medium)))
        return std::nullopt;
    std::optional<std::wstring> path;
    const auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
    // Index 0xFFFFFFFF asks for the number of files instead of a name.
    if (drop && DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        // The length leaves out the closing null, which the call still writes: for "C:\a.txt" it
        // is 8, the buffer holds 9, and the resize to the 8 copied drops the null.
        const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        std::wstring name(length + 1, L'\0');
        name.resize(DragQueryFileW(drop, 0, name.data(), length + 1));
        if (!name.empty())
            path = std::move(name);
    }
    if (drop)
        GlobalUnlock(medium.hGlobal);
    // After a successful GetData the medium is ours to release, whatever was found in it, and only
    // once it is unlocked.
    ReleaseStgMedium(&medium);
    return path;
}

std::optional<std::wstring> texto(IDataObject *data)
{
    FORMATETC format {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium {};
    if (!data || FAILED(data->GetData(&format, &medium)))
        return std::nullopt;
    std::optional<std::wstring> text;
    if (const auto *chars = static_cast<const wchar_t *>(GlobalLock(medium.hGlobal))) {
        // The block's size bounds the search, in case no null closes the text: 12 bytes give room
        // for 6 characters, and "hola" with its null stops at 4.
        const SIZE_T room = GlobalSize(medium.hGlobal) / sizeof(wchar_t);
        SIZE_T length = 0;
        while (length < room && chars[length])
            ++length;
        text = std::wstring(chars, length);
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return text;
}

// Asks only whether text is on offer, without fetching it; Drop does the fetching.
bool ofreceTexto(IDataObject *data)
{
    FORMATETC format {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return data && data->QueryGetData(&format) == S_OK;
}

class Destino final : public ObjetoCom<Destino, IDropTarget>
{
public:
    explicit Destino(HWND box) : m_caja(box) {}

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject *data, DWORD, POINTL, DWORD *effect) override
    {
        // Decided once, on entry, and kept for DragOver, which is not given the data.
        m_acepta = !(GetWindowLongW(m_caja, GWL_STYLE) & ES_READONLY)
            && (unArchivo(data).has_value() || ofreceTexto(data));
        *effect = efecto(*effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD *effect) override
    {
        *effect = efecto(*effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        m_acepta = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject *data, DWORD, POINTL point, DWORD *effect) override
    {
        *effect = efecto(*effect);
        if (!m_acepta || *effect == DROPEFFECT_NONE)
            return S_OK;
        m_acepta = false;
        if (const auto path = unArchivo(data)) {
            SetWindowTextW(m_caja, path->c_str());
        } else if (const auto text = texto(data)) {
            // Where it was dropped, as a box's own drop of text puts it.
            POINT client {point.x, point.y};
            ScreenToClient(m_caja, &client);
            // The low word of the answer is the index of the character nearest the point, which
            // must be in client coordinates.
            const LRESULT at = SendMessageW(m_caja, EM_CHARFROMPOS, 0, MAKELPARAM(client.x, client.y));
            const WPARAM index = LOWORD(at);
            // An empty selection at the index makes the next call insert there and replace
            // nothing; its TRUE lets the user undo it.
            SendMessageW(m_caja, EM_SETSEL, index, static_cast<LPARAM>(index));
            SendMessageW(m_caja, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text->c_str()));
        }
        SetForegroundWindow(GetAncestor(m_caja, GA_ROOT));
        SetFocus(m_caja);
        return S_OK;
    }

private:
    friend class ObjetoCom<Destino, IDropTarget>;
    ~Destino() = default;

    // A source that allows copy and move (1 | 2 = 3) gets copy; one that allows only move (2) gets
    // none.
    DWORD efecto(DWORD allowed) const { return m_acepta && (allowed & DROPEFFECT_COPY) ? DROPEFFECT_COPY : DROPEFFECT_NONE; }

    HWND m_caja;
    bool m_acepta = false;
};

LRESULT CALLBACK subclase(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_NCDESTROY) {
        // Done while the window handle is still valid; it also makes OLE let go of its reference
        // to the Destino.
        RevokeDragDrop(window);
        RemoveWindowSubclass(window, subclase, 0);
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

void aceptarArrastres(HWND box)
{
    auto *destino = new Destino(box);
    if (SUCCEEDED(RegisterDragDrop(box, destino)))
        SetWindowSubclass(box, subclase, 0, 0);
    // OLE holds its own reference if the registration worked, so ours is given up either way.
    destino->Release();
}
