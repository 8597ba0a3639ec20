#pragma once
// The class object of one of our classes: CreateInstance makes a new object and hands
// out the interface asked for; LockServer counts towards DllCanUnloadNow.
#include <windows.h>

#include <unknwn.h>

#include <atomic>
#include <functional>

namespace win32 {

class ClassFactory final : public IClassFactory {
public:
    // make returns a new COM object with one reference (which CreateInstance gives away
    // or drops), or throws.
    using Maker = std::function<IUnknown*()>;
    explicit ClassFactory(Maker make);
    ~ClassFactory();
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    // DllGetClassObject's answer: a new class object of `make`, as the interface asked for.
    static HRESULT classObject(Maker make, REFIID riid, void** out);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    std::atomic<long> refs_{1};
    Maker make_;
};

// S_OK when this module holds no live object and no lock, else S_FALSE.
HRESULT canUnloadNow();

}  // namespace win32
