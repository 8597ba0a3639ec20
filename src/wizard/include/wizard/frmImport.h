#pragma once
// The import wizard: a modal seven-step dialog. It does no importing of its own; every
// step that touches the workbook or the host is an event its receiver (the
// controller) handles synchronously, answering through by-reference arguments.
#include <cstdint>
#include <string>

#include "forms/ComboBox.h"
#include "forms/CommandButton.h"
#include "forms/Form.h"
#include "forms/Frame.h"
#include "forms/Label.h"
#include "forms/Line.h"
#include "forms/Services.h"
#include "forms/Strip.h"
#include "forms/TextBox.h"

namespace qelimport {

// The receiver of the form's events.
class frmImportEvents {
public:
    virtual ~frmImportEvents() = default;
    virtual void HadFilePath(bool& blnSuccess) = 0;
    virtual void FileChecking(std::string& strMsg, bool& blnSuccess) = 0;
    virtual void FileReading(std::string& strMsg, bool& blnSuccess) = 0;
    virtual void DataImporting(std::string& strMsg, bool& blnSuccess) = 0;
};

class frmImport {
public:
    frmImport();
    frmImport(const frmImport&) = delete;
    frmImport& operator=(const frmImport&) = delete;

    // Not owned; nullptr: no receiver, so every event comes back unsuccessful.
    void SetEvents(frmImportEvents* receiver) { m_events = receiver; }

    std::string FilePath() const { return m_FilePath; }
    std::string WorkSheet() const { return m_WorkSheet; }
    std::int32_t FuncState() const { return m_FuncState; }
    // Stores the step and nothing else: the screen follows at the next refresh.
    void FuncState(std::int32_t vNewValue) { m_FuncState = vNewValue; }

    // Show the result of reading (step 5) and of importing (step 7).
    void DataReaded(std::string strMsg);
    void DataImported(std::string strMsg);

    // Modal: loads the form (the load handler refreshes the step), runs the modal loop
    // of the installed services and returns when the form has been unloaded.
    void Show();
    // Closes the form; safe from inside an event handler and more than once.
    void Unload() { m_frm.unload(); }
    bool IsLoaded() const { return m_frm.isLoaded(); }

    // The control model, for renderers, drivers and tests.
    forms::Form& form() { return m_frm; }

    // The controls of step 1..7's frame that carry its texts: its title, its note and, at
    // steps 3, 5 and 7, its result box (nullptr at the others). All nullptr for another step.
    struct StepTexts {
        const forms::Label* title = nullptr;
        const forms::Label* note = nullptr;
        const forms::TextBox* result = nullptr;
    };
    StepTexts StepControls(std::int32_t step) const;

private:
    void InitializeComponent();
    void RefreshStep();
    void FocusStep();
    void FileChecked(std::string strMsg);
    bool LoadSheetNames(std::string strFilePath);

    void Form_Load();
    void cmdNext_Click();
    void cmdExit_Click();
    void cmdBro_Click();
    void cboSheet_Click();
    void cboSheet_Change();

    std::int32_t m_FuncState = 0;
    std::string m_FilePath;
    std::string m_WorkSheet;
    frmImportEvents* m_events = nullptr;

    forms::Form m_frm{"frmImport"};
    // The open dialog keeps its file name from one browse to the next.
    forms::OpenFileRequest dlgOpenFile;
    forms::Frame* fraBack[8] = {};
    forms::Label* lblTitle[7] = {};
    forms::Label* lblNote[7] = {};
    forms::TextBox* txtDir = nullptr;
    forms::CommandButton* cmdBro = nullptr;
    forms::Label* Label1 = nullptr;
    forms::ComboBox* cboSheet = nullptr;
    forms::Label* lblTR = nullptr;
    forms::TextBox* txtErr = nullptr;
    forms::TextBox* Text2 = nullptr;
    forms::TextBox* txtEnd = nullptr;
    forms::Strip* picWizard = nullptr;
    forms::CommandButton* cmdNext = nullptr;
    forms::CommandButton* cmdExit = nullptr;
    forms::Line* Line1 = nullptr;
    forms::Line* Line2 = nullptr;
};

}  // namespace qelimport
