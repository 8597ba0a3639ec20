#include "excel/xlsb/XlsbReader.h"

#include <algorithm>
#include <map>
#include <vector>

#include "com/Progress.h"
#include "excel/cells/CodePage.h"
#include "excel/cells/DateFormat.h"
#include "excel/cells/ReadError.h"
#include "excel/xls/BiffWorkbook.h"
#include "excel/xls/Rk.h"
#include "excel/xlsb/RecordStream.h"
#include "excel/xlsb/Records.h"
#include "excel/zipxml/Relationships.h"

namespace xlsb {

using cells::CellKind;
using cells::ErrorKind;
using cells::ReadError;
using xls::Cursor;

namespace {

// XLWideString: a count of UTF-16 units (u32), then the units; appended as UTF-8. A count
// the record cannot hold is damage, not an allocation.
void wideString(Cursor& c, std::string& out) {
    std::uint32_t units = c.u32();
    xls::Bytes text = c.take(std::size_t{units} * 2);
    cells::appendUtf16le(out, text.data(), units);
}

// XLNullableWideString: the same, 0xFFFFFFFF for no string.
void nullableWideString(Cursor& c, std::string& out) {
    if (c.fits(4) && xls::le32(c.rest().data()) == 0xFFFFFFFFu) {
        c.skip(4);
        return;
    }
    wideString(c, out);
}

// --- Workbook part
struct SheetEntry {
    std::string name;
    std::string relId;
};

struct WorkbookInfo {
    std::vector<SheetEntry> sheets;
    bool date1904 = false;
};

// BrtWbProp (0x0099): flags u32, bit 0 the 1904 date system; the rest is not needed
// (and some writers leave it out).
void parseWbProp(const Record& r, WorkbookInfo& wb) {
    Cursor c(r.body, "the workbook properties record");
    if (c.fits(4)) wb.date1904 = (c.u32() & 1) != 0;
}

// BrtBundleSh (0x009C): visibility u32, tab id u32, relationship id (nullable wide
// string), sheet name (wide string).
void parseBundleSh(const Record& r, WorkbookInfo& wb) {
    Cursor c(r.body, "a sheet record");
    c.skip(8);
    SheetEntry e;
    nullableWideString(c, e.relId);
    wideString(c, e.name);
    wb.sheets.push_back(std::move(e));
}

WorkbookInfo readWorkbookPart(const zipxml::ZipArchive& archive, const std::string& part) {
    WorkbookInfo wb;
    RecordStream records(archive, part);
    Record r;
    while (records.next(r, [](std::uint16_t id) { return id == rec::WbProp || id == rec::BundleSh; })) {
        if (r.id == rec::WbProp)
            parseWbProp(r, wb);
        else
            parseBundleSh(r, wb);
    }
    return wb;
}

// --- Styles part: which cell formats show dates
class Styles {
public:
    // BrtFmt (0x002C): format id u16, format code (wide string).
    void parseFmt(const Record& r) {
        Cursor c(r.body, "a number format record");
        std::uint16_t id = c.u16();
        std::string code;
        wideString(c, code);
        customIsDate_[id] = cells::isDateFormatString(code);
    }
    // BrtXF (0x002F) among the cell formats: parent u16, number format id u16, ...
    void parseXf(const Record& r) {
        Cursor c(r.body, "a cell format record");
        c.skip(2);
        xfFormat_.push_back(c.u16());
    }
    // Once the part is read (its formats may come after the cell formats that use them).
    std::vector<std::uint8_t> datesByXf() const {
        std::vector<std::uint8_t> out;
        out.reserve(xfFormat_.size());
        for (std::uint16_t id : xfFormat_) {
            auto it = customIsDate_.find(id);
            out.push_back(it != customIsDate_.end() ? it->second : cells::isBuiltinDateFormat(id));
        }
        return out;
    }

private:
    std::map<std::uint16_t, bool> customIsDate_;
    std::vector<std::uint16_t> xfFormat_;
};

std::vector<std::uint8_t> readStylesPart(const zipxml::ZipArchive& archive, const std::string& part) {
    Styles styles;
    RecordStream records(archive, part);
    Record r;
    bool inCellXfs = false;
    while (records.next(r, [](std::uint16_t id) {
        return id == rec::Fmt || id == rec::Xf || id == rec::BeginCellXfs || id == rec::EndCellXfs;
    })) {
        switch (r.id) {
        case rec::Fmt: styles.parseFmt(r); break;
        case rec::BeginCellXfs: inCellXfs = true; break;
        case rec::EndCellXfs: inCellXfs = false; break;
        case rec::Xf:
            // The cell style formats have XF records too; only the cells' own count.
            if (inCellXfs) styles.parseXf(r);
            break;
        }
    }
    return styles.datesByXf();
}

// --- Shared strings part
// The wide string at the cursor appended to the pool's open text; one cut short leaves
// the open text as it was, so the pool never keeps half a string.
void appendWideString(Cursor& c, std::string& buf) {
    const std::size_t before = buf.size();
    try {
        wideString(c, buf);
    } catch (...) {
        buf.resize(before);
        throw;
    }
}

struct SharedStrings {
    std::uint32_t first = 0, count = 0;
};

// BrtSSTItem (0x0013): a RichStr: flags u8, the text (wide string), then runs and
// phonetic text, which the cell's value leaves out.
void parseSstItem(const Record& r, cells::StringPool& pool, SharedStrings& sst) {
    Cursor c(r.body, "a shared string record");
    c.skip(1);
    appendWideString(c, pool.buffer());
    std::uint32_t index = pool.commit();
    if (sst.count++ == 0) sst.first = index;
}

SharedStrings readSharedStringsPart(const zipxml::ZipArchive& archive, const std::string& part,
                                    cells::StringPool& pool) {
    SharedStrings sst;
    RecordStream records(archive, part);
    Record r;
    while (records.next(r, [](std::uint16_t id) { return id == rec::SstItem; })) parseSstItem(r, pool, sst);
    return sst;
}

// --- Worksheet parts

bool isCellRecord(std::uint16_t id) {
    return id <= rec::FmlaError || id == rec::CellRString || id == rec::EndSheetData;
}

class SheetReader {
public:
    SheetReader(cells::Sheet& sheet, cells::StringPool& pool, const std::vector<std::uint8_t>& xfIsDate,
                const SharedStrings& sst, bool date1904)
        : sheet_(sheet), pool_(pool), xfIsDate_(xfIsDate), sst_(sst), date1904_(date1904) {}

    void read(RecordStream& records) {
        Record r;
        while (records.next(r, isCellRecord)) {
            if (r.id == rec::EndSheetData) break;
            cell(r);
        }
    }

private:
    struct At {
        std::uint32_t column, style;
    };

    // Cell (8 bytes): column u32, then the style index in the low 24 bits of a u32.
    At cellAt(Cursor& c) const {
        xls::Fields f = c.fields(8);
        At a;
        a.column = f.u32();
        a.style = f.u32() & 0xFFFFFF;
        return a;
    }

    void number(const At& a, double d) {
        double ole;
        if (a.style < xfIsDate_.size() && xfIsDate_[a.style] && xls::serialToOleDate(d, date1904_, ole))
            sheet_.addNumber(row_, a.column, CellKind::Date, ole);
        else
            sheet_.addNumber(row_, a.column, CellKind::Number, d);
    }

    void text(const At& a, Cursor& c, bool rich) {
        if (rich) c.skip(1);  // RichStr flags; its runs and phonetic text follow the text
        std::string& buf = pool_.buffer();
        const std::size_t before = buf.size();
        appendWideString(c, buf);
        if (buf.size() == before) {
            sheet_.add(row_, a.column, CellKind::Text, 0);
            return;
        }
        sheet_.add(row_, a.column, CellKind::Text, pool_.commit());
    }

    void cell(const Record& r) {
        Cursor c(r.body, "a cell record");
        switch (r.id) {
        // BrtRowHdr (0x0000): row u32, then the row's format and height, which are not needed.
        case rec::RowHdr:
            row_ = c.u32();
            com::reportProgress(com::ProgressKind::RowsLoaded, row_ + 1, 0);
            return;
        // BrtCellBlank (0x0001): a formatted cell without a value, empty to the spreadsheet.
        case rec::CellBlank: return;
        // BrtCellRk (0x0002): Cell, an RK number u32.
        case rec::CellRk: {
            At a = cellAt(c);
            number(a, xls::decodeRk(c.u32()));
            return;
        }
        // BrtCellError (0x0003), BrtFmlaError (0x000B): Cell, error code u8 (then the formula).
        case rec::CellError:
        case rec::FmlaError: {
            At a = cellAt(c);
            sheet_.add(row_, a.column, CellKind::Error, 2000u + c.u8());
            return;
        }
        // BrtCellBool (0x0004), BrtFmlaBool (0x000A): Cell, value u8 (then the formula).
        case rec::CellBool:
        case rec::FmlaBool: {
            At a = cellAt(c);
            sheet_.add(row_, a.column, CellKind::Boolean, c.u8() ? 1 : 0);
            return;
        }
        // BrtCellReal (0x0005), BrtFmlaNum (0x0009): Cell, Xnum (then the formula).
        case rec::CellReal:
        case rec::FmlaNum: {
            At a = cellAt(c);
            number(a, c.f64());
            return;
        }
        // BrtCellSt (0x0006), BrtFmlaString (0x0008): Cell, wide string (then the formula).
        case rec::CellSt:
        case rec::FmlaString: {
            At a = cellAt(c);
            text(a, c, false);
            return;
        }
        // BrtCellIsst (0x0007): Cell, shared string index u32.
        case rec::CellIsst: {
            At a = cellAt(c);
            std::uint32_t i = c.u32();
            sheet_.add(row_, a.column, CellKind::Text, i < sst_.count ? sst_.first + i : 0);
            return;
        }
        // BrtCellRString (0x003E): Cell, RichStr.
        case rec::CellRString: {
            At a = cellAt(c);
            text(a, c, true);
            return;
        }
        default: return;
        }
    }

    cells::Sheet& sheet_;
    cells::StringPool& pool_;
    const std::vector<std::uint8_t>& xfIsDate_;
    const SharedStrings& sst_;
    const bool date1904_;
    std::uint32_t row_ = 0;
};

}  // namespace

bool isBinaryWorkbook(const zipxml::ZipArchive& archive, const std::string& part) {
    if (part.empty() || !archive.has(part)) return false;
    // BrtBeginBook: type 0x0083 (0x83 0x01), size 0.
    zipxml::PartReader reader(archive, part);
    char head[3];
    std::size_t have = 0;
    while (have < sizeof head) {
        std::size_t n = reader.read(head + have, sizeof head - have);
        if (n == 0) break;
        have += n;
    }
    return have == sizeof head && static_cast<unsigned char>(head[0]) == 0x83 && head[1] == 0x01 && head[2] == 0x00;
}

std::unique_ptr<book::Book> read(const zipxml::ZipArchive& archive, const std::string& part) {
    const zipxml::Relationships rels = zipxml::relationshipsOf(archive, part);
    const WorkbookInfo wb = readWorkbookPart(archive, part);
    auto b = std::make_unique<book::Book>(book::Format::Xlsb);
    std::vector<std::uint8_t> xfIsDate;
    SharedStrings sst;
    for (const auto& [id, rel] : rels)
        if (rel.type == "styles" && archive.has(rel.target)) xfIsDate = readStylesPart(archive, rel.target);
    for (const auto& [id, rel] : rels)
        if (rel.type == "sharedStrings" && archive.has(rel.target))
            sst = readSharedStringsPart(archive, rel.target, b->strings());
    for (const SheetEntry& e : wb.sheets) {
        auto it = rels.find(e.relId);
        if (it == rels.end() || it->second.type != "worksheet") continue;  // chart, macro and dialog sheets
        if (!archive.has(it->second.target))
            throw ReadError(ErrorKind::Damaged, "worksheet " + e.name + " is missing from the package");
        cells::Sheet& sheet = b->addSheet(e.name);
        RecordStream records(archive, it->second.target);
        SheetReader(sheet, b->strings(), xfIsDate, sst, wb.date1904).read(records);
        sheet.finish();
    }
    if (b->sheetCount() == 0) throw ReadError(ErrorKind::NoWorksheet, "the workbook lists no worksheet");
    b->strings().shrink();
    return b;
}

}  // namespace xlsb
