#include "excel/xlsx/XlsxReader.h"

#include <future>
#include <map>
#include <set>
#include <vector>

#include "ContentTypes.h"
#include "SheetHandler.h"
#include "SheetReader.h"
#include "StringsReader.h"
#include "StylesHandler.h"
#include "WorkbookHandler.h"
#include "com/AsciiText.h"
#include "excel/cells/CodePage.h"
#include "excel/cells/ReadError.h"
#include "excel/zipxml/ParseThreads.h"
#include "excel/zipxml/Relationships.h"
#include "excel/zipxml/XmlParser.h"

namespace xlsx {

using zipxml::ParseThreads;
using zipxml::partThreads;

using cells::ErrorKind;
using cells::ReadError;

void unescapeInPlace(std::string& s) {
    if (s.find("_x") == std::string::npos) return;
    auto hex = [](const char* p, std::uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = p[i];
            int d = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'   ? c - 'a' + 10
                : c >= 'A' && c <= 'F'   ? c - 'A' + 10
                                         : -1;
            if (d < 0) return false;
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        return true;
    };
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t u;
        if (i + 7 <= s.size() && s[i] == '_' && s[i + 1] == 'x' && s[i + 6] == '_' && hex(&s[i + 2], u)) {
            i += 7;
            std::uint32_t low;
            if (u >= 0xD800 && u < 0xDC00 && i + 7 <= s.size() && s[i] == '_' && s[i + 1] == 'x' && s[i + 6] == '_' &&
                hex(&s[i + 2], low) && low >= 0xDC00 && low < 0xE000) {
                i += 7;
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            } else if (u >= 0xD800 && u < 0xE000) {
                u = 0xFFFD;
            }
            cells::appendUtf8(out, static_cast<char32_t>(u));
        } else {
            out += s[i++];
        }
    }
    s.swap(out);
}

std::string workbookPart(const zipxml::ZipArchive& archive) {
    if (std::string part = zipxml::officeDocument(archive); !part.empty()) return part;
    return archive.has("xl/workbook.xml") ? "xl/workbook.xml" : "";
}

std::unique_ptr<book::Book> read(const zipxml::ZipArchive& archive, std::size_t chunkBytes, bool scanChunks) {
    std::string main = workbookPart(archive);
    if (main.empty()) throw ReadError(ErrorKind::NotAWorkbook, "the package holds no workbook part");
    WorkbookHandler wh;
    zipxml::parsePart(archive, main, wh);
    zipxml::Relationships rels;
    bool relationshipsLost = !archive.has(zipxml::relationshipsPartOf(main));
    if (!relationshipsLost) {
        try {
            rels = zipxml::relationshipsOf(archive, main);
        } catch (const ReadError& e) {
            if (e.kind() != ErrorKind::Damaged) throw;
            relationshipsLost = true;
        }
    }
    if (relationshipsLost) rels = relationshipsFromContentTypes(archive, wh.sheets);

    auto b = std::make_unique<book::Book>(book::Format::Xlsx);
    StylesHandler styles;
    SharedStrings strings;
    for (const auto& [id, rel] : rels) {
        if (rel.type == "styles" && archive.has(rel.target)) zipxml::parsePart(archive, rel.target, styles);
    }
    // The shared strings are read beside the first sheet's rows, which only refer to them.
    std::string sharedPart;
    for (const auto& [id, rel] : rels)
        if (rel.type == "sharedStrings" && archive.has(rel.target)) sharedPart = rel.target;
    ParseThreads threads(partThreads());  // before the strings' reading, which uses them
    auto readSharedStrings = [&] {
        if (sharedPart.empty()) return;
        zipxml::ZipArchive own(archive.bytes(), archive.bounds());  // this thread's own reader of the archive
        readStrings(own, sharedPart, b->strings(), strings, threads, chunkBytes, scanChunks);
    };
    std::shared_future<void> stringsRead;
    if (partThreads() > 1) {
        stringsRead = std::async(std::launch::async, readSharedStrings).share();
    } else {
        std::promise<void> done;
        readSharedStrings();
        done.set_value();
        stringsRead = done.get_future().share();
    }
    // Whatever happens below, the strings' reading is over before this frame is left.
    struct Waiter {
        std::shared_future<void>& f;
        ~Waiter() { f.wait(); }
    } waiter{stringsRead};
    // A part is read once per open: a sheet list that names one part for several sheets (which
    // no spreadsheet writes) is refused, so that reading stays bounded by the package's content.
    std::set<std::string> sheetParts;
    for (const SheetEntry& e : wh.sheets) {
        auto it = rels.find(e.relId);
        if (it == rels.end() || it->second.type != "worksheet") continue;  // chart and macro sheets
        if (!archive.has(it->second.target))
            throw ReadError(ErrorKind::Damaged, "worksheet " + e.name + " is missing from the package");
        if (!sheetParts.insert(com::asciiLowered(it->second.target)).second)
            throw ReadError(ErrorKind::Damaged, "the sheet list names " + it->second.target + " more than once");
        cells::Sheet& sheet = b->addSheet(e.name);
        SheetContext ctx{styles.xfIsDate, strings, wh.date1904, stringsRead, &threads, scanChunks};
        readSheet(archive, it->second.target, sheet, b->strings(), ctx, b->maxRows(), b->maxColumns(), chunkBytes);
        sheet.finish();
    }
    if (b->sheetCount() == 0) throw ReadError(ErrorKind::NoWorksheet, "the workbook lists no worksheet");
    b->strings().shrink();
    return b;
}

}  // namespace xlsx
