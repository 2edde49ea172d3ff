// Windows only: the system's accessible object for a window, with the stored
// form's name and description in place of its own.
#include "accesibilidad_win.h"
#include "objetocom_win.h"

#include <commctrl.h>
#include <oleacc.h>

namespace {

// Everything but the name and description of the object itself is the
// system's: its role, state, value, actions, place and children.
class Accesible final : public ObjetoCom<Accesible, IAccessible, IDispatch>
{
public:
    // Takes over the caller's reference to `sistema` without an AddRef, and the destructor gives
    // it back. The two texts are kept as pointers, not copied.
    Accesible(IAccessible *sistema, const wchar_t *nombre, const wchar_t *descripcion)
        : m_sistema(sistema), m_nombre(nombre), m_descripcion(descripcion)
    {
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override { return m_sistema->GetTypeInfoCount(count); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo **info) override
    {
        return m_sistema->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID locale,
                                            DISPID *ids) override
    {
        return m_sistema->GetIDsOfNames(riid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS *parameters,
                                     VARIANT *result, EXCEPINFO *exception, UINT *argument) override
    {
        return m_sistema->Invoke(id, riid, locale, flags, parameters, result, exception, argument);
    }

    // IAccessible: the two texts of our own.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR *name) override
    {
        // Only a question about the object itself gets our text: a child's id, or a null m_nombre,
        // goes on to the system's object.
        if (!esEl(child) || !m_nombre)
            return m_sistema->get_accName(child, name);
        return texto(m_nombre, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR *description) override
    {
        // Decided apart from the name: a window given a name but a null description answers with
        // our name and the system's description.
        if (!esEl(child) || !m_descripcion)
            return m_sistema->get_accDescription(child, description);
        return texto(m_descripcion, description);
    }

    // IAccessible: the system's.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch **parent) override { return m_sistema->get_accParent(parent); }
    // The count, the ids and the children come from one object, the system's, so a child id can be
    // passed on unchanged in the calls below.
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG *count) override { return m_sistema->get_accChildCount(count); }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch **dispatch) override
    {
        return m_sistema->get_accChild(child, dispatch);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR *value) override
    {
        return m_sistema->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT *role) override
    {
        return m_sistema->get_accRole(child, role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT *state) override
    {
        return m_sistema->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR *help) override
    {
        return m_sistema->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR *file, VARIANT child, long *topic) override
    {
        return m_sistema->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR *shortcut) override
    {
        return m_sistema->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT *child) override { return m_sistema->get_accFocus(child); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT *children) override
    {
        return m_sistema->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR *action) override
    {
        return m_sistema->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override
    {
        return m_sistema->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long *left, long *top, long *width, long *height, VARIANT child) override
    {
        return m_sistema->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT *end) override
    {
        return m_sistema->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT *child) override
    {
        return m_sistema->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        return m_sistema->accDoDefaultAction(child);
    }
    // A name set here reaches only the system's object: while m_nombre is not null, get_accName
    // goes on answering m_nombre for the object itself.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override
    {
        return m_sistema->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override
    {
        return m_sistema->put_accValue(child, value);
    }

private:
    // Lets ObjetoCom reach the private members here, the destructor among them, which is private
    // so that no outside code can delete the object while references to it remain.
    friend class ObjetoCom<Accesible, IAccessible, IDispatch>;
    ~Accesible() { m_sistema->Release(); }

    // Its other faces (the children's enumeration, the window) are the
    // system object's.
    HRESULT otraInterfaz(REFIID riid, void **object) { return m_sistema->QueryInterface(riid, object); }

    // CHILDID_SELF is 0, so VT_I4 with 0 is the object itself and VT_I4 with 3 is a child. The
    // type is tested first because lVal has no meaning in a VARIANT of another type.
    static bool esEl(const VARIANT &child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }
    // The caller frees the BSTR it gets, so each call allocates a new one. Both callers have ruled
    // out a null `text`, so a null from SysAllocString can only mean that memory ran out.
    static HRESULT texto(const wchar_t *text, BSTR *out)
    {
        if (!out)
            return E_POINTER;
        *out = SysAllocString(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    IAccessible *m_sistema;
    // Borrowed: a reader may hold this object after its WM_GETOBJECT has been answered, so the
    // texts must still be there then.
    const wchar_t *m_nombre;
    const wchar_t *m_descripcion;
};

// The reference data of one window's subclass, on the heap from nombrarParaLectores until
// WM_NCDESTROY.
struct Textos {
    const wchar_t *nombre;
    const wchar_t *descripcion;
};

LRESULT CALLBACK subclase(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto *textos = reinterpret_cast<Textos *>(data);
    if (message == WM_GETOBJECT) {
        // A 0, for another part of the window or after a failure, falls through to
        // DefSubclassProc, so the window answers as it would by itself.
        if (const LRESULT answer = respuestaParaLectores(window, wParam, lParam, textos->nombre, textos->descripcion))
            return answer;
    } else if (message == WM_NCDESTROY) {
        // WM_NCDESTROY is the last message a window gets, so nothing reads `textos` after this.
        // The procedure and the id 0 must match those given to SetWindowSubclass, or the subclass
        // is not found.
        RemoveWindowSubclass(window, subclase, 0);
        delete textos;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

LRESULT respuestaParaLectores(HWND window, WPARAM wParam, LPARAM lParam, const wchar_t *nombre,
                              const wchar_t *descripcion)
{
    // Only the low 32 bits hold the object id: OBJID_CLIENT is -4, and the cast gives -4 whether
    // lParam came as 0xFFFFFFFC or sign-extended to 64 bits.
    if (static_cast<LONG>(lParam) != OBJID_CLIENT)
        return 0;
    IAccessible *sistema = nullptr;
    if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void **>(&sistema))))
        return 0;
    auto *propio = new Accesible(sistema, nombre, descripcion);
    // The cast picks the IAccessible face, which must agree with the interface id passed. The call
    // takes what references it needs, so ours can be released right after, whether it worked or
    // not.
    const LRESULT answer = LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible *>(propio));
    propio->Release();
    // A negative value is a failed HRESULT, not an answer for the reader; it becomes 0, which the
    // callers take as "not answered".
    return answer > 0 ? answer : 0;
}

void nombrarParaLectores(HWND window, const wchar_t *nombre, const wchar_t *descripcion)
{
    auto *textos = new Textos {nombre, descripcion};
    // Once installed, the subclass owns `textos` and frees it at WM_NCDESTROY; if it could not be
    // installed, that message never reaches it, so it is freed here.
    if (!SetWindowSubclass(window, subclase, 0, reinterpret_cast<DWORD_PTR>(textos)))
        delete textos;
}
