// The two in-process servers as Windows sees them: registration through regsvr32, the
// type libraries, the resources and version blocks, the class objects and unloading.
#include <windows.h>

#include <gtest/gtest.h>
#include <oleauto.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QelImport.h"
#include "win32/Registration.h"
#include "win32/Text.h"

namespace {

// Builds the full path of a file in the test program's own folder. Adding 1 to the separator's
// position keeps the separator; if there is none, npos + 1 wraps to 0 and the bare file name comes
// back.
std::wstring besideMe(const wchar_t* file) {
    std::wstring path = win32::modulePath(nullptr);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + file;
}

// Runs a command to completion and returns its exit code, or -1 if the process could not start.
// The string is taken by value because CreateProcessW may write into the command-line buffer it is
// given.
int run(std::wstring commandLine) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    // Starts as 1 so that a failed GetExitCodeProcess reads as a failure and not as exit code 0.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

// The /s switch keeps regsvr32 from showing its result box, which would hold up the unlimited wait
// in run. The quotes keep a path with spaces in one argument.
int regsvr32(const std::wstring& dll, bool unregister) {
    return run(std::wstring(L"regsvr32.exe /s ") + (unregister ? L"/u " : L"") + L"\"" + dll + L"\"");
}

// The default (or named) value of a key under HKEY_CLASSES_ROOT; nullopt when absent.
std::optional<std::string> classesValue(const std::string& key, const wchar_t* name = nullptr) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, win32::widen(key).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return std::nullopt;
    wchar_t buf[1024];
    DWORD size = sizeof buf, type = 0;
    LSTATUS s = RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    // An existing key whose value is unset, or does not fit the buffer, gives an empty string
    // rather than nullopt, so testing the optional tests for the key itself.
    if (s != ERROR_SUCCESS) return std::string();
    // The size is in bytes and counts the terminator: "Apartment" takes 20 bytes, so 20 / 2 - 1 =
    // 9 characters are converted. An empty value of 0 bytes subtracts nothing, which keeps the
    // unsigned length from wrapping.
    return win32::narrow(buf, size / sizeof(wchar_t) - (size >= sizeof(wchar_t) ? 1 : 0));
}

const std::string kClsid = "{7C4E2A91-3B5D-4F68-A1C2-9D8E6F0B4A37}";
const std::string kIid = "{2E9B6D14-8A3C-4C71-B5F0-6A1D3E7C9B82}";
const std::string kLibId = "{A5D3F7C2-1E4B-4B96-8C0A-3F2E5D7B9C14}";
const std::string kNvxLibId = "{3D8A5C21-7E4F-4B0A-9C63-58E1F2A4B7D0}";
const std::string kDictionaryClsid = "{3D8A5C24-7E4F-4B0A-9C63-58E1F2A4B7D0}";
const std::string kVectorClsid = "{3D8A5C25-7E4F-4B0A-9C63-58E1F2A4B7D0}";

// The type library's key of this build's bitness; the other build's may sit beside it.
const std::string kSysKind = sizeof(void*) == 8 ? "win64" : "win32";

const std::string kSpreadsheetClsid = "{8B3E5D71-2C4A-4F19-B6E0-7A1D9C3F5E28}";

// Whether the other bitness's build of a class is registered (in the other registry
// view): its ProgID keys, shared by both views, then stay.
bool otherViewServes(const std::string& clsid) {
    const REGSAM other = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    HKEY h = nullptr;
    std::wstring path = win32::widen("Software\\Classes\\CLSID\\" + clsid + "\\InprocServer32");
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | other, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

struct Keys {
    const wchar_t* dll;
    std::vector<std::string> keys;  // every one written by registration, removed by unregistration
    std::vector<std::pair<std::string, std::string>> progIds;  // ProgID key, its class
};
const Keys kServers[] = {
    {L"QelImport.dll",
     {"CLSID\\" + kClsid + "\\InprocServer32", "CLSID\\" + kClsid + "\\ProgID",
      "CLSID\\" + kSpreadsheetClsid + "\\InprocServer32",
      "TypeLib\\" + kLibId + "\\2.0\\0\\" + kSysKind, "Interface\\" + kIid},
     {{"QelImport.Import\\CLSID", kClsid}, {"QelImport.Spreadsheet\\CLSID", kSpreadsheetClsid}}},
    {L"nvx10.dll",
     {"CLSID\\" + kDictionaryClsid + "\\InprocServer32", "CLSID\\" + kVectorClsid + "\\InprocServer32",
      "TypeLib\\" + kNvxLibId + "\\1.0\\0\\" + kSysKind},
     {}},
};

// Registers both servers once before the suite's first test. The Registration test leaves
// nvx10.dll unregistered, so these tests cannot rely on what ran before them. There is no matching
// teardown: the servers stay registered afterwards.
class Registered : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const Keys& s : kServers) ASSERT_EQ(regsvr32(besideMe(s.dll), false), 0);
    }
};

TEST(Registration, RegisterWritesTheKeysAndUnregisterRemovesThem) {
    for (const Keys& s : kServers) {
        SCOPED_TRACE(win32::narrow(s.dll, wcslen(s.dll)));
        ASSERT_EQ(regsvr32(besideMe(s.dll), false), 0);
        for (const std::string& k : s.keys) EXPECT_TRUE(classesValue(k)) << k << " missing";
        for (const auto& [k, clsid] : s.progIds) EXPECT_EQ(classesValue(k), clsid);
        EXPECT_EQ(regsvr32(besideMe(s.dll), true), 0);
        for (const std::string& k : s.keys) EXPECT_FALSE(classesValue(k)) << k << " left behind";
        for (const auto& [k, clsid] : s.progIds)
            EXPECT_EQ(classesValue(k).has_value(), otherViewServes(clsid)) << k << " (other view registered: "
                                                                           << otherViewServes(clsid) << ")";
    }
    // What the class keys say.
    ASSERT_EQ(regsvr32(besideMe(L"QelImport.dll"), false), 0);
    EXPECT_EQ(classesValue("CLSID\\" + kClsid + "\\InprocServer32", L"ThreadingModel"), "Apartment");
    EXPECT_EQ(classesValue("CLSID\\" + kClsid + "\\ProgID"), "QelImport.Import");
    EXPECT_EQ(classesValue("QelImport.Import\\CLSID"), kClsid);
    EXPECT_EQ(classesValue("Interface\\" + kIid + "\\TypeLib"), kLibId);
    std::string server = *classesValue("CLSID\\" + kClsid + "\\InprocServer32");
    EXPECT_EQ(server.substr(server.size() - 13), "QelImport.dll");
}

TEST_F(Registered, TheTypeLibraryDescribesImport) {
    GUID libId;
    ASSERT_TRUE(win32::parseGuid(kLibId, libId));
    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadRegTypeLib(libId, 2, 0, 0, &lib), S_OK);
    TLIBATTR* la = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&la), S_OK);
    EXPECT_EQ(la->wMajorVerNum, 2);
    EXPECT_EQ(la->wMinorVerNum, 0);
    // Made for this build's Windows: a 64-bit library registers under win64 only.
    EXPECT_EQ(la->syskind, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
    lib->ReleaseTLibAttr(la);
    BSTR name = nullptr;
    lib->GetDocumentation(-1, &name, nullptr, nullptr, nullptr);
    EXPECT_EQ(win32::narrow(name), "QelImport");
    SysFreeString(name);

    // The library hands out a dual interface's dispatch side; its vtable side (-1) has
    // the method as declared, with the return-value parameter.
    ITypeInfo* dispatchSide = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(IID__Import, &dispatchSide), S_OK);
    HREFTYPE vtableRef = 0;
    ASSERT_EQ(dispatchSide->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableRef), S_OK);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(dispatchSide->GetRefTypeInfo(vtableRef, &info), S_OK);
    dispatchSide->Release();
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&ta), S_OK);
    const WORD wanted = TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION;
    EXPECT_EQ(ta->wTypeFlags & wanted, wanted);
    info->ReleaseTypeAttr(ta);

    FUNCDESC* fd = nullptr;
    bool found = false;
    for (UINT i = 0; info->GetFuncDesc(i, &fd) == S_OK; ++i) {
        if (fd->memid == 0x60030000) {
            found = true;
            ASSERT_EQ(fd->cParams, 3);
            EXPECT_EQ(fd->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
            EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.vt, VT_I4);
            EXPECT_EQ(fd->lprgelemdescParam[1].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT);
            EXPECT_EQ(fd->lprgelemdescParam[2].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
            // dicExtend points at the container library's Dictionary interface.
            const TYPEDESC& dic = fd->lprgelemdescParam[1].tdesc;
            ASSERT_EQ(dic.vt, VT_PTR);
            ASSERT_EQ(dic.lptdesc->vt, VT_USERDEFINED);
            ITypeInfo* ref = nullptr;
            ASSERT_EQ(info->GetRefTypeInfo(dic.lptdesc->hreftype, &ref), S_OK);
            BSTR refName = nullptr;
            ref->GetDocumentation(MEMBERID_NIL, &refName, nullptr, nullptr, nullptr);
            EXPECT_EQ(win32::narrow(refName), "_Dictionary");
            SysFreeString(refName);
            ITypeLib* refLib = nullptr;
            UINT index = 0;
            ASSERT_EQ(ref->GetContainingTypeLib(&refLib, &index), S_OK);
            TLIBATTR* ra = nullptr;
            refLib->GetLibAttr(&ra);
            EXPECT_EQ(win32::guidText(ra->guid), kNvxLibId);
            EXPECT_EQ(ra->wMajorVerNum, 1);
            refLib->ReleaseTLibAttr(ra);
            refLib->Release();
            ref->Release();
        }
        info->ReleaseFuncDesc(fd);
    }
    EXPECT_TRUE(found) << "no member 0x60030000";
    info->Release();

    // What an object browser shows: the interface's and the class's help strings, and
    // the class at version 1.0.
    auto helpOf = [&](const GUID& guid, WORD* major = nullptr) {
        ITypeInfo* ti = nullptr;
        if (lib->GetTypeInfoOfGuid(guid, &ti) != S_OK) return std::string("(none)");
        BSTR doc = nullptr;
        ti->GetDocumentation(MEMBERID_NIL, nullptr, &doc, nullptr, nullptr);
        std::string text = win32::narrow(doc);
        SysFreeString(doc);
        TYPEATTR* attr = nullptr;
        if (major && ti->GetTypeAttr(&attr) == S_OK) {
            *major = static_cast<WORD>(attr->wMajorVerNum * 100 + attr->wMinorVerNum);
            ti->ReleaseTypeAttr(attr);
        }
        ti->Release();
        return text;
    };
    WORD classVersion = 0;
    EXPECT_EQ(helpOf(CLSID_Import, &classVersion), "QelImport import wizard");
    EXPECT_EQ(classVersion, 100);  // 1.0
    EXPECT_EQ(helpOf(IID__Import), "Imports base prices, opening stock or stock-count results from a workbook");
    lib->Release();
}

TEST(Resources, TheImportIidResourceHoldsTheLengthAndTheIid) {
    // Loading as a data file gives access to the resources without running the DLL's entry point
    // or resolving its imports.
    HMODULE dll = LoadLibraryExW(besideMe(L"QelImport.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(dll);
    HRSRC res = FindResourceW(dll, MAKEINTRESOURCEW(1), L"_IID_IMPORT");
    ASSERT_TRUE(res);
    // 20 bytes are a 4-byte length followed by the 16 bytes of the IID. The length is
    // little-endian, so 16 is stored as 16, 0, 0, 0, and the IID is compared in its in-memory
    // layout.
    ASSERT_EQ(SizeofResource(dll, res), 20u);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(dll, res)));
    const unsigned char length[4] = {16, 0, 0, 0};
    EXPECT_EQ(memcmp(bytes, length, 4), 0);
    EXPECT_EQ(memcmp(bytes + 4, &IID__Import, 16), 0);
    EXPECT_TRUE(FindResourceW(dll, MAKEINTRESOURCEW(1), L"TYPELIB"));
    FreeLibrary(dll);
}

TEST(Resources, TheVersionBlocksNameTheServersAndMarkSelfRegistration) {
    struct Case {
        const wchar_t* dll;
        const char* product;
        const char* internal;
    } cases[] = {{L"QelImport.dll", "QelImport", "QelImport"}, {L"nvx10.dll", "NVX", "nvx10"}};
    for (const Case& c : cases) {
        std::wstring path = besideMe(c.dll);
        DWORD handle = 0, size = GetFileVersionInfoSizeW(path.c_str(), &handle);
        ASSERT_GT(size, 0u);
        // Owns the version data. VerQueryValueW returns pointers into this buffer, so they are not
        // freed and must not be used after it is gone.
        std::vector<char> block(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT len = 0;
        ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
        // The high word is the major number and the low word the minor one, so 0x00010000 is 1.0;
        // with a zero low half the full version is 1.0.0.0.
        EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
        EXPECT_EQ(fixed->dwFileVersionLS, 0u);
        EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
        auto text = [&](const wchar_t* name) -> std::optional<std::string> {
            wchar_t* value = nullptr;
            UINT n = 0;
            // String tables are named by eight hex digits, language first and then code page; 04b0
            // is 1200, UTF-16. A missing entry gives nullopt, which is what the OLESelfRegister
            // check relies on, since it ignores the text.
            std::wstring q = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
            if (!VerQueryValueW(block.data(), q.c_str(), reinterpret_cast<void**>(&value), &n)) return std::nullopt;
            return win32::narrow(value, wcslen(value));
        };
        EXPECT_EQ(text(L"FileVersion"), "1.00");
        EXPECT_EQ(text(L"ProductVersion"), "1.00");
        EXPECT_EQ(text(L"ProductName"), c.product);
        EXPECT_EQ(text(L"InternalName"), c.internal);
        EXPECT_EQ(text(L"OriginalFilename"), win32::narrow(c.dll, wcslen(c.dll)));
        EXPECT_TRUE(text(L"OLESelfRegister")) << "no OLESelfRegister";
    }
}

TEST(ClassObject, ImportIsServedThroughItsVtableAndTheServerUnloadsWhenIdle) {
    HMODULE dll = LoadLibraryW(besideMe(L"QelImport.dll").c_str());
    ASSERT_TRUE(dll);
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnload = HRESULT(STDAPICALLTYPE*)();
    // Through void*: a FARPROC's own type says nothing of the entry point's.
    auto getClassObject = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    auto canUnload = reinterpret_cast<CanUnload>(reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
    ASSERT_TRUE(getClassObject && canUnload);
    EXPECT_EQ(canUnload(), S_OK);

    IClassFactory* factory = nullptr;
    EXPECT_EQ(getClassObject(IID__Import, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(getClassObject(CLSID_Import, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);
    _Import* import = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID__Import, reinterpret_cast<void**>(&import)), S_OK);
    factory->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(import->Import(0, nullptr, &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    UINT count = 0;
    EXPECT_EQ(import->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(import->GetTypeInfo(0, 0, &info), S_OK);
    TYPEATTR* ta = nullptr;
    info->GetTypeAttr(&ta);
    EXPECT_TRUE(IsEqualGUID(ta->guid, IID__Import));
    info->ReleaseTypeAttr(ta);
    info->Release();
    import->Release();
    EXPECT_EQ(canUnload(), S_OK);

    ASSERT_EQ(getClassObject(CLSID_Import, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    factory->LockServer(TRUE);
    factory->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    ASSERT_EQ(getClassObject(CLSID_Import, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(canUnload(), S_OK);
    FreeLibrary(dll);
}

TEST_F(Registered, ContainersAreCreatedByClassIdAndAnswerThroughTheirDualInterfaces) {
    _Dictionary* d = nullptr;
    // Creation goes through the registered class id, so it needs both the fixture's registration
    // and the CoInitializeEx call in main.
    ASSERT_EQ(CoCreateInstance(CLSID_Dictionary, nullptr, CLSCTX_INPROC_SERVER, IID__Dictionary,
                               reinterpret_cast<void**>(&d)),
              S_OK);
    win32::Bstr key("商品编号");
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_I4;
    V_I4(&value) = 7;
    ASSERT_EQ(d->SetValue(key.get(), value), S_OK);
    _Dictionary* copy = nullptr;
    ASSERT_EQ(d->Clone(&copy), S_OK);
    // Emptying the original after cloning shows whether the two share storage: the original must
    // count 0 while the clone still has 1.
    ASSERT_EQ(d->RemoveAll(), S_OK);
    LONG count = -1;
    d->get_Count(&count);
    EXPECT_EQ(count, 0);
    copy->get_Count(&count);
    EXPECT_EQ(count, 1);  // the clone keeps its entries
    VARIANT got;
    ASSERT_EQ(copy->get_Value(key.get(), &got), S_OK);
    EXPECT_EQ(V_VT(&got), VT_I4);
    EXPECT_EQ(V_I4(&got), 7);

    _Vector* v = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Vector, nullptr, CLSCTX_INPROC_SERVER, IID__Vector, reinterpret_cast<void**>(&v)),
              S_OK);
    VARIANT item;
    VariantInit(&item);
    V_VT(&item) = VT_DISPATCH;
    // The variant borrows the pointer without an AddRef, so item is not cleared; the test's own
    // reference is released through copy at the end.
    V_DISPATCH(&item) = copy;
    LONG n = 0;
    ASSERT_EQ(v->Add(item, &n), S_OK);
    EXPECT_EQ(n, 1);
    VARIANT back;
    // Positions start at 1: the first Add reports 1 and the item is read back under that index.
    ASSERT_EQ(v->get_Item(1, &back), S_OK);
    EXPECT_EQ(V_VT(&back), VT_DISPATCH);
    EXPECT_EQ(V_DISPATCH(&back), static_cast<IDispatch*>(copy));  // the same object comes back
    // Releases the reference get_Item handed out and leaves the variant empty, ready for the next
    // call.
    VariantClear(&back);
    // An index out of range is an automation error with its number.
    EXPECT_EQ(v->get_Item(5, &back), static_cast<HRESULT>(0x800A0009u));
    v->Release();
    copy->Release();
    d->Release();
}

}  // namespace

int main(int argc, char** argv) {
    // The apartment is set up before any test creates an object and closed after all of them have
    // run, since interface pointers must not be used past CoUninitialize.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    CoUninitialize();
    return rc;
}
