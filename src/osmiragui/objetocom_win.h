#pragma once
// Windows only: what every COM object of the window's shares, its count of
// references and its answer to QueryInterface.
//
//   class Destino final : public ObjetoCom<Destino, IDropTarget> { ... };
//
// Derivada is the object's own class, Interfaz the interface it is handed
// out as, and Bases the interfaces Interfaz derives from (IUnknown goes
// without saying): a QueryInterface for any of them gives the object.
// Derivada may answer other interfaces with its own
// `HRESULT otraInterfaz(REFIID, void **)`; without one they are refused.
// An object is born with one reference, its maker's, and is deleted by its
// last Release(): Derivada's destructor is private, with ObjetoCom a friend.
#include <windows.h>
#include <unknwn.h>

// A COM object goes by its own Release(), never deleted through the
// interface, whose destructor is not virtual.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <class Derivada, class Interfaz, class... Bases>
class ObjetoCom : public Interfaz
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == __uuidof(IUnknown) || riid == __uuidof(Interfaz) || ((riid == __uuidof(Bases)) || ...)) {
            *object = static_cast<Interfaz *>(this);
            AddRef();
            return S_OK;
        }
        return static_cast<Derivada *>(this)->otraInterfaz(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_referencias); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = InterlockedDecrement(&m_referencias);
        if (left == 0)
            delete static_cast<Derivada *>(this);
        return left;
    }

protected:
    ObjetoCom() = default;
    ~ObjetoCom() = default;
    ObjetoCom(const ObjetoCom &) = delete;
    ObjetoCom &operator=(const ObjetoCom &) = delete;

    // No other interface: hidden by Derivada's own, where it has one.
    HRESULT otraInterfaz(REFIID, void **object)
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }

private:
    LONG m_referencias = 1;
};
#pragma GCC diagnostic pop
