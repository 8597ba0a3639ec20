#include "excel/ExcelErrors.h"

#include "excel/InstanceState.h"

namespace excel {

// Replaces only the first %s and returns a pattern without one unchanged; the argument is inserted
// literally, so a percent sign in a path stays as it is.
std::string formatMessage(const char* pattern, const std::string& arg) {
    std::string s(pattern);
    if (auto at = s.find("%s"); at != std::string::npos) s.replace(at, 2, arg);
    return s;
}

com::AutomationError openError(const cells::ReadError& e, const std::string& path) {
    const char* pattern = kMsgDamaged;
    switch (e.kind()) {
    case cells::ErrorKind::FileNotFound: pattern = kMsgFileNotFound; break;
    case cells::ErrorKind::NotAFile: pattern = kMsgNotAFile; break;
    case cells::ErrorKind::ReadFailed: pattern = kMsgReadFailed; break;
    case cells::ErrorKind::EmptyFile: pattern = kMsgEmptyFile; break;
    case cells::ErrorKind::NotAWorkbook:
    case cells::ErrorKind::NoWorkbookStream: pattern = kMsgNotAWorkbook; break;
    case cells::ErrorKind::Damaged: pattern = kMsgDamaged; break;
    case cells::ErrorKind::PasswordProtected: pattern = kMsgPasswordProtected; break;
    case cells::ErrorKind::OldFormat: pattern = kMsgOldFormat; break;
    case cells::ErrorKind::TooLarge: pattern = kMsgTooLarge; break;
    case cells::ErrorKind::NoWorksheet: pattern = kMsgNoWorksheet; break;
    }
    return com::AutomationError(kOpenFailed, kErrorSource, formatMessage(pattern, path));
}

void raiseInstanceGone() { throw com::AutomationError(kInstanceGone, kErrorSource, kMsgInstanceGone); }

}  // namespace excel
