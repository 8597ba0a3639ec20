#pragma once
// Why a workbook could not be opened. The kind picks the message the user sees;
// the detail says where in the file it went wrong (for logs and tests).
#include <stdexcept>
#include <string>

namespace cells {

enum class ErrorKind {
    FileNotFound,  // no such file
    NotAFile,      // a folder or another non-regular file
    ReadFailed,    // the system refused to read it
    EmptyFile,
    NotAWorkbook,      // neither a compound file nor a BIFF stream
    NoWorkbookStream,  // a compound file without a workbook stream
    Damaged,           // structure broken or truncated
    PasswordProtected,
    OldFormat,  // a BIFF version we do not read
    TooLarge,
    NoWorksheet,  // read, but holds no worksheet (its sheet list is lost, or all are charts)
};

class ReadError : public std::runtime_error {
public:
    ReadError(ErrorKind kind, const std::string& detail) : std::runtime_error(detail), kind_(kind) {}
    ErrorKind kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

[[noreturn]] inline void damaged(const std::string& detail) { throw ReadError(ErrorKind::Damaged, detail); }

}  // namespace cells
