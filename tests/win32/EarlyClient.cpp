// A compiled client of QelImport.Import, as a host program would be written: created
// by ProgID, called early bound through the type library's vtable (the Import member,
// slot 7) and late bound through IDispatch. Prints one line per finding and exits 0
// only when every call worked; the side-by-side test runs it with both bitnesses.
#include <windows.h>

#include <oleauto.h>

#include <cstdio>

#include "QelImport.h"

namespace {

int fail(const char* what, HRESULT hr) {
    std::printf("%s: 0x%08lX\n", what, static_cast<unsigned long>(hr));
    return 1;
}

int run() {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(L"QelImport.Import", &clsid);
    if (FAILED(hr)) return fail("progid", hr);
    _Import* import = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__Import, reinterpret_cast<void**>(&import));
    if (FAILED(hr)) return fail("create", hr);

    VARIANT_BOOL result = VARIANT_TRUE;
    hr = import->Import(0, nullptr, &result);
    if (FAILED(hr)) {
        import->Release();
        return fail("early", hr);
    }
    std::printf("early: %s\n", result == VARIANT_FALSE ? "False" : "True");

    // The registered type library is the one of this process's bitness.
    ITypeLib* lib = nullptr;
    hr = LoadRegTypeLib(LIBID_QelImport, 2, 0, 0, &lib);
    if (FAILED(hr)) {
        import->Release();
        return fail("typelib", hr);
    }
    TLIBATTR* attr = nullptr;
    lib->GetLibAttr(&attr);
    std::printf("typelib: %s\n", attr->syskind == SYS_WIN64 ? "win64" : attr->syskind == SYS_WIN32 ? "win32" : "other");
    lib->ReleaseTLibAttr(attr);
    lib->Release();

    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"Import");
    hr = import->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    VARIANT arg, out;
    VariantInit(&arg);
    VariantInit(&out);
    V_VT(&arg) = VT_I4;
    V_I4(&arg) = 0;
    DISPPARAMS params{&arg, nullptr, 1, 0};
    if (SUCCEEDED(hr))
        hr = import->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &out, nullptr, nullptr);
    import->Release();
    if (FAILED(hr)) return fail("late", hr);
    std::printf("late: %s\n", V_VT(&out) == VT_BOOL && V_BOOL(&out) == VARIANT_FALSE ? "False" : "other");
    VariantClear(&out);
    return 0;
}

}  // namespace

int main() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int rc = run();
    CoUninitialize();
    std::printf("bits: %u\n", static_cast<unsigned>(sizeof(void*) * 8));
    return rc;
}
