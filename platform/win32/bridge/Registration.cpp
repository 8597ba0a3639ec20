#include "win32/Registration.h"

#include "win32/ComRef.h"
#include "win32/Text.h"

namespace win32 {

namespace {
// Creates the missing keys along path; a null name sets the key's default value.
LSTATUS setValue(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    LSTATUS s = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (s != ERROR_SUCCESS) return s;
    // The size is in bytes and includes the terminating null: "abc" takes (3 + 1) * 2 = 8.
    s = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return s;
}

LSTATUS deleteTree(HKEY root, const std::wstring& path) {
    LSTATUS s = RegDeleteTreeW(root, path.c_str());
    if (s == ERROR_SUCCESS) s = RegDeleteKeyW(root, path.c_str());
    // A key that is already gone counts as removed, so unregistering can be repeated.
    return s == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : s;
}

HRESULT hr(LSTATUS s) { return s == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(s); }

// The registry view of the other bitness: under WoW64 the class keys of 32-bit and
// 64-bit servers are kept apart, while a ProgID key is one for both. On a Windows
// without WoW64 the flag is ignored and this is the process's own view.
constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

bool otherViewServes(const std::string& clsid) {
    const std::wstring path = L"Software\\Classes\\CLSID\\" + widen(clsid) + L"\\InprocServer32";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | kOtherView, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

ComRef<ITypeLib> loadEmbedded(HMODULE module) {
    ComRef<ITypeLib> lib;
    if (FAILED(LoadTypeLibEx(modulePath(module).c_str(), REGKIND_NONE, lib.out()))) lib.reset();
    return lib;
}
}  // namespace

std::wstring modulePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        // A truncated path returns the full buffer size, so the buffer doubles from 260 to 520 and
        // so on until n is smaller. A failed call returns 0 and gives an empty path.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

HMODULE thisModule() {
    HMODULE m = nullptr;
    // Looking up an address inside this code finds the DLL it belongs to, where a null module name
    // would give the host's executable. The reference count is unchanged, so the handle must not
    // be freed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &m);
    return m;
}

HRESULT registerClass(const ClassEntry& e, HMODULE module) {
    const std::wstring clsid = widen(e.clsid), base = L"CLSID\\" + clsid;
    LSTATUS s = setValue(HKEY_CLASSES_ROOT, base, nullptr, widen(e.description));
    if (s == ERROR_SUCCESS) s = setValue(HKEY_CLASSES_ROOT, base + L"\\InprocServer32", nullptr, modulePath(module));
    if (s == ERROR_SUCCESS)
        s = setValue(HKEY_CLASSES_ROOT, base + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    if (s == ERROR_SUCCESS && !e.libId.empty())
        s = setValue(HKEY_CLASSES_ROOT, base + L"\\TypeLib", nullptr, widen(e.libId));
    if (s == ERROR_SUCCESS && !e.libVersion.empty())
        s = setValue(HKEY_CLASSES_ROOT, base + L"\\Version", nullptr, widen(e.libVersion));
    if (s == ERROR_SUCCESS && !e.progId.empty()) {
        s = setValue(HKEY_CLASSES_ROOT, base + L"\\ProgID", nullptr, widen(e.progId));
        if (s == ERROR_SUCCESS) s = setValue(HKEY_CLASSES_ROOT, base + L"\\Programmable", nullptr, L"");
        // registerProgId writes the way back, from ProgID to CLSID, which CLSIDFromProgID needs.
        if (s == ERROR_SUCCESS) return registerProgId(e.progId, e.clsid, e.description);
    }
    return hr(s);
}

HRESULT unregisterClass(const ClassEntry& e) {
    LSTATUS s = deleteTree(HKEY_CLASSES_ROOT, L"CLSID\\" + widen(e.clsid));
    // The ProgID stays while the other bitness's build of the class is registered: it
    // still creates by that name.
    if (s == ERROR_SUCCESS && !e.progId.empty() && !otherViewServes(e.clsid)) return unregisterProgId(e.progId);
    return hr(s);
}

HRESULT registerProgId(const std::string& progId, const std::string& clsid, const std::string& description) {
    const std::wstring key = widen(progId);
    LSTATUS s = setValue(HKEY_CLASSES_ROOT, key, nullptr, widen(description));
    if (s == ERROR_SUCCESS) s = setValue(HKEY_CLASSES_ROOT, key + L"\\CLSID", nullptr, widen(clsid));
    return hr(s);
}

HRESULT unregisterProgId(const std::string& progId) { return hr(deleteTree(HKEY_CLASSES_ROOT, widen(progId))); }

HRESULT registerTypeLib(HMODULE module) {
    std::wstring path = modulePath(module);
    ComRef<ITypeLib> lib;
    HRESULT r = LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.out());
    if (FAILED(r)) return r;
    return RegisterTypeLib(lib.get(), path.data(), nullptr);
}

HRESULT unregisterTypeLib(HMODULE module) {
    ComRef<ITypeLib> lib = loadEmbedded(module);
    if (!lib) return TYPE_E_CANTLOADLIBRARY;
    TLIBATTR* attr = nullptr;
    HRESULT r = lib->GetLibAttr(&attr);
    if (SUCCEEDED(r)) {
        r = UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
        lib->ReleaseTLibAttr(attr);
        if (r == TYPE_E_REGISTRYACCESS) r = S_OK;  // nothing was registered
    }
    return r;
}

ITypeInfo* embeddedTypeInfo(HMODULE module, const GUID& iid) {
    ComRef<ITypeLib> lib = loadEmbedded(module);
    if (!lib) return nullptr;
    ComRef<ITypeInfo> info;
    if (FAILED(lib->GetTypeInfoOfGuid(iid, info.out()))) return nullptr;
    return info.release();
}

bool parseGuid(const std::string& text, GUID& out) {
    // A GUID is expected in its braced form; out is meaningful only when the result is true.
    std::wstring w = widen(text);
    return SUCCEEDED(CLSIDFromString(w.c_str(), &out));
}

}  // namespace win32
