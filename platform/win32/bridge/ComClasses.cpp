#include "win32/ComClasses.h"

#include "com/AsciiText.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "win32/ComRef.h"
#include "win32/Errors.h"
#include "win32/Identity.h"
#include "win32/Text.h"
#include "win32/UnavailableObject.h"

namespace win32 {

com::ObjectPtr createComObject(std::string_view id) {
    std::wstring wide = widen(id);
    CLSID clsid;
    HRESULT hr = !wide.empty() && wide.front() == L'{' ? CLSIDFromString(wide.c_str(), &clsid)
                                                       : CLSIDFromProgID(wide.c_str(), &clsid);
    if (FAILED(hr)) return nullptr;
    ComRef<IDispatch> disp;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch, disp.outVoid());
    if (FAILED(hr) || !disp) {
        com::AutomationError why = errorOf(hr, nullptr, "Automation");
        throw com::AutomationError(
            com::err::CannotCreateObject, "Automation",
            com::describe(com::err::CannotCreateObject) + "：" + std::string(id) + "（" + why.description() + "）");
    }
    return objectFor(disp.get());
}

void installComFallback(std::vector<StandIn> standIns) {
    if (standIns.empty()) {
        com::ClassRegistry::instance().setFallback(&createComObject);
        return;
    }
    com::ClassRegistry::instance().setFallback([standIns = std::move(standIns)](std::string_view id) {
        const StandIn* standIn = nullptr;
        for (const StandIn& s : standIns)
            if (com::equalsAsciiNoCase(s.progId, id)) standIn = &s;
        if (!standIn) return createComObject(id);
        // The system's class first; registered but broken counts as absent, since ours
        // can still do the work.
        try {
            if (com::ObjectPtr obj = createComObject(id)) return obj;
        } catch (const com::AutomationError&) {
        }
        try {
            if (com::ObjectPtr obj = createComObject(standIn->standInProgId)) return obj;
        } catch (const com::AutomationError&) {
        }
        return com::ObjectPtr(std::make_shared<UnavailableObject>(
            com::AutomationError(com::err::CannotCreateObject, std::string(id), standIn->missing)));
    });
}

}  // namespace win32
