#pragma once
// Error numbers the host servers raise, and the texts that go with them. Database
// failures carry the OLE DB numbers a host client knows; recordset misuse carries the
// numbers of the recordset library the component was written against.
#include <cstdint>
#include <string>
#include <string_view>

#include "hostsys/sql/DatabaseError.h"

namespace hostsys {

namespace err {
inline constexpr std::int32_t Fail = static_cast<std::int32_t>(0x80004005u);                // E_FAIL
inline constexpr std::int32_t BadColumnId = static_cast<std::int32_t>(0x80040E11u);         // DB_E_BADCOLUMNID
inline constexpr std::int32_t ErrorsOccurred = static_cast<std::int32_t>(0x80040E21u);      // DB_E_ERRORSOCCURRED
inline constexpr std::int32_t ErrorsInCommand = static_cast<std::int32_t>(0x80040E14u);     // DB_E_ERRORSINCOMMAND
inline constexpr std::int32_t CantConvertValue = static_cast<std::int32_t>(0x80040E07u);    // DB_E_CANTCONVERTVALUE
inline constexpr std::int32_t IntegrityViolation = static_cast<std::int32_t>(0x80040E2Fu);  // DB_E_INTEGRITYVIOLATION
inline constexpr std::int32_t NoTable = static_cast<std::int32_t>(0x80040E37u);             // DB_E_NOTABLE
inline constexpr std::int32_t AuthFailed = static_cast<std::int32_t>(0x80040E4Du);          // DB_SEC_E_AUTH_FAILED
inline constexpr std::int32_t DataOverflow = static_cast<std::int32_t>(0x80040E57u);        // DB_E_DATAOVERFLOW
inline constexpr std::int32_t NoCurrentRecord = static_cast<std::int32_t>(0x800A0BCDu);     // 3021
inline constexpr std::int32_t ItemNotFound = static_cast<std::int32_t>(0x800A0CC1u);        // 3265
inline constexpr std::int32_t ObjectClosed = static_cast<std::int32_t>(0x800A0E78u);        // 3704
}  // namespace err

// Texts shown for failures that concern the database as a whole. None of them names
// the database: the context string, and any password in it, stay out of every message.
inline constexpr std::string_view kTextBadContext = "主机数据库连接串无效";
inline constexpr std::string_view kTextNoDatabase = "无法打开主机数据库：数据库文件不存在、无法读取或不是数据库文件";
inline constexpr std::string_view kTextUnreachable = "无法连接主机数据库服务器，或服务器拒绝了登录";
inline constexpr std::string_view kTextPasswordNeeded = "主机数据库服务器要求密码，请通过 PGPASSWORD 或密码文件提供";
inline constexpr std::string_view kDoingSave = "保存导入数据失败";
inline constexpr std::string_view kTextReadOnly = "主机数据库只能读取，不能写入";
// The same words whether SQLite's busy wait or PostgreSQL's lock timeout ran out.
inline constexpr std::string_view kTextBusy = "主机数据库正被其他用户占用，等候5秒后仍未释放，请稍后再试";
inline constexpr std::string_view kTextConnectionLost = "与主机数据库服务器的连接中断";
inline constexpr std::string_view kTextNothingSaved = "与主机数据库服务器的连接中断，本次导入的数据没有保存";
inline constexpr std::string_view kTextNoCurrentRecord = "记录集没有当前记录（已到记录集开头或末尾）";
inline constexpr std::string_view kTextItemNotFound = "记录集中没有该字段";
inline constexpr std::string_view kTextObjectClosed = "记录集已关闭，不能进行此操作";

// The automation error for a database failure. `doing` says what failed ("执行查询失败");
// for failures of the database as a whole the text stands alone.
struct DatabaseFailure {
    std::int32_t number;
    std::string description;
};
DatabaseFailure describeFailure(const sql::DatabaseError& e, std::string_view doing);

// The database's own text of a failure, as one line on standard error (the log of the
// host servers); never part of a message.
void logDatabaseDetail(std::string_view source, const sql::DatabaseError& e);

// A save refused for one row, as one line on standard error, "[source] 第N行…，不能保存。
// 本次导入未保存任何记录。": the message box of the wizard says only which kind of column.
void logRefusedRow(std::string_view source, std::string_view description);

[[noreturn]] void raiseDatabaseError(const sql::DatabaseError& e, std::string_view source, std::string_view doing);

}  // namespace hostsys
