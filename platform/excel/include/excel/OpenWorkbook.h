#pragma once
// Opens a workbook by what the file holds, whatever its name says: a compound file or
// BIFF stream is .xls, a zip package is .xlsx/.xlsm or .ods, and anything else is read as
// text (.csv, .txt) when it is text.
#include <memory>
#include <string>

#include "excel/book/Book.h"

namespace excel {

// Throws cells::ReadError saying why the file cannot be opened.
std::unique_ptr<book::Book> openWorkbook(const std::string& path);
// openWorkbook, except that a workbook read moments ago from the same, unchanged file is
// handed out again instead of being read a second time: the wizard opens the workbook
// once to list its sheets and again to import one. A file counts as unchanged while its
// device, inode, size, modification and status-change times (to the nanosecond) are
// those it had when it was read, and it can still be opened for reading. One workbook is
// kept per thread, for one such reuse; after that it lives only as long as its users hold it.
std::shared_ptr<const book::Book> openWorkbookShared(const std::string& path);

}  // namespace excel
