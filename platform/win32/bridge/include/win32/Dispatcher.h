#pragma once
// Our objects as IDispatch. A Dispatcher holds one com::Object and answers late-bound
// calls on it: names through getIdsOfNames, calls through invoke, by-reference arguments
// written back, automation errors through EXCEPINFO. The template parameter is the
// interface the vtable implements: IDispatch, or a dual interface derived from it whose
// own methods the deriving class adds.
#include <windows.h>

#include <oaidl.h>

#include <atomic>

#include "com/Object.h"

namespace win32 {

// Lets a module recognise its own dispatchers (objects of another module's runtime are
// never taken for ours: each DLL has its own copy of this code and its own tag).
// {6F1C2B7E-4A3D-4E59-9C08-2B7D5E1A3F64}
inline constexpr IID kIidOwnObject = {0x6f1c2b7e, 0x4a3d, 0x4e59, {0x9c, 0x08, 0x2b, 0x7d, 0x5e, 0x1a, 0x3f, 0x64}};
struct IOwnObject : public IUnknown {
    virtual const void* STDMETHODCALLTYPE moduleTag() = 0;
    virtual const com::ObjectPtr* STDMETHODCALLTYPE heldObject() = 0;
};
const void* thisModuleTag();

// Live dispatchers and server locks of this module, for DllCanUnloadNow.
std::atomic<long>& liveObjects();
std::atomic<long>& serverLocks();

namespace detail {
HRESULT getIds(const com::ObjectPtr& obj, LPOLESTR* names, UINT count, DISPID* ids);
HRESULT invoke(const com::ObjectPtr& obj, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
               UINT* argErr);
void remember(const com::Object* obj, IDispatch* disp);
void forget(const com::Object* obj, IDispatch* disp);
}  // namespace detail

template <class Interface = IDispatch>
class Dispatcher : public Interface, public IOwnObject {
public:
    // typeInfo (may be null) answers GetTypeInfo; the dispatcher keeps a reference.
    Dispatcher(com::ObjectPtr obj, const IID& iid = IID_IDispatch, ITypeInfo* typeInfo = nullptr)
        : obj_(std::move(obj)), iid_(iid), typeInfo_(typeInfo) {
        if (typeInfo_) typeInfo_->AddRef();
        ++liveObjects();
        detail::remember(obj_.get(), this);
    }
    virtual ~Dispatcher() {
        detail::forget(obj_.get(), this);
        if (typeInfo_) typeInfo_->Release();
        --liveObjects();
    }
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    const com::ObjectPtr& object() const { return obj_; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, iid_)) {
            *out = static_cast<Interface*>(this);
        } else if (IsEqualIID(riid, kIidOwnObject)) {
            *out = static_cast<IOwnObject*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        long n = --refs_;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = typeInfo_ ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (index != 0 || !typeInfo_) return DISP_E_BADINDEX;
        typeInfo_->AddRef();
        *out = typeInfo_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return detail::getIds(obj_, names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* info, UINT* argErr) override {
        return detail::invoke(obj_, id, flags, params, result, info, argErr);
    }

    // IOwnObject
    const void* STDMETHODCALLTYPE moduleTag() override { return thisModuleTag(); }
    const com::ObjectPtr* STDMETHODCALLTYPE heldObject() override { return &obj_; }

private:
    std::atomic<long> refs_{1};
    com::ObjectPtr obj_;
    IID iid_;
    ITypeInfo* typeInfo_;
};

}  // namespace win32
