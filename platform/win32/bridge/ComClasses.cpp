/*
 * Creates COM objects from a ProgID or a braced CLSID and wraps them as com objects, as the class
 * registry's fallback. An identifier that resolves to no class gives null, while a class that
 * resolves but cannot be created throws CannotCreateObject with the cause in its text.
 */
#include "win32/ComClasses.h"

#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "win32/Errors.h"
#include "win32/Identity.h"
#include "win32/Text.h"

namespace win32 {

com::ObjectPtr createComObject(std::string_view id) {
    std::wstring wide = widen(id);
    CLSID clsid;
    HRESULT hr = !wide.empty() && wide.front() == L'{' ? CLSIDFromString(wide.c_str(), &clsid)
                                                       : CLSIDFromProgID(wide.c_str(), &clsid);
    if (FAILED(hr)) return nullptr;
    IDispatch* disp = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(&disp));
    if (FAILED(hr) || !disp) {
        com::AutomationError why = errorOf(hr, nullptr, "Automation");
        throw com::AutomationError(
            com::err::CannotCreateObject, "Automation",
            com::describe(com::err::CannotCreateObject) + "：" + std::string(id) + "（" + why.description() + "）");
    }
    com::ObjectPtr obj = objectFor(disp);
    // objectFor holds what it needs by itself, so the reference from CoCreateInstance is given
    // back.
    disp->Release();
    return obj;
}

void installComFallback() { com::ClassRegistry::instance().setFallback(&createComObject); }

}  // namespace win32
