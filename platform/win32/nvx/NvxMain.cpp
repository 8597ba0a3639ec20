// nvx10.dll: Dictionary and Vector as COM classes (created by class id), their dual
// interfaces, and the server entry points.
#include <windows.h>

#include <olectl.h>

#include <vector>

#include "com/AutomationError.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"
#include "nvx10.h"
#include "win32/ClassFactory.h"
#include "win32/ComRef.h"
#include "win32/Dispatcher.h"
#include "win32/Errors.h"
#include "win32/Identity.h"
#include "win32/Registration.h"
#include "win32/Text.h"
#include "win32/VariantBridge.h"

namespace {

// Both class entries below carry this type library id into registration.
constexpr const char* kLibId = "{3D8A5C21-7E4F-4B0A-9C63-58E1F2A4B7D0}";

// Reads the description of one interface from the type library embedded in this module, so no
// separate library file is opened.
ITypeInfo* typeInfo(const IID& iid) { return win32::embeddedTypeInfo(win32::thisModule(), iid); }

// One member call of the vtable, through the object's own late-bound member.
template <class Iface>
class DualObject : public win32::Dispatcher<Iface> {
public:
    // The interface id is needed twice: the base gets it for dispatch, and iid_ keeps a copy for
    // error reports.
    DualObject(com::ObjectPtr obj, const IID& iid, ITypeInfo* info)
        : win32::Dispatcher<Iface>(std::move(obj), iid, info), iid_(iid) {}

protected:
    HRESULT call(com::DispId id, com::InvokeKind kind, std::vector<com::Arg> args, com::Variant* result = nullptr) {
        try {
            com::Variant r = this->object()->invoke(id, kind, args);
            if (result) *result = std::move(r);
            return S_OK;
        } catch (...) {
            return win32::reportToCaller(com::currentError(std::string(this->object()->className())), iid_);
        }
    }
    template <class Out>
    HRESULT objectResult(const com::Variant& r, const IID& iid, Out** out) {
        win32::ComRef<IDispatch> d(win32::dispatchFor(r.objectOrNull()));
        if (!d) return E_POINTER;
        return d->QueryInterface(iid, reinterpret_cast<void**>(out));
    }
    static com::Arg text(BSTR b) { return com::Arg(com::Variant(win32::narrow(b))); }

private:
    IID iid_;
};

// The static is filled on the first call and shared by every later object; whatever that load
// returned is kept, with no second try.
ITypeInfo* dictionaryInfo() {
    static ITypeInfo* info = typeInfo(IID__Dictionary);
    return info;
}
ITypeInfo* vectorInfo() {
    static ITypeInfo* info = typeInfo(IID__Vector);
    return info;
}

// Each vtable method names a fixed dispid from 0 to 6 and goes through call, so early-bound and
// late-bound callers reach the same member. The numbers must therefore stay in step with those the
// wrapped object answers to.
class DictionaryObject final : public DualObject<_Dictionary> {
public:
    explicit DictionaryObject(com::ObjectPtr d) : DualObject(std::move(d), IID__Dictionary, dictionaryInfo()) {}

    HRESULT STDMETHODCALLTYPE get_Value(BSTR key, VARIANT* value) override {
        if (!value) return E_POINTER;
        // An out VARIANT may arrive holding garbage, so it is initialised rather than cleared; a
        // failing call then leaves it VT_EMPTY.
        VariantInit(value);
        com::Variant r;
        HRESULT hr = call(0, com::InvokeKind::PropertyGet, {text(key)}, &r);
        if (SUCCEEDED(hr)) win32::toVariant(r, value);
        return hr;
    }
    // Shares dispid 0 with get_Value; only the invoke kind tells the write from the read.
    HRESULT STDMETHODCALLTYPE put_Value(BSTR key, VARIANT value) override {
        return call(0, com::InvokeKind::PropertyPut, {text(key), com::Arg(win32::fromVariant(value))});
    }
    HRESULT STDMETHODCALLTYPE SetValue(BSTR key, VARIANT value) override {
        return call(1, com::InvokeKind::Method, {text(key), com::Arg(win32::fromVariant(value))});
    }
    // A failing member sets the count to 0 and still returns its error.
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        com::Variant r;
        HRESULT hr = call(2, com::InvokeKind::PropertyGet, {}, &r);
        *count = SUCCEEDED(hr) ? com::toInt32(r) : 0;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Clone(_Dictionary** copy) override {
        if (!copy) return E_POINTER;
        *copy = nullptr;
        com::Variant r;
        HRESULT hr = call(3, com::InvokeKind::Method, {}, &r);
        // The result holds a model object, not a COM pointer, so objectResult has to wrap it
        // before the caller can use it.
        return SUCCEEDED(hr) ? objectResult(r, IID__Dictionary, copy) : hr;
    }
    HRESULT STDMETHODCALLTYPE RemoveAll() override { return call(4, com::InvokeKind::Method, {}); }
    // && binds tighter than ?:, so r is converted only after a successful call; a failure gives
    // VARIANT_FALSE together with the error code.
    HRESULT STDMETHODCALLTYPE Exists(BSTR key, VARIANT_BOOL* exists) override {
        if (!exists) return E_POINTER;
        com::Variant r;
        HRESULT hr = call(5, com::InvokeKind::Method, {text(key)}, &r);
        *exists = SUCCEEDED(hr) && com::toBool(r) ? VARIANT_TRUE : VARIANT_FALSE;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Key(LONG index, BSTR* key) override {
        if (!key) return E_POINTER;
        *key = nullptr;
        com::Variant r;
        HRESULT hr = call(6, com::InvokeKind::Method, {com::Arg(com::Variant(static_cast<std::int32_t>(index)))}, &r);
        // The caller owns this BSTR and frees it; after a failure the key stays null.
        if (SUCCEEDED(hr)) *key = win32::allocBstr(com::toText(r));
        return hr;
    }
};

// Same scheme as DictionaryObject with its own numbering from 0 to 4: dispid 1 is Add here but
// SetValue there.
class VectorObject final : public DualObject<_Vector> {
public:
    explicit VectorObject(com::ObjectPtr v) : DualObject(std::move(v), IID__Vector, vectorInfo()) {}

    HRESULT STDMETHODCALLTYPE get_Item(LONG index, VARIANT* item) override {
        if (!item) return E_POINTER;
        VariantInit(item);
        com::Variant r;
        HRESULT hr =
            call(0, com::InvokeKind::PropertyGet, {com::Arg(com::Variant(static_cast<std::int32_t>(index)))}, &r);
        if (SUCCEEDED(hr)) win32::toVariant(r, item);
        return hr;
    }
    // Unlike the other outputs, count is optional: with a null pointer the item is still added and
    // the number is just not reported.
    HRESULT STDMETHODCALLTYPE Add(VARIANT item, LONG* count) override {
        com::Variant r;
        HRESULT hr = call(1, com::InvokeKind::Method, {com::Arg(win32::fromVariant(item))}, &r);
        if (count) *count = SUCCEEDED(hr) ? com::toInt32(r) : 0;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        com::Variant r;
        HRESULT hr = call(2, com::InvokeKind::PropertyGet, {}, &r);
        *count = SUCCEEDED(hr) ? com::toInt32(r) : 0;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Clone(_Vector** copy) override {
        if (!copy) return E_POINTER;
        *copy = nullptr;
        com::Variant r;
        HRESULT hr = call(3, com::InvokeKind::Method, {}, &r);
        return SUCCEEDED(hr) ? objectResult(r, IID__Vector, copy) : hr;
    }
    HRESULT STDMETHODCALLTYPE RemoveAll() override { return call(4, com::InvokeKind::Method, {}); }
};

// Containers made here (a Clone, a record the caller reads back) go out with their
// dual interface.
IDispatch* makeDispatcher(const com::ObjectPtr& obj) {
    // The run-time type picks the wrapper, which shares ownership of obj. An object that is
    // neither container gets nullptr.
    if (std::dynamic_pointer_cast<nvx::Dictionary>(obj)) return static_cast<_Dictionary*>(new DictionaryObject(obj));
    if (std::dynamic_pointer_cast<nvx::Vector>(obj)) return static_cast<_Vector*>(new VectorObject(obj));
    return nullptr;
}

// One row serves activation, registration and removal alike. A new class needs a row here and also
// a branch in makeDispatcher, because its objects reach COM through dispatchFor.
struct NvxClass {
    const CLSID* clsid;
    win32::ClassEntry entry;
    com::ObjectPtr (*make)();
};
// The id text in each entry must spell the same id as the CLSID constant beside it: registration
// writes the text, while DllGetClassObject compares the constant.
const NvxClass kClasses[] = {
    {&CLSID_Dictionary,
     {"{3D8A5C24-7E4F-4B0A-9C63-58E1F2A4B7D0}", "NVX.Dictionary", "NVX.Dictionary", kLibId, "1.0"},
     [] { return com::ObjectPtr(nvx::Dictionary::create()); }},
    {&CLSID_Vector,
     {"{3D8A5C25-7E4F-4B0A-9C63-58E1F2A4B7D0}", "NVX.Vector", "NVX.Vector", kLibId, "1.0"},
     [] { return com::ObjectPtr(nvx::Vector::create()); }},
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        // Set at process attach, before an entry point can create an object, since dispatchFor
        // relies on it to wrap both containers.
        win32::setDispatcherMaker(&makeDispatcher);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (const NvxClass& c : kClasses) {
        if (!IsEqualCLSID(clsid, *c.clsid)) continue;
        auto make = c.make;
        return win32::ClassFactory::classObject([make]() -> IUnknown* { return win32::dispatchFor(make()); }, riid,
                                                out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return win32::canUnloadNow(); }

// Stops at the first failure, and what was registered before it stays registered.
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    HMODULE self = win32::thisModule();
    if (FAILED(win32::registerTypeLib(self))) return SELFREG_E_TYPELIB;
    for (const NvxClass& c : kClasses)
        if (FAILED(win32::registerClass(c.entry, self))) return SELFREG_E_CLASS;
    return S_OK;
}

// Goes on after a failure so that as much as possible is removed. A class error outranks a type
// library error, which is reported only while result is still S_OK.
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    HRESULT result = S_OK;
    for (const NvxClass& c : kClasses)
        if (FAILED(win32::unregisterClass(c.entry))) result = SELFREG_E_CLASS;
    if (FAILED(win32::unregisterTypeLib(win32::thisModule())) && result == S_OK) result = SELFREG_E_TYPELIB;
    return result;
}
