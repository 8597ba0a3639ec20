#pragma once
// The host's part around the wizard in a window: the batch description the save service
// asks for (with the question before saving over records already there), the header
// hint after a sheet of another layout, and the exit status of the window's run.
#include <functional>
#include <optional>
#include <string>

#include "com/Object.h"
#include "hostsys/DuplicatePolicy.h"

namespace app {

// The window's exit status when the clerk left before anything was saved.
inline constexpr int kExitLeftBeforeSaving = 1;
// The host's box after 取消 at the question.
inline constexpr const char* kNothingSaved = "未保存任何记录。";

using DuplicateQuestion = std::function<std::optional<hostsys::DuplicatePolicy>(const std::string& question)>;
// Installs the form hook and the batch-description provider (policy: ask, by `ask` with
// the question's text when given, else by a Yes/No/Cancel box of the installed services).
// After 取消 the waiting step says that nothing was saved, and so does a box of the host's.
void describeWindowBatches(DuplicateQuestion ask = {});
// When the wizard was left at its header problems and row 1 fits another layout, says so
// in a message box of the host's own ("系统提示", style 64).
void showHeaderHint(const com::ObjectPtr& import, const std::string& context, int importType);
// The batch run's statuses for what the window's import came to (lastSaveOutcome and the
// step the wizard was left at): 0 saved whole, 4 saved with rows or fields discarded or
// records skipped, 5 nothing saved for duplicates (refused or 取消), 2 left at the header
// problems, 3 a step failed or an error closed the wizard, 1 left before saving.
int windowExitStatus(const com::ObjectPtr& import);

}  // namespace app
