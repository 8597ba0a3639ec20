#pragma once
// A workbook read from an .xls file: the BIFF2 to BIFF8 record streams, in a compound
// file or bare. Everything is decoded when the workbook is opened; afterwards each
// cell is a lookup in its sheet's sorted cell array.
#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "excel/xls/Bytes.h"
#include "excel/xls/Decryptor.h"
#include "excel/cells/Sheet.h"
#include "excel/cells/StringPool.h"

namespace xls {

class BiffWorkbook {
public:
    // Opens a file; throws ReadError saying why it cannot be read.
    static std::unique_ptr<BiffWorkbook> open(const std::string& path,
                                          const std::string& password = kDefaultWorkbookPassword);
    // Reads a workbook held in memory. `fallbackSheetName`, cut to a sheet name's 31
    // characters, names the one sheet of a BIFF2 to BIFF4 file, which has no sheet names
    // of its own.
    static std::unique_ptr<BiffWorkbook> fromBytes(Bytes file, const std::string& fallbackSheetName = "Sheet1",
                                               const std::string& password = kDefaultWorkbookPassword);

    // Worksheets in workbook order (charts, macro sheets and modules are not listed).
    std::size_t sheetCount() const { return sheets_.size(); }
    const cells::Sheet& sheet(std::size_t index) const {
        assert(index < sheets_.size() && "worksheet index out of range");
        return *sheets_[index];
    }
    // Index of the sheet of that name (compared as the spreadsheet does, without case), or -1.
    long findSheet(const std::string& name) const;

    int biffVersion() const { return biff_; }  // 2, 3, 4, 5 or 8
    bool uses1904() const { return date1904_; }
    bool wasEncrypted() const { return encrypted_; }

private:
    BiffWorkbook() = default;
    class Reader;

    cells::StringPool pool_;
    std::vector<std::unique_ptr<cells::Sheet>> sheets_;
    int biff_ = 8;
    bool date1904_ = false;
    bool encrypted_ = false;
};

// An Excel serial date as an OLE date, or false when the serial is not a date the
// spreadsheet can show (negative, or past 9999-12-31). The 1900 system counts a
// 29 February 1900 that never was, so its serials below 60 are one day off.
bool serialToOleDate(double serial, bool date1904, double& ole);

}  // namespace xls
