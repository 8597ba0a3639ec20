// .xls: a BIFF8 workbook stream in a compound file, the smallest set of records the
// spreadsheet applications and our own reader need: fonts, the 15 style formats and a few
// cell formats, a shared-string table (split over CONTINUE records), labels, numbers,
// booleans, dates as numbers in a date format, column widths, and a frozen first row.
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "excel/writer/WorkbookData.h"

namespace excel::writer {

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void putDouble(Bytes& b, double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    put32(b, static_cast<std::uint32_t>(u));
    put32(b, static_cast<std::uint32_t>(u >> 32));
}

// UTF-8 to UTF-16 code units; invalid bytes become U+FFFD.
std::u16string utf16(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            n = 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            n = 3;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            n = 4;
        }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// A text as its cell holds it: cut to kCellTextUnits on a character's boundary.
std::u16string cellText(std::string s) {
    cutToCell(s);
    return utf16(s);
}

void putChars(Bytes& b, const std::u16string& u) {
    for (char16_t c : u) put16(b, c);
}

// A record: type, length, data. Longer data than a record holds is the caller's to split.
constexpr std::size_t kMaxRecordData = 8224;
void record(Bytes& out, std::uint16_t type, const Bytes& data) {
    if (data.size() > kMaxRecordData) throw std::logic_error("BIFF record too long");
    put16(out, type);
    put16(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

enum : std::uint16_t {
    kBof = 0x0809,
    kEof = 0x000A,
    kCodepage = 0x0042,
    kWindow1 = 0x003D,
    kDateMode = 0x0022,
    kFont = 0x0031,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kDimensions = 0x0200,
    kColInfo = 0x007D,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kBoolErr = 0x0205,
    kWindow2 = 0x023E,
    kPane = 0x0041,
};

// Cell formats after the 15 style formats and the default cell format (15).
constexpr std::uint16_t kXfDefault = 15, kXfDate = 16, kXfBold = 17;
constexpr std::uint16_t kDateFormatId = 164;

// The workbook stream, one routine per record in the order the stream holds them:
// globals (formats, styles, the sheet list, the shared strings), then each worksheet's
// substream. Each routine checks what its record can hold before it writes.
class StreamWriter {
public:
    explicit StreamWriter(const WorkbookData& book) : book_(book) {}

    Bytes run() {
        collectStrings();
        writeGlobals();
        for (std::size_t si = 0; si < book_.sheets.size(); ++si) writeSheet(si);
        return std::move(out_);
    }

    // The text cells cut to what a cell holds, known once run() has collected the strings.
    std::vector<CutText> cut() const { return cut_; }

private:
    // Shared strings first: every text cell refers to one.
    void collectStrings() {
        for (std::size_t si = 0; si < book_.sheets.size(); ++si)
            for (std::size_t r = 0; r < book_.sheets[si].rows.size(); ++r)
                for (std::size_t c = 0; c < book_.sheets[si].rows[r].size(); ++c)
                    if (auto* t = std::get_if<std::string>(&book_.sheets[si].rows[r][c])) {
                        ++totalStrings_;
                        if (t->size() > kCellTextUnits) {
                            std::string copy = *t;
                            if (cutToCell(copy)) cut_.push_back({si, r, c});
                        }
                        std::u16string u = cellText(*t);
                        if (index_.emplace(u, static_cast<std::uint32_t>(strings_.size())).second)
                            strings_.push_back(u);
                    }
    }

    void writeGlobals() {
        writeBof(0x0005);
        writeCodePage();
        writeWindow1();
        writeDateMode();
        // Font index 4 does not exist in BIFF: the fifth record is index 5, the bold one.
        for (int i = 0; i < 4; ++i) writeFont(false);
        writeFont(true);
        writeFormat(kDateFormatId, u"yyyy-mm-dd");
        for (int i = 0; i < 15; ++i) writeXf(0, 0, true, 0);
        writeXf(0, 0, false, 0);                 // 15 default
        writeXf(0, kDateFormatId, false, 0x04);  // 16 date (number format set)
        writeXf(5, 0, false, 0x08);              // 17 bold (font set)
        writeStyle();
        for (const SheetData& s : book_.sheets) writeBoundSheet(s);
        writeSst();
        writeEof();
    }

    void writeSheet(std::size_t si) {
        const SheetData& s = book_.sheets[si];
        patchSheetOffset(si);
        if (s.rows.size() > 65536) throw std::runtime_error(".xls 工作表最多65536行");
        writeBof(0x0010);
        for (std::size_t c = 0; c < s.widths.size() && c < 256; ++c)
            if (s.widths[c] > 0) writeColInfo(c, s.widths[c]);
        writeDimensions(s);
        for (std::size_t r = 0; r < s.rows.size(); ++r)
            for (std::size_t c = 0; c < s.rows[r].size(); ++c)
                writeCell(r, c, s.rows[r][c], r == 0 && s.boldHeader ? kXfBold : kXfDefault);
        writeWindow2(si == 0, s.freezeHeader);
        if (s.freezeHeader) writePane();
        writeEof();
    }

    // BOF (0x0809): BIFF8 version u16, substream type u16 (workbook globals 5, worksheet
    // 0x10), build u16, year u16, file history u32, lowest version u32.
    void writeBof(std::uint16_t kind) {
        Bytes d;
        put16(d, 0x0600);
        put16(d, kind);
        put16(d, 0x0DBB);
        put16(d, 0x07CC);
        put32(d, 0);
        put32(d, 6);
        record(out_, kBof, d);
    }

    // EOF (0x000A): no data.
    void writeEof() { record(out_, kEof, {}); }

    // CODEPAGE (0x0042): code page u16, 1200 for UTF-16.
    void writeCodePage() {
        Bytes d;
        put16(d, 1200);
        record(out_, kCodepage, d);
    }

    // WINDOW1 (0x003D): position, size, flags, active sheet, first tab, selected tabs,
    // tab bar width, nine u16.
    void writeWindow1() {
        Bytes d;
        for (std::uint32_t v : {0u, 0u, 0x4000u, 0x2000u, 0x38u, 0u, 0u, 1u, 0x258u}) put16(d, v);
        record(out_, kWindow1, d);
    }

    // DATEMODE (0x0022): u16, 0 for the 1900 date system.
    void writeDateMode() {
        Bytes d;
        put16(d, 0);
        record(out_, kDateMode, d);
    }

    // FONT (0x0031): height u16 (twentieths of a point), options u16, colour u16, weight
    // u16, escapement u16, underline u8, family u8, character set u8, unused u8, name
    // (BIFF8 unicode with an 8-bit count). Always 10 pt 宋体.
    void writeFont(bool bold) {
        Bytes d;
        put16(d, 200);
        put16(d, 0);
        put16(d, 0x7FFF);
        put16(d, bold ? 700 : 400);
        put16(d, 0);
        d.push_back(0);     // underline
        d.push_back(0);     // family
        d.push_back(0x86);  // GB2312
        d.push_back(0);
        const std::u16string name = u"宋体";
        d.push_back(static_cast<std::uint8_t>(name.size()));
        d.push_back(1);
        putChars(d, name);
        record(out_, kFont, d);
    }

    // FORMAT (0x041E): format id u16, format string (BIFF8 unicode with a 16-bit count).
    void writeFormat(std::uint16_t id, const std::u16string& text) {
        Bytes d;
        put16(d, id);
        put16(d, static_cast<std::uint32_t>(text.size()));
        d.push_back(1);
        putChars(d, text);
        record(out_, kFormat, d);
    }

    // XF (0x00E0): font u16, format id u16, type and parent u16, alignment u8, rotation
    // u8, indent u8, attributes used u8, borders u32 u32, pattern colours u16.
    void writeXf(std::uint16_t fontIndex, std::uint16_t formatId, bool style, std::uint8_t used) {
        Bytes d;
        put16(d, fontIndex);
        put16(d, formatId);
        put16(d, style ? 0xFFF5 : 0x0001);  // style: parent 0xFFF, locked; cell: parent 0, locked
        d.push_back(0x20);                  // bottom-aligned
        d.push_back(0);
        d.push_back(0);
        d.push_back(used);
        put32(d, 0);
        put32(d, 0);
        put16(d, 0x20C0);  // pattern colours: automatic
        record(out_, kXf, d);
    }

    // STYLE (0x0293): XF index u16 with the built-in flag, built-in id u8 (0 "Normal"),
    // outline level u8.
    void writeStyle() {
        Bytes d;
        put16(d, 0x8000);
        d.push_back(0);
        d.push_back(0xFF);
        record(out_, kStyle, d);
    }

    // BOUNDSHEET (0x0085): substream offset u32 (patched when the sheet is written),
    // visibility u8, sheet type u8, name (BIFF8 unicode with an 8-bit count).
    void writeBoundSheet(const SheetData& s) {
        const std::u16string name = utf16(s.name);
        if (name.empty() || name.size() > 31) throw std::runtime_error(std::string(kBadSheetName) + s.name);
        Bytes d;
        sheetOffsetAt_.push_back(out_.size() + 4);
        put32(d, 0);
        put16(d, 0);
        d.push_back(static_cast<std::uint8_t>(name.size()));
        d.push_back(1);
        putChars(d, name);
        record(out_, kBoundSheet, d);
    }

    // The sheet's BOUNDSHEET gets the offset its BOF is written at.
    void patchSheetOffset(std::size_t si) {
        const auto pos = static_cast<std::uint32_t>(out_.size());
        for (int b = 0; b < 4; ++b) out_[sheetOffsetAt_[si] + b] = static_cast<std::uint8_t>(pos >> (8 * b));
    }

    // SST (0x00FC): total and unique counts u32, then the strings, split over CONTINUE
    // records (0x003C): a string's characters may go on in the next record, which then
    // starts with the string's flag byte again.
    void writeSst() {
        std::vector<Bytes> parts(1);
        put32(parts[0], totalStrings_);
        put32(parts[0], static_cast<std::uint32_t>(strings_.size()));
        for (const std::u16string& s : strings_) {
            // The 3-byte header and at least one character stay together.
            if (parts.back().size() + 5 > kMaxRecordData) parts.emplace_back();
            put16(parts.back(), static_cast<std::uint32_t>(s.size()));
            parts.back().push_back(1);
            std::size_t at = 0;
            while (at < s.size()) {
                std::size_t room = (kMaxRecordData - parts.back().size()) / 2;
                if (room == 0) {
                    parts.emplace_back();
                    parts.back().push_back(1);  // the continued characters are UTF-16 too
                    room = (kMaxRecordData - 1) / 2;
                }
                std::size_t n = std::min(room, s.size() - at);
                putChars(parts.back(), s.substr(at, n));
                at += n;
            }
        }
        record(out_, kSst, parts[0]);
        for (std::size_t i = 1; i < parts.size(); ++i) record(out_, kContinue, parts[i]);
    }

    // COLINFO (0x007D): first and last column u16, width u16 (1/256 of a character), XF
    // index u16, options u16, unused u16.
    void writeColInfo(std::size_t col, double width) {
        Bytes d;
        put16(d, static_cast<std::uint32_t>(col));
        put16(d, static_cast<std::uint32_t>(col));
        put16(d, static_cast<std::uint32_t>(std::min(255.0, width) * 256));
        put16(d, kXfDefault);
        put16(d, 0);
        put16(d, 0);
        record(out_, kColInfo, d);
    }

    // DIMENSIONS (0x0200): first row u32, last row + 1 u32, first column u16, last
    // column + 1 u16, unused u16.
    void writeDimensions(const SheetData& s) {
        std::size_t cols = 0;
        for (const auto& row : s.rows) cols = std::max(cols, row.size());
        if (cols > 256) throw std::runtime_error(".xls 工作表最多256列");
        Bytes d;
        put32(d, 0);
        put32(d, static_cast<std::uint32_t>(s.rows.size()));
        put16(d, 0);
        put16(d, static_cast<std::uint32_t>(cols));
        put16(d, 0);
        record(out_, kDimensions, d);
    }

    // A cell: row u16, column u16, XF index u16, then by kind LABELSST (0x00FD, string
    // index u32), NUMBER (0x0203, IEEE double; a date is a number in the date format) or
    // BOOLERR (0x0205, value u8, 0 for a boolean u8). An empty cell writes nothing.
    void writeCell(std::size_t r, std::size_t c, const Cell& cell, std::uint16_t xf) {
        if (std::holds_alternative<std::monostate>(cell)) return;
        Bytes d;
        put16(d, static_cast<std::uint32_t>(r));
        put16(d, static_cast<std::uint32_t>(c));
        if (auto* t = std::get_if<std::string>(&cell)) {
            put16(d, xf);
            put32(d, index_.at(cellText(*t)));
            record(out_, kLabelSst, d);
        } else if (auto* n = std::get_if<double>(&cell)) {
            put16(d, xf);
            putDouble(d, *n);
            record(out_, kNumber, d);
        } else if (auto* b = std::get_if<bool>(&cell)) {
            put16(d, xf);
            d.push_back(*b ? 1 : 0);
            d.push_back(0);
            record(out_, kBoolErr, d);
        } else if (auto* dt = std::get_if<DateCell>(&cell)) {
            put16(d, kXfDate);
            putDouble(d, dt->serial);
            record(out_, kNumber, d);
        }
    }

    // WINDOW2 (0x023E): options u16 (grid, headers, zeros, outline symbols; selected for
    // the first sheet; frozen panes), first row u16, first column u16, grid colour u32,
    // unused u16 u16 u32; 18 bytes in all.
    void writeWindow2(bool first, bool frozen) {
        Bytes d;
        put16(d, 0x06B6 | (first ? 0x0200 : 0) | (frozen ? 0x0108 : 0));
        put16(d, 0);
        put16(d, 0);
        put32(d, 64);
        put16(d, 0);
        put16(d, 0);
        put32(d, 0);
        d.resize(18);
        record(out_, kWindow2, d);
    }

    // PANE (0x0041): vertical split u16, horizontal split u16 (one row above it), first
    // visible row u16, first visible column u16, active pane u16 (2, the lower one).
    void writePane() {
        Bytes d;
        for (std::uint32_t v : {0u, 1u, 1u, 0u, 2u}) put16(d, v);
        record(out_, kPane, d);
    }

    const WorkbookData& book_;
    Bytes out_;
    std::vector<std::u16string> strings_;
    std::unordered_map<std::u16string, std::uint32_t> index_;
    std::uint32_t totalStrings_ = 0;
    std::vector<CutText> cut_;
    std::vector<std::size_t> sheetOffsetAt_;  // where each BOUNDSHEET's offset lies in out_
};

// The compound file around one stream named "Workbook": 512-byte sectors, the stream
// first, then the directory, then the allocation table. The stream is kept at 4096 bytes
// or more, so that it lives in ordinary sectors and no short-stream table is needed.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD, kFree = 0xFFFFFFFF;
constexpr std::size_t kSector = 512;

void dirEntry(Bytes& b, const std::u16string& name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
              std::uint32_t size) {
    const std::size_t at = b.size();
    putChars(b, name);
    b.resize(at + 64, 0);
    put16(b, name.empty() ? 0 : static_cast<std::uint32_t>((name.size() + 1) * 2));
    b.push_back(type);
    b.push_back(1);  // black
    put32(b, kFree);
    put32(b, kFree);
    put32(b, child);
    b.resize(at + 116, 0);  // class id, state bits, times
    put32(b, start);
    put32(b, size);
    put32(b, 0);
}

Bytes compoundFile(Bytes stream) {
    if (stream.size() < 4096) stream.resize(4096, 0);
    const std::size_t streamSectors = (stream.size() + kSector - 1) / kSector;
    stream.resize(streamSectors * kSector, 0);
    std::size_t fatSectors = 1;
    while ((streamSectors + 1 + fatSectors) > fatSectors * (kSector / 4)) ++fatSectors;
    if (fatSectors > 109) throw std::runtime_error(".xls 文件过大，请改用 .xlsx 或 .csv");
    const auto dirSector = static_cast<std::uint32_t>(streamSectors);
    const auto firstFat = static_cast<std::uint32_t>(streamSectors + 1);

    Bytes out;
    const std::uint8_t sig[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    out.insert(out.end(), sig, sig + 8);
    out.resize(24, 0);
    put16(out, 0x003E);
    put16(out, 3);
    put16(out, 0xFFFE);
    put16(out, 9);
    put16(out, 6);
    out.resize(44, 0);
    put32(out, static_cast<std::uint32_t>(fatSectors));
    put32(out, dirSector);
    put32(out, 0);
    put32(out, 4096);
    put32(out, kEndOfChain);
    put32(out, 0);
    put32(out, kEndOfChain);
    put32(out, 0);
    for (std::size_t i = 0; i < 109; ++i) put32(out, i < fatSectors ? firstFat + static_cast<std::uint32_t>(i) : kFree);

    out.insert(out.end(), stream.begin(), stream.end());
    Bytes dir;
    dirEntry(dir, u"Root Entry", 5, 1, kEndOfChain, 0);
    dirEntry(dir, u"Workbook", 2, kFree, 0, static_cast<std::uint32_t>(stream.size()));
    dirEntry(dir, u"", 0, kFree, 0, 0);
    dirEntry(dir, u"", 0, kFree, 0, 0);
    out.insert(out.end(), dir.begin(), dir.end());
    Bytes fat;
    for (std::size_t i = 0; i < streamSectors; ++i)
        put32(fat, i + 1 < streamSectors ? static_cast<std::uint32_t>(i + 1) : kEndOfChain);
    put32(fat, kEndOfChain);  // the directory
    for (std::size_t i = 0; i < fatSectors; ++i) put32(fat, kFatSector);
    fat.resize(fatSectors * kSector, 0xFF);
    out.insert(out.end(), fat.begin(), fat.end());
    return out;
}

}  // namespace

std::vector<CutText> writeXls(const WorkbookData& book, const std::string& path) {
    if (book.sheets.empty()) throw std::runtime_error("工作簿没有工作表");
    StreamWriter writer(book);
    Bytes file = compoundFile(writer.run());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    f.close();  // what is still buffered can fail too (a full disk)
    if (!f) throw std::runtime_error(std::string(kCannotWriteFile) + path);
    return writer.cut();
}

}  // namespace excel::writer
