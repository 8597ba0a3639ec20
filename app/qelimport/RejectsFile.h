#pragma once
// The rejected rows of a batch run: the sheet's header row, then every row that had a
// problem at the reading step with its original cells, and a reason column holding the
// row's problem lines. The reason column stands one empty column after the sheet's last
// header cell, so a fixed file passes the header check again (the base-price header ends
// at its first empty cell). .csv is UTF-8 with a byte-order mark, so that the
// spreadsheet application opens it as Chinese text, and a text that a spreadsheet would
// evaluate as a formula is written after an apostrophe; .xlsx and .xls keep the cells' types.
#include <string>
#include <vector>

#include "ProblemLines.h"
#include "SheetReader.h"

namespace app {

inline constexpr const char* kReasonTitle = "原因";

// Where the rows went: the file named, or, when an .xls sheet cannot hold them (65,536
// rows of 256 columns), a new .xlsx beside it (r.xls -> r.xlsx, or r-1.xlsx ... when that
// name is taken: no existing file is written over), the .xls named then being removed.
struct RejectsWritten {
    std::string path;
    int rows = 0;  // rejected rows, without the header
};

// Raises std::runtime_error when the file cannot be written or its extension is none
// of .csv, .xlsx, .xls.
RejectsWritten writeRejects(const std::string& path, const std::vector<Problem>& rowProblems,
                            const SheetReader* sheet);

}  // namespace app
