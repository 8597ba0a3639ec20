#pragma once
// The host's part around the wizard in a window: the batch description the save service
// asks for (with the question before saving over records already there), and the header
// hint after a sheet of another layout.
#include <functional>
#include <optional>
#include <string>

#include "com/Object.h"
#include "hostsys/DuplicatePolicy.h"

namespace app {

using DuplicateQuestion = std::function<std::optional<hostsys::DuplicatePolicy>(const std::string& question)>;
// Installs the form hook and the batch-description provider (policy: ask, by `ask` when
// given, else by a Yes/No/Cancel box of the installed services).
void describeWindowBatches(DuplicateQuestion ask = {});
// When the wizard was left at its header problems and row 1 fits another layout, says so
// in a message box of the host's own ("系统提示", style 64).
void showHeaderHint(const com::ObjectPtr& import, const std::string& context, int importType);

}  // namespace app
