#pragma once
// Import: the component's one public class. Picks the importer for the type code,
// shows the wizard modally and serves its four events: open the workbook, check the
// header, read the rows, hand the records to the host's save service.
#include <cstdint>
#include <memory>
#include <string>

#include "com/Object.h"
#include "importers/IImport.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"
#include "wizard/frmImport.h"
#include "wizard/frmImportTexts.h"

namespace qelimport {

inline constexpr com::DispId kDispIdImport = 0x60030000;

// Message texts of the controller.
inline const std::string kMsgSheetPrefix = "打开指定EXCEL工作薄“";
inline const std::string kMsgSheetSuffix = "”错误，请检查EXCEL文件。";
inline const std::string kMsgDateRange = "输入的日期超出范围，不能正确保存，请检查Excel文件中的日期型列，重新导入。";
inline const std::string kMsgNumberRange = "输入的数值超出范围，不能正确保存，请检查Excel文件中的数值型列，重新导入。";

// The OLE DB error numbers the save step turns into messages of their own.
inline constexpr std::int32_t DB_E_ERRORSINCOMMAND = static_cast<std::int32_t>(0x80040E14u);
inline constexpr std::int32_t DB_E_CANTCONVERTVALUE = static_cast<std::int32_t>(0x80040E07u);
inline constexpr std::int32_t DB_E_DATAOVERFLOW = static_cast<std::int32_t>(0x80040E57u);

class Import final : public com::Object, private frmImportEvents {
public:
    Import();
    ~Import() override;

    // Always False: the outcome reaches the user through the wizard and message boxes.
    // dicExtend is any object that answers as a Dictionary: the host's own, made in
    // another module, is called through its members and never cast to ours.
    // Called again while its wizard is shown (from a save service, say), it raises
    // number 5 "an import is under way" and leaves the wizard as it is.
    bool DoImport(std::int32_t lngImportType, const com::ObjectPtr& dicExtend = nullptr);

    com::Variant invoke(com::DispId id, com::InvokeKind kind, com::Args args) override;
    std::string_view className() const override { return "QelImport.Import"; }

    // What the controller holds, for the host client and for tests.
    const com::ObjectPtr& xlApp() const { return m_xlApp; }
    const com::ObjectPtr& wsheet() const { return m_wsheet; }
    const std::shared_ptr<IImport>& importer() const { return m_objImport; }
    const std::shared_ptr<frmImport>& form() const { return m_frm; }
    const com::ObjectPtr& vecData() const { return m_vecData; }
    const com::ObjectPtr& dicExtend() const { return m_dicExtend; }
    std::int32_t importType() const { return m_lngImportType; }
    bool blnGsp() const { return m_blnGsp; }

    // Called by the host client right after a form is created, before it is shown
    // (batch mode and the window attach their drivers here).
    static void setFormCreatedHook(std::function<void(frmImport&)> hook);

protected:
    std::span<const com::Member> members() const override;

private:
    bool CreateImporter(std::int32_t lngImportType);

    void HadFilePath(bool& blnSuccess) override;
    void FileChecking(std::string& strMsg, bool& blnSuccess) override;
    void FileReading(std::string& strMsg, bool& blnSuccess) override;
    void DataImporting(std::string& strMsg, bool& blnSuccess) override;

    com::ObjectPtr m_xlApp;
    com::ObjectPtr m_wsheet;
    std::shared_ptr<IImport> m_objImport;
    std::shared_ptr<frmImport> m_frm;
    std::int32_t m_lngImportType = 0;
    // A Vector and a Dictionary, ours or the save service's: reached through their members.
    com::ObjectPtr m_vecData;
    com::ObjectPtr m_dicExtend;
    bool m_blnGsp = false;
    bool m_blnShowing = false;  // the wizard is shown: Import is not entered again
};

}  // namespace qelimport
