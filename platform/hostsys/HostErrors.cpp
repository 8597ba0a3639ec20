#include "hostsys/HostErrors.h"

#include "com/AutomationError.h"

namespace hostsys {

DatabaseFailure describeFailure(const sql::DatabaseError& e, std::string_view doing) {
    using sql::Failure;
    auto withDetail = [&](std::string_view reason) {
        std::string d(doing);
        d += "：";
        d += reason;
        if (*e.detail()) {
            d += "（";
            d += e.detail();
            d += "）";
        }
        return d;
    };
    switch (e.failure()) {
    case Failure::BadContext: return {err::Fail, std::string(kTextBadContext)};
    case Failure::NoDatabase: return {err::Fail, std::string(kTextNoDatabase)};
    case Failure::Unreachable: return {err::Fail, std::string(kTextUnreachable)};
    case Failure::PasswordNeeded: return {err::AuthFailed, std::string(kTextPasswordNeeded)};
    case Failure::NoSuchTable: return {err::NoTable, withDetail("数据表不存在")};
    case Failure::BadStatement: return {err::ErrorsInCommand, withDetail("SQL语句有误")};
    case Failure::MultipleStatements: return {err::ErrorsInCommand, std::string(doing) + "：一次只能执行一条SQL语句"};
    case Failure::NumericOverflow: return {err::DataOverflow, withDetail("数值超出范围")};
    case Failure::BadValue: return {err::CantConvertValue, withDetail("数据类型不匹配")};
    case Failure::ConstraintViolation: return {err::IntegrityViolation, withDetail("违反数据完整性约束")};
    case Failure::Other: break;
    }
    return {err::Fail, withDetail("数据库操作失败")};
}

void raiseDatabaseError(const sql::DatabaseError& e, std::string_view source, std::string_view doing) {
    DatabaseFailure f = describeFailure(e, doing);
    throw com::AutomationError(f.number, std::string(source), std::move(f.description));
}

}  // namespace hostsys
