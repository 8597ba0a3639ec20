#include "WindowOutcome.h"

#include <filesystem>

#include "DuplicateQuestionText.h"
#include "ProblemLines.h"
#include "EncodingHint.h"
#include "SheetLayouts.h"
#include "SheetReader.h"
#include "batch/BatchDriver.h"
#include "controller/Import.h"
#include "forms/Label.h"
#include "forms/Services.h"
#include "hostsys/BatchContext.h"
#include "hostsys/HostDatabase.h"
#include "wizard/frmImport.h"

namespace app {

namespace {
qelimport::frmImport* g_shown = nullptr;  // not owned: the controller's form, while it lives
constexpr int kStyleInformation = 64;
constexpr const char* kTitle = "系统提示";
}  // namespace

namespace {

// The wizard stays at its saving step with only Exit to go on: that step now says that
// nothing was saved instead of that the import goes on, and the host's box says so too.
void sayNothingSaved() {
    if (g_shown) {
        const forms::Label* note = g_shown->StepControls(6).note;
        if (note) {
            auto* label = dynamic_cast<forms::Label*>(&g_shown->form().control(note->name(), note->index()));
            if (label) label->setCaption(kNothingSaved);
        }
    }
    forms::services().messageBox(kNothingSaved, kStyleInformation, kTitle);
}

}  // namespace

void describeWindowBatches(DuplicateQuestion ask) {
    qelimport::Import::setFormCreatedHook([](qelimport::frmImport& f) { g_shown = &f; });
    hostsys::setBatchInfoProvider([ask] {
        hostsys::BatchInfo info;
        info.onExisting = hostsys::DuplicatePolicy::Ask;
        if (ask)
            info.ask = [ask](const hostsys::DuplicateFinding& finding) {
                std::optional<hostsys::DuplicatePolicy> answer = ask(duplicateQuestionText(finding));
                if (!answer) sayNothingSaved();
                return answer;
            };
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

void showHeaderHint(const com::ObjectPtr& import, const std::string& context, int importType) {
    auto imp = std::dynamic_pointer_cast<qelimport::Import>(import);
    if (!imp || !imp->form()) return;
    qelimport::frmImport& f = *imp->form();
    // Left at step 3 with Next disabled: the header check found problems.
    if (f.FuncState() != 3 || f.form().control("cmdNext").enabled()) return;
    std::string hint;
    try {
        bool gsp = importType == 3 && hostsys::editionFlag(context);
        SheetReader sheet(f.FilePath(), f.WorkSheet());
        hint = headerHint(importType, gsp, sheet.headerRow());
        if (hint.empty()) hint = encodingHint(f.FilePath(), importType, gsp);
    } catch (...) {
        return;  // no hint is better than a second error about the same sheet
    }
    if (!hint.empty()) forms::services().messageBox(hint, kStyleInformation, kTitle);
}

int windowExitStatus(const com::ObjectPtr& import) {
    if (const auto outcome = hostsys::lastSaveOutcome()) {
        // A save that wrote no record: every one was there already (skip), or every row
        // read was left out.
        if (outcome->saved && outcome->recordsSaved == 0 && (outcome->skipped || outcome->rowsDiscarded))
            return outcome->skipped ? batch::kExitDuplicates : batch::kExitAllDiscarded;
        if (outcome->saved)
            return outcome->rowsDiscarded || outcome->fieldsDiscarded || outcome->skipped ? batch::kExitDiscarded : batch::kExitDone;
        if (outcome->refused) return batch::kExitDuplicates;
    }
    auto imp = std::dynamic_pointer_cast<qelimport::Import>(import);
    // The controller lets go of its form when an error ends the wizard.
    if (!imp || !imp->form()) return batch::kExitFailed;
    qelimport::frmImport& f = *imp->form();
    switch (f.FuncState()) {
    case 1:
    case 5: return kExitLeftBeforeSaving;
    case 3: return f.form().control("cmdNext").enabled() ? kExitLeftBeforeSaving : batch::kExitHeaderProblems;
    default: return batch::kExitFailed;  // left at a waiting step: its work failed
    }
}

}  // namespace app
