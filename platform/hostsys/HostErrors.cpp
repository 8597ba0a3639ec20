#include "hostsys/HostErrors.h"

#include <cstdio>

#include "com/AutomationError.h"

namespace hostsys {

// Failures to reach or open a database carry a fixed text; the others start with `doing`. With
// "设置主机数据库失败" and NoSuchTable the text is "设置主机数据库失败：数据表不存在".
DatabaseFailure describeFailure(const sql::DatabaseError& e, std::string_view doing) {
    using sql::Failure;
    // The system's own words only: the server's text may name its internal objects
    // (constraints, catalog tables) and goes to the log line instead.
    auto said = [&](std::string_view reason) {
        std::string d(doing);
        d += "：";
        d += reason;
        return d;
    };
    switch (e.failure()) {
    case Failure::BadContext: return {err::Fail, std::string(kTextBadContext)};
    case Failure::NoDatabase: return {err::Fail, std::string(kTextNoDatabase)};
    case Failure::Unreachable: return {err::Fail, std::string(kTextUnreachable)};
    case Failure::PasswordNeeded: return {err::AuthFailed, std::string(kTextPasswordNeeded)};
    case Failure::NoSuchTable: return {err::NoTable, said("数据表不存在")};
    case Failure::BadStatement: return {err::ErrorsInCommand, said("SQL语句有误")};
    case Failure::MultipleStatements: return {err::ErrorsInCommand, said("一次只能执行一条SQL语句")};
    case Failure::NumericOverflow: return {err::DataOverflow, said("数值超出范围")};
    case Failure::BadValue: return {err::CantConvertValue, said("数据类型不匹配")};
    case Failure::ConstraintViolation: return {err::IntegrityViolation, said("违反数据完整性约束")};
    case Failure::ReadOnly: return {err::Fail, said(kTextReadOnly)};
    case Failure::Busy: return {err::Fail, said(kTextBusy)};
    case Failure::ConnectionLost: return {err::Fail, said(kTextConnectionLost)};
    case Failure::TextNotStorable: return {err::ErrorsOccurred, said("文本含有数据库无法保存的字符")};
    // Leaves the switch for the general text below, which also serves a value that has no case
    // here.
    case Failure::Other: break;
    }
    return {err::Fail, said("数据库操作失败")};
}

void logDatabaseDetail(std::string_view source, const sql::DatabaseError& e) {
    using sql::Failure;
    // Failures of the database as a whole say all there is in their own text (and
    // SQLite's would name the file).
    switch (e.failure()) {
    case Failure::BadContext:
    case Failure::NoDatabase:
    case Failure::Unreachable:
    case Failure::PasswordNeeded: return;
    default: break;
    }
    if (!*e.detail()) return;
    std::string line = "[";
    line += source;
    line += "] database: ";
    // Each control character becomes a space, so a server text of several lines stays one log
    // line; the cast keeps UTF-8 bytes from counting as control characters.
    for (const char* p = e.detail(); *p; ++p) line += static_cast<unsigned char>(*p) < 0x20 ? ' ' : *p;
    line += '\n';
    // One call for the whole line, so that lines from several threads do not mix.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void logRefusedRow(std::string_view source, std::string_view description) {
    std::string line = "[";
    line += source;
    line += "] ";
    for (char c : description) line += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    line += "本次导入未保存任何记录。\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Does not return. The detail is logged before the throw because the new error carries only the
// system's own words.
void raiseDatabaseError(const sql::DatabaseError& e, std::string_view source, std::string_view doing) {
    DatabaseFailure f = describeFailure(e, doing);
    logDatabaseDetail(source, e);
    throw com::AutomationError(f.number, std::string(source), std::move(f.description));
}

}  // namespace hostsys
