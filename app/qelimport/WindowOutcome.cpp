/*
 * Connects the wizard's form to the host around a windowed import. describeWindowBatches must run
 * before the import, because its hook catches the form as it is created and its provider reads
 * that form later. showHeaderHint runs after the import returns and rereads the sheet to see
 * whether another layout fits.
 */
#include "WindowOutcome.h"

#include <filesystem>

#include "ProblemLines.h"
#include "SheetLayouts.h"
#include "SheetReader.h"
#include "controller/Import.h"
#include "forms/Services.h"
#include "hostsys/BatchContext.h"
#include "hostsys/HostDatabase.h"
#include "wizard/frmImport.h"

namespace app {

namespace {
qelimport::frmImport* g_shown = nullptr;  // not owned: the controller's form, while it lives
}

void describeWindowBatches(DuplicateQuestion ask) {
    qelimport::Import::setFormCreatedHook([](qelimport::frmImport& f) { g_shown = &f; });
    // The form is read when the provider is called, not now, so the file, sheet and discard counts
    // are those of that moment.
    hostsys::setBatchInfoProvider([ask] {
        hostsys::BatchInfo info;
        info.onExisting = hostsys::DuplicatePolicy::Ask;
        info.ask = ask;
        if (g_shown) {
            const std::string path = g_shown->FilePath();
            info.fileName = std::filesystem::path(path).filename().string();
            info.fileSha256 = hostsys::fileSha256(path);
            info.sheet = g_shown->WorkSheet();
            DiscardCounts d = countDiscards(parseProblems(g_shown->form().control("Text2").text()));
            info.rowsDiscarded = d.rows;
            info.fieldsDiscarded = d.fields;
        }
        return info;
    });
}

// The caller must still hold the import object, since the form is reached through it. An object of
// another class is ignored.
void showHeaderHint(const com::ObjectPtr& import, const std::string& context, int importType) {
    auto imp = std::dynamic_pointer_cast<qelimport::Import>(import);
    if (!imp || !imp->form()) return;
    qelimport::frmImport& f = *imp->form();
    // Left at step 3 with Next disabled: the header check found problems.
    if (f.FuncState() != 3 || f.form().control("cmdNext").enabled()) return;
    std::string hint;
    try {
        // Only the count sheet has two editions, so the flag is not read for other types.
        bool gsp = importType == 3 && hostsys::editionFlag(context);
        // The reader is gone before the message box opens, so its spreadsheet instance does not
        // wait on the user.
        SheetReader sheet(f.FilePath(), f.WorkSheet());
        hint = headerHint(importType, gsp, sheet.headerRow());
    } catch (...) {
        return;  // no hint is better than a second error about the same sheet
    }
    if (!hint.empty()) forms::services().messageBox(hint, 64, "系统提示");
}

}  // namespace app
