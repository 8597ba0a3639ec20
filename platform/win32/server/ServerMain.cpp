// QelImport.dll: the four server entry points, the class object of Import and its
// dual interface _Import, and our own spreadsheet application, which the component
// opens workbooks with on a PC that has no spreadsheet program.
#include <windows.h>

#include <olectl.h>

#include <vector>

#include "HeadlessWizard.h"
#include "QelImport.h"
#include "com/AutomationError.h"
#include "controller/Import.h"
#include "controller/Server.h"
#include "excel/Application.h"
#include "forms/win32/Win32Services.h"
#include "win32/ClassFactory.h"
#include "win32/ComClasses.h"
#include "win32/Dispatcher.h"
#include "win32/Errors.h"
#include "win32/Identity.h"
#include "win32/Registration.h"
#include "win32/Text.h"

namespace {

constexpr const char* kSource = "QelImport";

// Our spreadsheet application as a registered class of its own. The class registry
// creates it where "Excel.Application" cannot be created; a host may create it by name too.
constexpr const char* kSpreadsheetProgId = "QelImport.Spreadsheet";
constexpr const char* kClsidSpreadsheet = "{8B3E5D71-2C4A-4F19-B6E0-7A1D9C3F5E28}";
constexpr const char* kSpreadsheetProgIdSystem = "Excel.Application";
const std::string kNoSpreadsheet =
    "没有可用的电子表格程序：本机未安装 Excel，QelImport 自带的电子表格程序（QelImport.Spreadsheet）也未注册。";

// The type information of _Import from the library embedded in this DLL; loaded once
// and kept for the life of the module.
ITypeInfo* importTypeInfo() {
    static ITypeInfo* info = win32::embeddedTypeInfo(win32::thisModule(), IID__Import);
    return info;
}

// Import on COM: late-bound calls go through the dispatcher, the vtable's Import
// through the same member.
class ImportObject final : public win32::Dispatcher<_Import> {
public:
    explicit ImportObject(com::ObjectPtr import) : Dispatcher(std::move(import), IID__Import, importTypeInfo()) {}

    HRESULT STDMETHODCALLTYPE Import(LONG lngImportType, _Dictionary* dicExtend, VARIANT_BOOL* result) override {
        if (!result) return E_POINTER;
        *result = VARIANT_FALSE;
        try {
            std::vector<com::Arg> args;
            args.emplace_back(com::Variant(static_cast<std::int32_t>(lngImportType)));
            if (dicExtend) args.emplace_back(com::Variant(win32::objectFor(dicExtend)));
            com::Variant r = object()->invoke(qelimport::kDispIdImport, com::InvokeKind::Method, args);
            *result = com::toBool(r) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        } catch (...) {
            return win32::reportToCaller(com::currentError(kSource), IID__Import);
        }
    }
};

win32::ClassEntry importEntry() {
    return {std::string(qelimport::kClsidImport), std::string(qelimport::kProgId), "QelImport.Import",
            std::string(qelimport::kLibIdQelImport), "2.0"};
}

win32::ClassEntry spreadsheetEntry() {
    return {kClsidSpreadsheet, kSpreadsheetProgId, "QelImport spreadsheet application", "", ""};
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        // The spreadsheet and the host servers are the system's registered classes; with
        // no spreadsheet program installed, ours opens the workbook.
        win32::installComFallback({{kSpreadsheetProgIdSystem, kSpreadsheetProgId, kNoSpreadsheet}});
        // The wizard in a real window, and the user's locale for the value tests.
        forms::win32::installWindowServices();
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (win32::guidText(clsid) == kClsidSpreadsheet) {
        return win32::ClassFactory::classObject(
            []() -> IUnknown* {
                return static_cast<IDispatch*>(new win32::Dispatcher<>(std::make_shared<excel::Application>()));
            },
            riid, out);
    }
    com::Factory factory;
    if (qelimport::DllGetClassObject(win32::guidText(clsid), factory) != qelimport::kServerOk)
        return CLASS_E_CLASSNOTAVAILABLE;
    return win32::ClassFactory::classObject(
        [factory]() -> IUnknown* {
            qelserver::prepareWizardServices();
            return static_cast<_Import*>(new ImportObject(factory()));
        },
        riid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return win32::canUnloadNow(); }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    HMODULE self = win32::thisModule();
    HRESULT hr = win32::registerTypeLib(self);
    if (FAILED(hr)) return SELFREG_E_TYPELIB;
    hr = win32::registerClass(importEntry(), self);
    if (SUCCEEDED(hr)) hr = win32::registerClass(spreadsheetEntry(), self);
    return FAILED(hr) ? SELFREG_E_CLASS : S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    HRESULT hr = win32::unregisterClass(importEntry());
    HRESULT sheet = win32::unregisterClass(spreadsheetEntry());
    if (SUCCEEDED(hr)) hr = sheet;
    HRESULT tl = win32::unregisterTypeLib(win32::thisModule());
    if (FAILED(hr)) return SELFREG_E_CLASS;
    return FAILED(tl) ? SELFREG_E_TYPELIB : S_OK;
}
