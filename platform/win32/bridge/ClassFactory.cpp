#include "win32/ClassFactory.h"

#include "win32/ComRef.h"
#include "win32/Dispatcher.h"
#include "win32/Errors.h"

namespace win32 {

ClassFactory::ClassFactory(Maker make) : make_(std::move(make)) { ++liveObjects(); }
ClassFactory::~ClassFactory() { --liveObjects(); }

HRESULT ClassFactory::classObject(Maker make, REFIID riid, void** out) {
    ComRef<ClassFactory> factory(new ClassFactory(std::move(make)));
    return factory->QueryInterface(riid, out);
}

HRESULT ClassFactory::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG ClassFactory::Release() {
    long n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ComRef<IUnknown> obj;
    try {
        obj = ComRef<IUnknown>(make_());
    } catch (...) {
        EXCEPINFO info{};
        HRESULT hr = trapInto(&info, "ClassFactory");
        hr = info.scode ? info.scode : hr;
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        return hr;
    }
    if (!obj) return E_OUTOFMEMORY;
    return obj->QueryInterface(riid, out);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
    if (lock)
        ++serverLocks();
    else
        --serverLocks();
    return S_OK;
}

HRESULT canUnloadNow() { return liveObjects() == 0 && serverLocks() == 0 ? S_OK : S_FALSE; }

}  // namespace win32
