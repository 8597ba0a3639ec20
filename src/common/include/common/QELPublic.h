#pragma once
// Shared services of the component: the counted busy pointer, the one way to show a
// message box, and the hand-over of unexpected errors to the host's error reporter.
#include <cstdint>
#include <string>

#include "com/AutomationError.h"

namespace qelimport {

inline const std::string kMsgTitle = "系统提示";

// Busy periods open on this thread. Never below 0.
std::int16_t WaitCount();

void BeginWait();
void EndWait();

// Shows a modal message box and returns the answer code. 32, 33, 35 and 36 become 36
// (question icon with Yes and No); every other style is used as given.
std::int16_t ShowMessage(const std::string& strPrompt, std::int32_t lngButtons, const std::string& strTitle);

// Hands the error (number, source, description) to a fresh instance of the host's error
// reporter. Traps nothing: a reporter that cannot be created raises to the caller.
void ReportError(const com::AutomationError& objErr);

}  // namespace qelimport
