#pragma once
// Opens a workbook by what the file holds, whatever its name says: a compound file or
// BIFF stream is .xls, a zip package is .xlsx/.xlsm or .ods, and text is comma-separated.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "excel/book/Book.h"

namespace excel {

// Throws xls::XlsError saying why the file cannot be opened.
std::unique_ptr<book::Book> openWorkbook(const std::string& path);
// The same for bytes in memory; `path` names the file (a text file's sheet is named after it).
std::unique_ptr<book::Book> readWorkbook(std::span<const std::uint8_t> bytes, const std::string& path);

}  // namespace excel
