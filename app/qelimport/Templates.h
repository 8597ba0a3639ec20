#pragma once
// qelimport template: an empty workbook with the exact header row of an import type, the
// header frozen, widths that fit the titles, and a second sheet that says what each
// column expects. .xls or .xlsx by the file's extension.
#include <string>

#include "excel/writer/WorkbookData.h"

namespace app {

excel::writer::WorkbookData templateBook(int importType, bool gsp, int priceTypes);
// Raises std::runtime_error when the file cannot be written, or when it is there already
// and `overwrite` is false (a clerk's filled-in sheet is not replaced by an empty one).
void writeTemplate(int importType, bool gsp, int priceTypes, const std::string& path, bool overwrite = false);

}  // namespace app
