#pragma once
// Texts of the wizard that more than one file shows: the design and the steps both set
// the note of step 7, and the wizard and the controller both report a workbook that
// cannot be opened.
#include <string>

namespace qelimport {

inline const std::string kMsgOpenFailed = "打开EXCEL文件错误，请检查文件路径与文件类型。";
inline const std::string kNoteImported = "已成功完成导入。请点击“导入完成”或“退出”结束。 ";

}  // namespace qelimport
