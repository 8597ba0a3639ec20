#pragma once
// Self-registration of an in-process server: the class and ProgID keys under
// HKEY_CLASSES_ROOT and the type library embedded in the module (resource TYPELIB 1),
// whose registration also writes the keys of its dual interfaces.
#include <windows.h>

#include <oaidl.h>

#include <string>

namespace win32 {

struct ClassEntry {
    std::string clsid;   // in braces
    std::string progId;  // may be empty: a class created by class id only
    std::string description;
    std::string libId;       // the type library the class is described in; may be empty
    std::string libVersion;  // "2.0"
};

// The full path of a module (the DLL or program the code runs in).
std::wstring modulePath(HMODULE module);
// HMODULE of the module this code is linked into.
HMODULE thisModule();

HRESULT registerClass(const ClassEntry& entry, HMODULE module);
HRESULT unregisterClass(const ClassEntry& entry);
// Only the ProgID -> class id keys, for classes a process serves itself through
// CoRegisterClassObject.
HRESULT registerProgId(const std::string& progId, const std::string& clsid, const std::string& description);
HRESULT unregisterProgId(const std::string& progId);

// Registers the module's embedded type library (and with it its interfaces).
HRESULT registerTypeLib(HMODULE module);
HRESULT unregisterTypeLib(HMODULE module);
// The type information of one interface from the module's embedded library (AddRef'd),
// or null.
ITypeInfo* embeddedTypeInfo(HMODULE module, const GUID& iid);

// Text GUID to GUID; false when it is not one.
bool parseGuid(const std::string& text, GUID& out);

}  // namespace win32
