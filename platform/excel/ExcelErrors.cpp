/*
 * Turns workbook reader failures into automation errors under one number and source, leaving the
 * description to tell causes apart, and raises the separate error for an instance that has ended.
 */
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

com::AutomationError openError(const xls::XlsError& e, const std::string& path) {
    // Covers a kind the switch does not list, so pattern is never left unset.
    const char* pattern = kMsgDamaged;
    switch (e.kind()) {
    case xls::ErrorKind::FileNotFound: pattern = kMsgFileNotFound; break;
    case xls::ErrorKind::NotAFile: pattern = kMsgNotAFile; break;
    case xls::ErrorKind::ReadFailed: pattern = kMsgReadFailed; break;
    case xls::ErrorKind::EmptyFile: pattern = kMsgEmptyFile; break;
    case xls::ErrorKind::NotAWorkbook:
    case xls::ErrorKind::NoWorkbookStream: pattern = kMsgNotAWorkbook; break;
    case xls::ErrorKind::Damaged: pattern = kMsgDamaged; break;
    case xls::ErrorKind::PasswordProtected: pattern = kMsgPasswordProtected; break;
    case xls::ErrorKind::OldFormat: pattern = kMsgOldFormat; break;
    case xls::ErrorKind::TooLarge: pattern = kMsgTooLarge; break;
    case xls::ErrorKind::NoWorksheet: pattern = kMsgNoWorksheet; break;
    }
    return com::AutomationError(kOpenFailed, kErrorSource, formatMessage(pattern, path));
}

void raiseInstanceGone() { throw com::AutomationError(kInstanceGone, kErrorSource, kMsgInstanceGone); }

}  // namespace excel
