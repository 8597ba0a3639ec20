/*
 * Keeps a nested busy count that drives the mouse pointer, and passes messages and errors on to
 * the user interface services and a reporter object. Each BeginWait needs a matching EndWait on
 * the same thread, because the count is per thread.
 */
#include "common/QELPublic.h"

#include <cassert>
#include <memory>
#include <vector>

#include "com/ClassRegistry.h"
#include "com/ErrObject.h"
#include "forms/Services.h"

namespace qelimport {

namespace {
thread_local std::int16_t g_intWaitCount = 0;

constexpr const char* kSource = "QelImport";
constexpr const char* kReporterProgId = "ZUBEL.ZUF";
}  // namespace

std::int16_t WaitCount() { return g_intWaitCount; }

void BeginWait() {
    assert(g_intWaitCount >= 0 && "the busy count never goes below zero");
    if (g_intWaitCount == INT16_MAX) throw com::AutomationError(com::err::Overflow, kSource);
    ++g_intWaitCount;
    // Only the step from 0 to 1 sets the hourglass; nested calls just count.
    if (g_intWaitCount == 1) forms::services().setMousePointer(forms::kPointerHourglass);
}

void EndWait() {
    if (g_intWaitCount == INT16_MIN) throw com::AutomationError(com::err::Overflow, kSource);
    --g_intWaitCount;
    // A surplus EndWait takes 0 to -1 and back to 0, so the next BeginWait still starts at 1.
    if (g_intWaitCount < 0) g_intWaitCount = 0;
    assert(g_intWaitCount >= 0 && "the busy count never goes below zero");
    if (g_intWaitCount == 0) forms::services().setMousePointer(forms::kPointerDefault);
}

std::int16_t ShowMessage(const std::string& strPrompt, std::int32_t lngButtons, const std::string& strTitle) {
    std::int32_t style = lngButtons;
    // These four styles all go out as 36; 16, say, passes unchanged.
    if (style == 32 || style == 33 || style == 35 || style == 36) style = 36;
    return static_cast<std::int16_t>(forms::services().messageBox(strPrompt, style, strTitle));
}

void ReportError(const com::AutomationError& objErr) {
    com::ObjectPtr reporter = com::createObject(kReporterProgId);
    com::Variant err(std::make_shared<com::ErrObject>(objErr));
    std::vector<com::Arg> args;
    // Passed by reference, so err must outlive the call.
    args.push_back(com::Arg::byRef(err));
    com::callMethod(reporter, "HandleError", std::move(args));
}

}  // namespace qelimport
