#pragma once
// Files the spreadsheet of this process never opens as workbooks: the host's own
// database and the files beside it that belong to it. The host names them when it has
// set its database up. A process holding a connection to an SQLite database must not
// open and close any of its files: closing a descriptor drops every POSIX lock the
// process holds on that file, whichever descriptor took it, and the next process to
// close the database would then take the window's journal for its own leftovers.
#include <string>
#include <vector>

namespace excel {

inline constexpr char kMsgHostFile[] = "文件“%s”是本系统的数据库，不是 Excel 工作簿，不能打开。";

// Replaces the list (paths need not exist yet: a journal comes and goes).
void setHostFiles(std::vector<std::string> paths);
// `path` is one of them: the same file by device and inode, under whatever name; looked up
// with stat alone, which opens nothing.
bool isHostFile(const std::string& path);

}  // namespace excel
