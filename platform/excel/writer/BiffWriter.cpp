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

// Texts are limited to what a cell holds (32767 characters).
std::u16string cellText(const std::string& s) {
    std::u16string u = utf16(s);
    if (u.size() > 32767) u.resize(32767);
    return u;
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

Bytes bof(std::uint16_t kind) {  // BOF: BIFF8, workbook globals (5) or worksheet (0x10)
    Bytes d;
    put16(d, 0x0600);
    put16(d, kind);
    put16(d, 0x0DBB);
    put16(d, 0x07CC);
    put32(d, 0);
    put32(d, 6);
    return d;
}

Bytes font(bool bold) {  // FONT: 10 pt 宋体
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
    std::u16string name = u"宋体";
    d.push_back(static_cast<std::uint8_t>(name.size()));
    d.push_back(1);
    putChars(d, name);
    return d;
}

Bytes xf(std::uint16_t fontIndex, std::uint16_t formatId, bool style, std::uint8_t used) {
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
    return d;
}

// The shared-string table, split over CONTINUE records: a string's characters may go
// on in the next record, which then starts with the string's flag byte again.
void sst(Bytes& out, const std::vector<std::u16string>& strings, std::uint32_t total) {
    std::vector<Bytes> parts(1);
    put32(parts[0], total);
    put32(parts[0], static_cast<std::uint32_t>(strings.size()));
    for (const std::u16string& s : strings) {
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
    record(out, kSst, parts[0]);
    for (std::size_t i = 1; i < parts.size(); ++i) record(out, kContinue, parts[i]);
}

Bytes workbookStream(const WorkbookData& book) {
    // Shared strings first: every text cell refers to one.
    std::vector<std::u16string> strings;
    std::unordered_map<std::u16string, std::uint32_t> index;
    std::uint32_t total = 0;
    for (const SheetData& s : book.sheets)
        for (const auto& row : s.rows)
            for (const Cell& c : row)
                if (auto* t = std::get_if<std::string>(&c)) {
                    ++total;
                    std::u16string u = cellText(*t);
                    if (index.emplace(u, static_cast<std::uint32_t>(strings.size())).second) strings.push_back(u);
                }

    Bytes out;
    record(out, kBof, bof(0x0005));
    Bytes d;
    put16(d, 1200);  // CODEPAGE: UTF-16
    record(out, kCodepage, d);
    d.clear();  // WINDOW1
    for (std::uint32_t v : {0u, 0u, 0x4000u, 0x2000u, 0x38u, 0u, 0u, 1u, 0x258u}) put16(d, v);
    record(out, kWindow1, d);
    d.clear();
    put16(d, 0);  // DATEMODE: 1900
    record(out, kDateMode, d);
    // Font index 4 does not exist in BIFF: the fifth record is index 5, the bold one.
    for (int i = 0; i < 4; ++i) record(out, kFont, font(false));
    record(out, kFont, font(true));
    d.clear();
    put16(d, kDateFormatId);
    std::u16string fmt = u"yyyy-mm-dd";
    put16(d, static_cast<std::uint32_t>(fmt.size()));
    d.push_back(1);
    putChars(d, fmt);
    record(out, kFormat, d);
    for (int i = 0; i < 15; ++i) record(out, kXf, xf(0, 0, true, 0));
    record(out, kXf, xf(0, 0, false, 0));                 // 15 default
    record(out, kXf, xf(0, kDateFormatId, false, 0x04));  // 16 date (number format set)
    record(out, kXf, xf(5, 0, false, 0x08));              // 17 bold (font set)
    d.clear();
    put16(d, 0x8000);  // STYLE: built-in "Normal" over XF 0
    d.push_back(0);
    d.push_back(0xFF);
    record(out, kStyle, d);

    std::vector<std::size_t> sheetOffsetAt;
    for (const SheetData& s : book.sheets) {
        d.clear();
        sheetOffsetAt.push_back(out.size() + 4);  // patched below
        put32(d, 0);
        put16(d, 0);
        std::u16string name = utf16(s.name);
        if (name.empty() || name.size() > 31) throw std::runtime_error(std::string(kBadSheetName) + s.name);
        d.push_back(static_cast<std::uint8_t>(name.size()));
        d.push_back(1);
        putChars(d, name);
        record(out, kBoundSheet, d);
    }
    sst(out, strings, total);
    record(out, kEof, {});

    for (std::size_t si = 0; si < book.sheets.size(); ++si) {
        const SheetData& s = book.sheets[si];
        const auto pos = static_cast<std::uint32_t>(out.size());
        for (int b = 0; b < 4; ++b) out[sheetOffsetAt[si] + b] = static_cast<std::uint8_t>(pos >> (8 * b));
        if (s.rows.size() > 65536) throw std::runtime_error(".xls 工作表最多65536行");
        record(out, kBof, bof(0x0010));
        for (std::size_t c = 0; c < s.widths.size() && c < 256; ++c) {
            if (s.widths[c] <= 0) continue;
            d.clear();
            put16(d, static_cast<std::uint32_t>(c));
            put16(d, static_cast<std::uint32_t>(c));
            put16(d, static_cast<std::uint32_t>(std::min(255.0, s.widths[c]) * 256));
            put16(d, kXfDefault);
            put16(d, 0);
            put16(d, 0);
            record(out, kColInfo, d);
        }
        std::size_t cols = 0;
        for (const auto& row : s.rows) cols = std::max(cols, row.size());
        if (cols > 256) throw std::runtime_error(".xls 工作表最多256列");
        d.clear();
        put32(d, 0);
        put32(d, static_cast<std::uint32_t>(s.rows.size()));
        put16(d, 0);
        put16(d, static_cast<std::uint32_t>(cols));
        put16(d, 0);
        record(out, kDimensions, d);
        for (std::size_t r = 0; r < s.rows.size(); ++r) {
            for (std::size_t c = 0; c < s.rows[r].size(); ++c) {
                const Cell& cell = s.rows[r][c];
                if (std::holds_alternative<std::monostate>(cell)) continue;
                const std::uint16_t fmt = r == 0 && s.boldHeader ? kXfBold : kXfDefault;
                d.clear();
                put16(d, static_cast<std::uint32_t>(r));
                put16(d, static_cast<std::uint32_t>(c));
                if (auto* t = std::get_if<std::string>(&cell)) {
                    put16(d, fmt);
                    put32(d, index.at(cellText(*t)));
                    record(out, kLabelSst, d);
                } else if (auto* n = std::get_if<double>(&cell)) {
                    put16(d, fmt);
                    putDouble(d, *n);
                    record(out, kNumber, d);
                } else if (auto* b = std::get_if<bool>(&cell)) {
                    put16(d, fmt);
                    d.push_back(*b ? 1 : 0);
                    d.push_back(0);
                    record(out, kBoolErr, d);
                } else if (auto* dt = std::get_if<DateCell>(&cell)) {
                    put16(d, kXfDate);
                    putDouble(d, dt->serial);
                    record(out, kNumber, d);
                }
            }
        }
        d.clear();  // WINDOW2: grid, headers, zeros, outline symbols; frozen panes
        put16(d, 0x06B6 | (si == 0 ? 0x0200 : 0) | (s.freezeHeader ? 0x0108 : 0));
        put16(d, 0);
        put16(d, 0);
        put32(d, 64);
        put16(d, 0);
        put16(d, 0);
        put32(d, 0);
        d.resize(18);
        record(out, kWindow2, d);
        if (s.freezeHeader) {
            d.clear();  // PANE: one row above the split, the lower pane active
            for (std::uint32_t v : {0u, 1u, 1u, 0u, 2u}) put16(d, v);
            record(out, kPane, d);
        }
        record(out, kEof, {});
    }
    return out;
}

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

void writeXls(const WorkbookData& book, const std::string& path) {
    if (book.sheets.empty()) throw std::runtime_error("工作簿没有工作表");
    Bytes file = compoundFile(workbookStream(book));
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!f) throw std::runtime_error(std::string(kCannotWriteFile) + path);
}

}  // namespace excel::writer
