#pragma once
// The errors the spreadsheet instance raises, with their numbers and texts.
#include <cstdint>
#include <string>

#include "com/AutomationError.h"
#include "excel/cells/ReadError.h"

namespace excel {

inline constexpr char kErrorSource[] = "Excel";
// Excel's own "application-defined or object-defined error", used for a failed open.
inline constexpr std::int32_t kOpenFailed = 1004;
inline constexpr std::int32_t kApplicationDefined = 1004;
// RPC_E_SERVERFAULT-style failure of a call into an instance that has quit.
inline constexpr std::int32_t kInstanceGone = static_cast<std::int32_t>(0x800706BAu);

inline constexpr char kMsgFileNotFound[] = "找不到文件“%s”。请检查文件名和路径是否正确。";
inline constexpr char kMsgNotAFile[] = "“%s”不是文件，不能作为工作簿打开。";
inline constexpr char kMsgReadFailed[] = "无法读取文件“%s”。";
inline constexpr char kMsgEmptyFile[] = "文件“%s”是空文件，不是有效的工作簿。";
// A file of no format the spreadsheet reads: the message names those it does read.
inline constexpr char kMsgNotAWorkbook[] =
    "文件“%s”不是可以打开的格式，无法打开。可以打开的格式有：Excel 工作簿（.xls、.xlsx、.xlsm、.xlsb）、"
    "OpenDocument 电子表格（.ods）、文本文件（.csv、.txt）。";
inline constexpr char kMsgDamaged[] = "文件“%s”已损坏，无法读取。";
inline constexpr char kMsgPasswordProtected[] = "工作簿“%s”受密码保护，无法打开。";
inline constexpr char kMsgOldFormat[] = "文件“%s”是不支持的早期 Excel 格式，无法打开。";
inline constexpr char kMsgTooLarge[] = "文件“%s”太大，无法打开。";
inline constexpr char kMsgNoWorksheet[] = "工作簿“%s”中没有可以读取的工作表，无法打开。";
inline constexpr char kMsgNoSuchSheet[] = "下标越界：工作表“%s”不存在。";
inline constexpr char kMsgInstanceGone[] = "远程过程调用失败：Excel 实例已经退出。";

// Puts `arg` in place of the single %s of `pattern`.
std::string formatMessage(const char* pattern, const std::string& arg);

// The open error for a reader failure on `path`.
com::AutomationError openError(const cells::ReadError& e, const std::string& path);

}  // namespace excel
