#include "controller/Import.h"

#include <optional>
#include <vector>

#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "common/MMTS.h"
#include "common/QELPublic.h"
#include "common/WaitCursor.h"
#include "importers/BasePriceTable.h"
#include "importers/CheckData.h"
#include "importers/InitialTable.h"

namespace qelimport {

namespace {
constexpr const char* kSource = "QelImport";
constexpr const char* kExcelProgId = "Excel.Application";
constexpr const char* kTextImportUnderWay = "已有一个导入正在进行，请在它结束后再导入。";

constexpr com::Member kMembers[] = {{"Import", kDispIdImport}};

std::function<void(frmImport&)>& formCreatedHook() {
    static std::function<void(frmImport&)> hook;
    return hook;
}

// The error handlers themselves must return: a reporter that cannot be reached is
// the host's problem, not a reason to let an error out of an event handler.
void reportTrapped() {
    try {
        ReportError(com::currentError(kSource));
    } catch (...) {}
}

// Whether an object answers the members the component relies on of a container: the
// test of "is a Dictionary / Vector" that holds for containers made in any module.
bool answers(const com::ObjectPtr& obj, std::span<const std::string_view> names) {
    for (std::string_view name : names) {
        try {
            obj->getIdsOfNames(name);
        } catch (const com::AutomationError&) {
            return false;
        }
    }
    return true;
}
constexpr std::string_view kDictionaryMembers[] = {"SetValue", "Count", "Clone", "RemoveAll"};
constexpr std::string_view kVectorMembers[] = {"Add", "Clone"};

struct SaveService {
    const char* progId;
    const char* member;
};
std::optional<SaveService> saveServiceFor(std::int32_t type) {
    switch (type) {
    case 1: return SaveService{"OrvQelImport.SaveBasePriceTable", "SaveBasePrice"};
    case 2: return SaveService{"OrvQelImport.SaveInitialData", "SaveInitial"};
    case 3: return SaveService{"OrvQelImport.SaveCheckData", "SaveCheckData"};
    default: return std::nullopt;
    }
}
}  // namespace

void Import::setFormCreatedHook(std::function<void(frmImport&)> hook) { formCreatedHook() = std::move(hook); }

Import::Import() : m_vecData(nvx::Vector::create()) {}

Import::~Import() {
    // Alerts stay off while the instance quits, so it closes its workbook without asking.
    // Whatever the spreadsheet answers now, nothing depends on it.
    if (m_xlApp) {
        try {
            com::callMethod(m_xlApp, "Quit");
        } catch (...) {}
        try {
            com::putProperty(m_xlApp, "DisplayAlerts", com::Variant::boolean(true));
        } catch (...) {}
        m_xlApp.reset();
    }
    m_wsheet.reset();
    m_objImport.reset();
    if (m_frm) m_frm->SetEvents(nullptr);
    m_frm.reset();
    m_vecData.reset();
    m_dicExtend.reset();
}

std::span<const com::Member> Import::members() const { return kMembers; }

com::Variant Import::invoke(com::DispId id, com::InvokeKind, com::Args args) {
    if (id != kDispIdImport) raiseMemberNotFound();
    if (args.empty()) throw com::AutomationError(com::err::ArgumentNotOptional, kSource);
    expectArgs(args, 1, 2);
    std::int32_t type = com::toInt32(args[0].get());
    com::ObjectPtr dic;
    if (args.size() == 2 && !args[1].isMissing()) {
        const com::Variant& v = args[1].get();
        if (v.isObject())
            dic = v.object();
        else if (!v.isEmpty() && !v.isNull())
            throw com::AutomationError(com::err::TypeMismatch, kSource);
        if (dic && !answers(dic, kDictionaryMembers)) throw com::AutomationError(com::err::TypeMismatch, kSource);
    }
    return com::Variant::boolean(DoImport(type, dic));
}

bool Import::DoImport(std::int32_t lngImportType, const com::ObjectPtr& dicExtend) {
    // A call from inside the import (a save service calling back, say) would put a second
    // wizard in place of the one being shown, whose steps then never finish: refused to
    // the caller, and the import under way goes on as it was.
    if (m_blnShowing) throw com::AutomationError(com::err::InvalidCall, kSource, kTextImportUnderWay);
    try {
        if (dicExtend) m_dicExtend = dicExtend;
        m_lngImportType = lngImportType;
        if (!CreateImporter(lngImportType)) return false;
        if (m_frm) m_frm->SetEvents(nullptr);
        m_frm = std::make_shared<frmImport>();
        m_frm->SetEvents(this);
        m_frm->FuncState(1);
        if (formCreatedHook()) formCreatedHook()(*m_frm);
        // Hold the form for the length of the show: the save step may release m_frm.
        std::shared_ptr<frmImport> shown = m_frm;
        m_blnShowing = true;
        struct Shown {
            bool& showing;
            ~Shown() { showing = false; }
        } showing{m_blnShowing};
        shown->Show();
    } catch (...) {
        reportTrapped();
    }
    return false;
}

bool Import::CreateImporter(std::int32_t lngImportType) {
    std::shared_ptr<IImport> importer;
    switch (lngImportType) {
    case 1: importer = std::make_shared<BasePriceTable>(); break;
    case 2: importer = std::make_shared<InitialTable>(); break;
    case 3: importer = std::make_shared<CheckData>(); break;  // reads the edition flag now
    default: return false;
    }
    m_objImport = std::move(importer);
    return true;
}

void Import::HadFilePath(bool& blnSuccess) {
    // Each step is tried even when an earlier one failed; the error state is looked at
    // after the open and after the worksheet lookup.
    std::optional<com::AutomationError> error;
    auto attempt = [&](auto&& step) {
        try {
            step();
        } catch (...) {
            error = com::currentError(kSource);
        }
    };
    std::optional<WaitCursor> wait;
    attempt([&] { wait.emplace(); });
    attempt([&] { m_xlApp = com::createObject(kExcelProgId); });
    attempt([&] { com::putProperty(m_xlApp, "DisplayAlerts", com::Variant::boolean(false)); });
    attempt([&] { com::putProperty(m_xlApp, "Visible", com::Variant::boolean(false)); });
    attempt([&] {
        com::ObjectPtr books = com::getProperty(m_xlApp, "Workbooks").objectOrNull();
        com::callMethod(books, "Open", {com::Arg(com::Variant(m_frm->FilePath()))});
    });
    if (error) {
        try {
            ShowMessage(kMsgOpenFailed, 64, kMsgTitle);
        } catch (...) {}
        return;
    }
    std::string sheetName = m_frm->WorkSheet();
    attempt([&] {
        com::ObjectPtr books = com::getProperty(m_xlApp, "Workbooks").objectOrNull();
        com::ObjectPtr book = com::getProperty(books, "Item", {com::Arg(std::int32_t{1})}).objectOrNull();
        com::ObjectPtr sheets = com::getProperty(book, "Worksheets").objectOrNull();
        com::ObjectPtr sheet =
            com::requireObject(com::getProperty(sheets, "Item", {com::Arg(com::Variant(sheetName))}).objectOrNull());
        m_wsheet = sheet;
    });
    if (error) {
        try {
            ShowMessage(kMsgSheetPrefix + sheetName + kMsgSheetSuffix, 64, kMsgTitle);
        } catch (...) {}
        return;
    }
    blnSuccess = true;
}

void Import::FileChecking(std::string& strMsg, bool& blnSuccess) {
    try {
        WaitCursor wait;
        if (!m_objImport) throw com::AutomationError(com::err::ObjectNotSet, kSource);
        blnSuccess = m_objImport->CheckData(m_wsheet, strMsg);
    } catch (...) {
        reportTrapped();
        blnSuccess = false;
    }
}

void Import::FileReading(std::string& strMsg, bool& blnSuccess) {
    try {
        WaitCursor wait;
        if (!m_objImport) throw com::AutomationError(com::err::ObjectNotSet, kSource);
        // The importer replaces the list with a clone of its own records; a list it was
        // not given (a save service's own Vector) stays held until it does.
        nvx::VectorPtr vecReturn = std::dynamic_pointer_cast<nvx::Vector>(m_vecData);
        const nvx::VectorPtr given = vecReturn;
        blnSuccess = m_objImport->ReadData(m_wsheet, vecReturn, strMsg);
        if (vecReturn != given) m_vecData = vecReturn;
    } catch (...) {
        reportTrapped();
        blnSuccess = false;
    }
}

void Import::DataImporting(std::string& strMsg, bool& blnSuccess) {
    std::optional<WaitCursor> wait;
    com::ObjectPtr service;
    try {
        wait.emplace();
        auto target = saveServiceFor(m_lngImportType);
        if (!target) return;
        if (m_lngImportType == 3) m_blnGsp = com::toBool(isGspVersion());
        service = com::createObject(target->progId);
        com::Variant context(GetPropsString());
        com::Variant records{com::ObjectPtr(m_vecData)};
        com::Variant message(strMsg);
        com::Variant extension{com::ObjectPtr(m_dicExtend)};
        com::Variant gsp = com::Variant::boolean(m_blnGsp);
        std::vector<com::Arg> args{com::Arg(context), com::Arg::byRef(records), com::Arg::byRef(message)};
        if (m_lngImportType == 3) {
            args.push_back(com::Arg::byRef(extension));
            args.push_back(com::Arg::byRef(gsp));
        }
        com::Variant result = com::callMethod(service, target->member, std::move(args));
        // The message argument is the event's own text.
        strMsg = message.isEmpty() ? std::string() : com::toText(message);
        if (m_lngImportType == 3) m_blnGsp = gsp.isEmpty() ? false : com::toBool(gsp);

        // Take back what the service left in the by-reference arguments: an object (the
        // same or another Vector / Dictionary, whoever made it) or none; anything else is 13.
        auto takeBack = [](const com::Variant& v, std::span<const std::string_view> kind) {
            if (!v.isObject() && !v.isEmpty()) throw com::AutomationError(com::err::TypeMismatch, kSource);
            com::ObjectPtr o = v.objectOrNull();
            if (o && !answers(o, kind)) throw com::AutomationError(com::err::TypeMismatch, kSource);
            return o;
        };
        com::ObjectPtr newRecords = takeBack(records, kVectorMembers);
        com::ObjectPtr newExtension;
        if (m_lngImportType == 3) newExtension = takeBack(extension, kDictionaryMembers);
        bool success = com::toBool(result);
        m_vecData = newRecords;
        if (m_lngImportType == 3) m_dicExtend = newExtension;
        blnSuccess = success;
        service.reset();
    } catch (...) {
        com::AutomationError e = com::currentError(kSource);
        try {
            if (e.number() == DB_E_ERRORSINCOMMAND || e.number() == DB_E_CANTCONVERTVALUE) {
                ShowMessage(kMsgDateRange, 48, kMsgTitle);
            } else if (e.number() == DB_E_DATAOVERFLOW) {
                ShowMessage(kMsgNumberRange, 48, kMsgTitle);
            } else {
                ReportError(e);
            }
        } catch (...) {}
        if (m_frm) {
            m_frm->SetEvents(nullptr);
            m_frm->Unload();
        }
        m_frm.reset();
        service.reset();
    }
}

}  // namespace qelimport
