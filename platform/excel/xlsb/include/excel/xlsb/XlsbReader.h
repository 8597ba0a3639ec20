#pragma once
// Excel binary workbooks (.xlsb): the same package as .xlsx, its parts BIFF12 records
// instead of XML. The workbook part lists the sheets, the styles part the number
// formats and cell formats (which tell dates), the shared strings part the texts; each
// worksheet's cell records are read into the book as they stream out of the package.
#include <memory>
#include <string>

#include "excel/book/Book.h"
#include "excel/zipxml/ZipArchive.h"

namespace xlsb {

// Whether the package's workbook part `part` is a binary one: it begins with the record
// that begins a binary workbook, where an XML workbook begins with markup.
bool isBinaryWorkbook(const zipxml::ZipArchive& archive, const std::string& part);

// Reads every worksheet of the workbook whose workbook part is `part`; throws
// cells::ReadError when the package cannot be read.
std::unique_ptr<book::Book> read(const zipxml::ZipArchive& archive, const std::string& part);

}  // namespace xlsb
