#include "wizard/frmImport.h"

#include <optional>
#include <vector>

#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "com/Object.h"
#include "common/QELPublic.h"
#include "wizard/frmImportTexts.h"

namespace qelimport {

namespace {
const std::string kNextCheck = "开始检查文件 >";
const std::string kNextRead = "开始读入文件 >";
const std::string kNextImport = "开始导入数据 >";
const std::string kNextDone = "导入完成";

const std::string kCheckPassed = "文件格式正确。";
const std::string kNoteCheckPassed = "文件检查完毕。请点击“开始读入文件”继续。";
const std::string kReadClean = "读入过程中无异常发生。";
const std::string kImportClean = "导入过程中无异常发生。";

const std::string kOpenTitle = "选择引入的EXCEL文件";
// Every format the spreadsheet opens first, then the .xls entry as it always was.
const std::string kOpenFilter =
    "Microsoft Excel 文件 (*.xls;*.xlsx;*.xlsm;*.xlsb;*.csv;*.txt;*.ods)|*.xls;*.xlsx;*.xlsm;*.xlsb;*.csv;*.txt;*.ods|"
    "Microsoft Excel 文件 (*.xls)|*.xls";
const std::string kErrNumber = "错误号：";
const std::string kErrDescription = "错误描述：";
const std::string kListFailed = "读取Excel文件时出现错误：";
const std::string kChooseAgain = "请重新指定文件。";
const std::string kPickSheet = "请在下拉框中选择表名。";

constexpr std::int32_t kStyleInformation = 64;
constexpr std::int32_t kStyleCritical = 16;
constexpr const char* kExcelProgId = "Excel.Application";

// Runs one step of opening the workbook; a failure only replaces the last error,
// so that every step is tried and the last failure is the one reported.
template <class F>
void attempt(std::optional<com::AutomationError>& lastError, F&& step) {
    // A success does not clear an earlier failure: if setting Visible fails and Open works,
    // lastError is still set and LoadSheetNames gives up.
    try {
        step();
    } catch (...) {
        lastError = com::currentError(kExcelProgId);
    }
}
}  // namespace

frmImport::frmImport() {
    InitializeComponent();
    // The handlers capture a bare this, so the form must stay at its address for as long as its
    // controls can raise events.
    m_frm.onLoad = [this] { Form_Load(); };
    cmdNext->onClick = [this] { cmdNext_Click(); };
    cmdExit->onClick = [this] { cmdExit_Click(); };
    cmdBro->onClick = [this] { cmdBro_Click(); };
    cboSheet->onClick = [this] { cboSheet_Click(); };
    cboSheet->onChange = [this] { cboSheet_Change(); };
}

void frmImport::Show() { m_frm.showModal(); }

void frmImport::Form_Load() { RefreshStep(); }

void frmImport::RefreshStep() {
    for (int i = 1; i <= 7; ++i) fraBack[i]->setVisible(i == m_FuncState);
    switch (m_FuncState) {
    case 1:
        cmdNext->setCaption(kNextCheck);
        cmdNext->setEnabled(true);
        break;
    case 3:
        cmdNext->setCaption(kNextRead);
        cmdNext->setEnabled(true);
        break;
    case 5:
        cmdNext->setCaption(kNextImport);
        cmdNext->setEnabled(true);
        break;
    case 7:
        cmdNext->setCaption(kNextDone);
        cmdNext->setEnabled(true);
        break;
    case 2:
    case 4:
    case 6: cmdNext->setEnabled(false); break;
    default: break;
    }
    FocusStep();
}

// The keyboard focus of a step: its Next button when that can be pressed, so that Enter
// goes on; else Browse at step 1, the result box at a result step, and the form itself
// at a waiting step. Never Exit, where an Enter meant for the step would close the wizard.
void frmImport::FocusStep() {
    if (cmdNext->acceptsInput())
        cmdNext->setFocus();
    else if (m_FuncState == 1)
        cmdBro->setFocus();
    else if (m_FuncState == 3)
        txtErr->setFocus();
    else if (m_FuncState == 5)
        Text2->setFocus();
    else if (m_FuncState == 7)
        txtEnd->setFocus();
    else
        m_frm.setFocus();
}

// Each event runs only while the form is still open and has a receiver: an Exit or a
// close handled in the message pass, or a handler that closed the form, ends the click.
void frmImport::cmdNext_Click() {
    // Starts false, so the first event of a click must set it to true for the wizard to move on.
    bool blnSuccess = false;
    std::string strMsg;
    switch (m_FuncState) {
    case 1:
        // State and display change before doEvents, so that the running step's page can be painted
        // before the long call holds up the window.
        FuncState(2);
        RefreshStep();
        forms::services().doEvents();
        if (!IsLoaded() || !m_events) return;
        m_events->HadFilePath(blnSuccess);
        // The handler may have closed the form or let go of it.
        if (!blnSuccess || !IsLoaded() || !m_events) return;
        // blnSuccess arrives here as true from HadFilePath, so FileChecking has to set it to false
        // to hold the wizard back.
        m_events->FileChecking(strMsg, blnSuccess);
        if (blnSuccess && IsLoaded()) FileChecked(strMsg);
        break;
    case 3:
        FuncState(4);
        RefreshStep();
        forms::services().doEvents();
        if (!IsLoaded() || !m_events) return;
        m_events->FileReading(strMsg, blnSuccess);
        if (blnSuccess && IsLoaded()) DataReaded(strMsg);
        break;
    case 5:
        FuncState(6);
        RefreshStep();
        forms::services().doEvents();
        if (!IsLoaded() || !m_events) return;
        m_events->DataImporting(strMsg, blnSuccess);
        if (blnSuccess && IsLoaded()) DataImported(strMsg);
        break;
    // Step 7 lands here: Next then closes the wizard.
    default: cmdExit_Click(); break;
    }
}

void frmImport::cmdExit_Click() { Unload(); }

void frmImport::FileChecked(std::string strMsg) {
    FuncState(3);
    RefreshStep();
    if (!strMsg.empty()) {
        txtErr->setText(strMsg);
        cmdNext->setEnabled(false);
        FocusStep();
    } else {
        txtErr->setText(kCheckPassed);
        lblNote[3]->setCaption(kNoteCheckPassed);
    }
}

void frmImport::DataReaded(std::string strMsg) {
    FuncState(5);
    RefreshStep();
    // Unlike after the check, a message does not disable Next: the user may read it and still go
    // on to import.
    Text2->setText(strMsg.empty() ? kReadClean : strMsg);
}

void frmImport::DataImported(std::string strMsg) {
    FuncState(7);
    RefreshStep();
    txtEnd->setText(strMsg.empty() ? kImportClean : strMsg);
    lblNote[5]->setCaption(kNoteImported);
}

void frmImport::cmdBro_Click() {
    dlgOpenFile.title = kOpenTitle;
    dlgOpenFile.filter = kOpenFilter;
    m_FilePath = forms::services().showOpenFile(dlgOpenFile);
    if (!m_FilePath.empty()) {
        lblTR->setVisible(true);
        txtDir->setText(m_FilePath);
        LoadSheetNames(m_FilePath);
    }
    // The dialog gave the focus back to Browse; Enter now goes on with the file chosen.
    FocusStep();
}

void frmImport::cboSheet_Click() { m_WorkSheet = cboSheet->text(); }

void frmImport::cboSheet_Change() { m_WorkSheet = cboSheet->text(); }

bool frmImport::LoadSheetNames(std::string strFilePath) {
    bool blnResult = false;
    com::ObjectPtr objExcel;
    com::ObjectPtr wsheet;

    // Opening: every step is tried; the last failure decides.
    std::optional<com::AutomationError> lastError;
    attempt(lastError, [&] { objExcel = com::createObject(kExcelProgId); });
    // Hidden and without alerts, so that no Excel prompt waits unseen for an answer while the
    // workbook opens.
    attempt(lastError, [&] { com::putProperty(objExcel, "Visible", com::Variant::boolean(false)); });
    attempt(lastError, [&] { com::putProperty(objExcel, "DisplayAlerts", com::Variant::boolean(false)); });
    attempt(lastError, [&] {
        com::ObjectPtr books = com::getProperty(objExcel, "Workbooks").objectOrNull();
        com::callMethod(books, "Open", {com::Arg(strFilePath)});
    });
    if (lastError) {
        // The instance is only dropped: it may never have opened anything.
        ShowMessage(kMsgOpenFailed + "\r\n" + kErrNumber + std::to_string(lastError->number()) + "\r\n" +
                        kErrDescription + lastError->description(),
                    kStyleInformation, kMsgTitle);
        return false;
    }

    try {
        forms::services().doEvents();
        cboSheet->clear();
        com::ObjectPtr books = com::getProperty(objExcel, "Workbooks").objectOrNull();
        com::ObjectPtr book = com::getProperty(books, "Item", {com::Arg(std::int32_t{1})}).objectOrNull();
        com::ObjectPtr sheets = com::getProperty(book, "Worksheets").objectOrNull();
        const std::int32_t count = com::toInt32(com::getProperty(sheets, "Count"));
        // Kept aside so the first sheet can be shown once the list is full. With no worksheets it
        // stays empty, and the load still counts as successful.
        std::string strFirst;
        for (std::int32_t i = 1; i <= count; ++i) {
            wsheet = com::getProperty(sheets, "Item", {com::Arg(i)}).objectOrNull();
            std::string strName = com::toText(com::getProperty(wsheet, "Name"));
            cboSheet->addItem(strName);
            if (i == 1) strFirst = strName;
        }
        cboSheet->setText(strFirst);
        lblTR->setCaption(kPickSheet);
        blnResult = true;
    } catch (...) {
        com::AutomationError e = com::currentError(kExcelProgId);
        // A failure on the third sheet, say, would leave two names in the box; a half-filled list
        // is not offered.
        cboSheet->clear();
        ShowMessage(kListFailed + "\r\n" + e.description() + "\r\n" + kChooseAgain, kStyleCritical, kMsgTitle);
        blnResult = false;
    }

    // Clean-up. A failure here must not escape the browse click, and the instance is
    // still told to quit when giving its alerts back failed.
    if (objExcel) {
        try {
            com::putProperty(objExcel, "DisplayAlerts", com::Variant::boolean(true));
        } catch (...) {}
        try {
            com::callMethod(objExcel, "Quit");
        } catch (...) {}
        objExcel.reset();
    }
    // A reference still held to a sheet can keep the Excel process alive after Quit, so the one
    // left from the loop is dropped before the last message pass.
    wsheet.reset();
    forms::services().doEvents();
    return blnResult;
}

}  // namespace qelimport
