#include "excel/xlsx/XlsxReader.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "com/Progress.h"
#include "excel/xls/CodePage.h"
#include "excel/xls/DateFormat.h"
#include "excel/xls/XlsError.h"
#include "excel/zipxml/XmlParser.h"

namespace xlsx {

using xls::CellKind;
using xls::ErrorKind;
using xls::XlsError;
using zipxml::Attributes;
using zipxml::localName;

namespace {

// The folder of a part name ("xl/workbook.xml" -> "xl/").
std::string folderOf(const std::string& part) {
    auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target resolved against the folder of its source part.
std::string resolve(const std::string& folder, std::string_view target) {
    std::string path =
        !target.empty() && target.front() == '/' ? std::string(target.substr(1)) : folder + std::string(target);
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string seg = path.substr(at, slash - at);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        at = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

struct Relationship {
    std::string type;  // the last segment of the type URI: worksheet, styles, ...
    std::string target;
};

class RelsHandler : public zipxml::XmlHandler {
public:
    explicit RelsHandler(std::string folder) : folder_(std::move(folder)) {}
    std::map<std::string, Relationship> byId;
    void start(const char* name, const Attributes& a) override {
        if (localName(name) != "Relationship") return;
        const char* id = a.find("Id");
        const char* type = a.find("Type");
        const char* target = a.find("Target");
        const char* mode = a.find("TargetMode");
        if (!id || !type || !target || (mode && std::string_view(mode) == "External")) return;
        std::string_view t(type);
        auto slash = t.rfind('/');
        byId[id] = {std::string(slash == std::string_view::npos ? t : t.substr(slash + 1)), resolve(folder_, target)};
    }
    void end(const char*) override {}
    void text(const char*, std::size_t) override {}

private:
    std::string folder_;
};

std::map<std::string, Relationship> relationshipsOf(const zipxml::ZipArchive& archive, const std::string& part) {
    std::string folder = folderOf(part);
    std::string rels = folder + "_rels/" + part.substr(folder.size()) + ".rels";
    RelsHandler h(folder);
    if (archive.has(rels)) zipxml::parsePart(archive, rels, h);
    return std::move(h.byId);
}

struct SheetEntry {
    std::string name;
    std::string relId;
};

class WorkbookHandler : public zipxml::XmlHandler {
public:
    std::vector<SheetEntry> sheets;
    bool date1904 = false;
    void start(const char* name, const Attributes& a) override {
        auto local = localName(name);
        if (local == "sheet") {
            const char* n = a.find("name");
            const char* id = a.find("id", "relationships");
            if (n && id) sheets.push_back({n, id});
        } else if (local == "workbookPr") {
            if (const char* d = a.find("date1904"))
                date1904 = std::string_view(d) == "1" || std::string_view(d) == "true";
        }
    }
    void end(const char*) override {}
    void text(const char*, std::size_t) override {}
};

// Text inside <t>, outside phonetic runs (<rPh>), which the cell's value leaves out.
class RunText {
public:
    void start(std::string_view local) {
        if (local == "rPh")
            ++phonetic_;
        else if (local == "t" && phonetic_ == 0)
            inT_ = true;
    }
    void end(std::string_view local) {
        if (local == "rPh")
            --phonetic_;
        else if (local == "t")
            inT_ = false;
    }
    bool collecting() const { return inT_; }

private:
    int phonetic_ = 0;
    bool inT_ = false;
};

class SharedStringsHandler : public zipxml::XmlHandler {
public:
    explicit SharedStringsHandler(xls::StringPool& pool) : pool_(pool) {}
    std::uint32_t first = 0, count = 0;
    void start(const char* name, const Attributes&) override {
        auto local = localName(name);
        if (local == "si") {
            inSi_ = true;
            text_.clear();
        } else if (inSi_) {
            run_.start(local);
        }
    }
    void end(const char* name) override {
        auto local = localName(name);
        if (local == "si" && inSi_) {
            inSi_ = false;
            unescapeInPlace(text_);
            pool_.buffer() += text_;
            std::uint32_t index = pool_.commit();
            if (count++ == 0) first = index;
        } else if (inSi_) {
            run_.end(local);
        }
    }
    void text(const char* s, std::size_t n) override {
        if (inSi_ && run_.collecting()) text_.append(s, n);
    }

private:
    xls::StringPool& pool_;
    std::string text_;
    RunText run_;
    bool inSi_ = false;
};

class StylesHandler : public zipxml::XmlHandler {
public:
    std::vector<std::uint8_t> xfIsDate;
    void start(const char* name, const Attributes& a) override {
        auto local = localName(name);
        if (local == "numFmt") {
            const char* id = a.find("numFmtId");
            const char* code = a.find("formatCode");
            if (id && code) custom_[std::atoi(id)] = xls::isDateFormatString(code);
        } else if (local == "cellXfs") {
            inCellXfs_ = true;
        } else if (local == "xf" && inCellXfs_) {
            const char* id = a.find("numFmtId");
            int n = id ? std::atoi(id) : 0;
            auto it = custom_.find(n);
            bool date = it != custom_.end()
                ? it->second
                : (n >= 0 && n <= 0xFFFF && xls::isBuiltinDateFormat(static_cast<std::uint16_t>(n)));
            xfIsDate.push_back(date ? 1 : 0);
        }
    }
    void end(const char* name) override {
        if (localName(name) == "cellXfs") inCellXfs_ = false;
    }
    void text(const char*, std::size_t) override {}

private:
    std::map<int, bool> custom_;
    bool inCellXfs_ = false;
};

enum class CellType { Number, Shared, FormulaText, Inline, Boolean, Error, IsoDate };

// "AB12" -> column 27, row 12 (1-based; 0 where a part is missing).
void parseReference(const char* r, std::uint32_t& column, std::uint32_t& row) {
    column = 0;
    row = 0;
    const char* p = r;
    for (; *p; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c < 'A' || c > 'Z') break;
        if (column < 0x100000) column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    }
    for (; *p >= '0' && *p <= '9'; ++p)
        if (row < 0x10000000) row = row * 10 + static_cast<std::uint32_t>(*p - '0');
}

std::uint32_t parseIndex(const char* s) {
    std::uint32_t v = 0;
    auto r = std::from_chars(s, s + std::strlen(s), v);
    return r.ec == std::errc() ? v : 0;
}

constexpr std::uint32_t kSharedRef = 0x40000000u;

struct SheetContext {
    const std::vector<std::uint8_t>& xfIsDate;
    const SharedStringsHandler& strings;
    bool date1904;
    // The shared strings may still be being read on another thread: wait before using them.
    std::shared_future<void> stringsRead;
};

class SheetHandler : public zipxml::XmlHandler {
public:
    // `textFlag` is or-ed into the index of each text the handler adds to `pool` (a chunk
    // read on its own keeps its texts apart from the shared strings).
    // With a `textFlag`, a shared string is kept as its index or-ed with kSharedRef, for
    // whoever joins the chunk to resolve once the shared strings are all read.
    SheetHandler(xls::Sheet& sheet, xls::StringPool& pool, const SheetContext& ctx, std::uint32_t textFlag = 0)
        : sheet_(sheet),
          pool_(pool),
          xfIsDate_(ctx.xfIsDate),
          sstFirst_(textFlag ? 0 : ctx.strings.first),
          sstCount_(textFlag ? 0 : ctx.strings.count),
          date1904_(ctx.date1904),
          textFlag_(textFlag) {}
    // Whether a row without its number was met: its place depends on the rows before it.
    bool rowWithoutReference() const { return rowWithoutRef_; }

    void start(const char* name, const Attributes& a) override {
        auto local = localName(name);
        if (inCell_) {
            if (local == "v") {
                inV_ = true;
            } else if (local == "is") {
                inIs_ = true;
                hasIs_ = true;
            } else if (inIs_) {
                run_.start(local);
            }
            return;
        }
        if (local == "c") {
            inCell_ = true;
            hasIs_ = false;
            value_.clear();
            inline_.clear();
            std::uint32_t column = 0, row = 0;
            if (const char* r = a.find("r")) parseReference(r, column, row);
            if (row > 0) row_ = row - 1;
            column_ = column > 0 ? column - 1 : column_ + 1;
            const char* s = a.find("s");
            style_ = s ? parseIndex(s) : 0;
            type_ = CellType::Number;
            if (const char* t = a.find("t")) {
                std::string_view tv(t);
                if (tv == "s")
                    type_ = CellType::Shared;
                else if (tv == "str")
                    type_ = CellType::FormulaText;
                else if (tv == "inlineStr")
                    type_ = CellType::Inline;
                else if (tv == "b")
                    type_ = CellType::Boolean;
                else if (tv == "e")
                    type_ = CellType::Error;
                else if (tv == "d")
                    type_ = CellType::IsoDate;
            }
        } else if (local == "row") {
            const char* r = a.find("r");
            std::uint32_t n = r ? parseIndex(r) : 0;
            if (n == 0) rowWithoutRef_ = true;
            row_ = n > 0 ? n - 1 : row_ + 1;
            if (textFlag_ == 0)
                com::reportProgress(com::ProgressKind::RowsLoaded, row_ + 1, 0);  // not on a chunk's thread
            column_ = static_cast<std::uint32_t>(-1);  // a cell without a reference is the row's next
            if (!anyRow_ && !r) row_ = 0;
            anyRow_ = true;
        }
    }

    void end(const char* name) override {
        if (!inCell_) return;
        auto local = localName(name);
        if (local == "v") {
            inV_ = false;
        } else if (local == "is") {
            inIs_ = false;
        } else if (inIs_) {
            run_.end(local);
        } else if (local == "c") {
            inCell_ = false;
            finishCell();
        }
    }

    void text(const char* s, std::size_t n) override {
        if (inV_)
            value_.append(s, n);
        else if (inIs_ && run_.collecting())
            inline_.append(s, n);
    }

private:
    void addText(std::string& text) {
        unescapeInPlace(text);
        if (text.empty()) {
            sheet_.add(row_, column_, CellKind::Text, 0);
            return;
        }
        pool_.buffer() += text;
        sheet_.add(row_, column_, CellKind::Text, pool_.commit() | textFlag_);
    }

    void finishCell() {
        switch (type_) {
        case CellType::Number: {
            if (value_.empty()) return;  // a formatted blank
            double d;
            auto r = std::from_chars(value_.data(), value_.data() + value_.size(), d);
            if (r.ec != std::errc()) return;
            double ole;
            if (style_ < xfIsDate_.size() && xfIsDate_[style_] && xls::serialToOleDate(d, date1904_, ole))
                sheet_.addNumber(row_, column_, CellKind::Date, ole);
            else
                sheet_.addNumber(row_, column_, CellKind::Number, d);
            return;
        }
        case CellType::Shared: {
            if (value_.empty()) return;
            std::uint32_t i = parseIndex(value_.c_str());
            if (textFlag_)
                sheet_.add(row_, column_, CellKind::Text, i < kSharedRef ? i | kSharedRef : 0);
            else
                sheet_.add(row_, column_, CellKind::Text, i < sstCount_ ? sstFirst_ + i : 0);
            return;
        }
        case CellType::FormulaText: addText(value_); return;
        case CellType::Inline: addText(hasIs_ ? inline_ : value_); return;
        case CellType::Boolean:
            if (value_.empty()) return;
            sheet_.add(row_, column_, CellKind::Boolean, value_ == "1" || value_ == "true" ? 1 : 0);
            return;
        case CellType::Error: {
            if (value_.empty()) return;
            int code = book::errorCodeOfText(value_);
            sheet_.add(row_, column_, CellKind::Error, static_cast<std::uint32_t>(code ? code : 2015));
            return;
        }
        case CellType::IsoDate: {
            double ole;
            if (book::isoToOleDate(value_, ole)) sheet_.addNumber(row_, column_, CellKind::Date, ole);
            return;
        }
        }
    }

    xls::Sheet& sheet_;
    xls::StringPool& pool_;
    const std::vector<std::uint8_t>& xfIsDate_;
    std::uint32_t sstFirst_, sstCount_;
    bool date1904_;

    std::uint32_t textFlag_;
    bool rowWithoutRef_ = false;

    std::uint32_t row_ = 0, column_ = static_cast<std::uint32_t>(-1), style_ = 0;
    CellType type_ = CellType::Number;
    bool inCell_ = false, inV_ = false, inIs_ = false, hasIs_ = false, anyRow_ = false;
    RunText run_;
    std::string value_, inline_;
};

// --- Reading a large sheet on several cores ------------------------------------------
// Parsing the XML is most of the work. A sheet's rows are cut, as the part streams in,
// into chunks of about kSheetChunkBytes at a row's start tag; each chunk is parsed by a
// parser of its own behind a copy of the document's opening tags, on its own thread,
// and the chunks' cells join the sheet in order. At most kChunksInFlight chunks are held
// at once, so memory stays a few chunks plus the cells. Whatever does not fit the plan
// (a comment, CDATA or processing instruction, where a row tag may be text; a row without
// its number; a chunk that does not parse) sends the sheet to the plain one-pass reading.
constexpr std::uint32_t kChunkText = 0x80000000u;

struct Fallback {};

struct Chunk {
    std::string xml;
    std::size_t bodyFrom = 0;  // where the rows begin (after the opening tags, in the first chunk)
    bool first = false, last = false;
};

struct ChunkResult {
    std::unique_ptr<xls::Sheet> sheet;
    std::unique_ptr<xls::StringPool> strings;
    bool usable = true;
};

ChunkResult parseChunk(const Chunk& chunk, const std::string& header, const SheetContext& ctx, std::uint32_t maxRows,
                       std::uint32_t maxColumns) {
    ChunkResult r;
    r.strings = std::make_unique<xls::StringPool>();
    r.sheet = std::make_unique<xls::Sheet>("", r.strings.get(), maxRows, maxColumns);
    SheetHandler h(*r.sheet, *r.strings, ctx, kChunkText);
    // A comment, CDATA section or processing instruction may hold a row's tag as text:
    // such a sheet is not cut. Each begins with one of these in the chunk it starts in.
    std::string_view body = std::string_view(chunk.xml).substr(chunk.bodyFrom);
    if (body.find("<!") != std::string_view::npos || body.find("<?") != std::string_view::npos) {
        r.usable = false;
        return r;
    }
    try {
        zipxml::XmlStream xml(h, false);
        if (!chunk.first) xml.feed(header.data(), header.size(), false, "a sheet");
        xml.feed(chunk.xml.data(), chunk.xml.size(), chunk.last, "a sheet");
    } catch (const XlsError&) {
        r.usable = false;
    }
    if (h.rowWithoutReference()) r.usable = false;
    return r;
}

unsigned sheetThreads() {
    unsigned n = std::thread::hardware_concurrency();
    return n < 2 ? 1 : std::min(n, 8u);
}

// Where the document's opening tags end: just after <sheetData ...>; npos when not in `s`.
std::size_t headerEnd(std::string_view s, std::size_t& rootStart) {
    rootStart = std::string_view::npos;
    for (std::size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i + 1)) {
        if (i + 1 < s.size() && s[i + 1] != '?' && s[i + 1] != '!') {
            rootStart = i;
            break;
        }
    }
    if (rootStart == std::string_view::npos) return std::string_view::npos;
    std::size_t at = s.find("<sheetData", rootStart);
    if (at == std::string_view::npos) return at;
    std::size_t close = s.find('>', at);
    if (close == std::string_view::npos || s[close - 1] == '/') return std::string_view::npos;
    return close + 1;
}

// The start of the last row in `s` after `from`, or npos.
std::size_t lastRowStart(std::string_view s, std::size_t from) {
    for (std::size_t at = s.size(); at > from + 1;) {
        --at;
        if (s[at] != '<') continue;  // a byte test per byte: the chunk is mostly not tags
        if (at + 4 < s.size() && s.compare(at, 4, "<row") == 0 && (s[at + 4] == ' ' || s[at + 4] == '>')) return at;
    }
    return std::string_view::npos;
}

void readSheetInChunks(const zipxml::ZipArchive& archive, const std::string& part, xls::Sheet& sheet,
                       xls::StringPool& pool, const SheetContext& ctx, std::uint32_t maxRows, std::uint32_t maxColumns,
                       std::size_t chunkBytes) {
    const std::size_t inFlight = 2 * sheetThreads();
    std::deque<std::future<ChunkResult>> running;
    std::string pending, header;
    bool first = true, stringsKnown = false;
    auto join = [&] {
        ChunkResult r = running.front().get();
        running.pop_front();
        if (!r.usable) throw Fallback{};
        if (!stringsKnown) {
            ctx.stringsRead.get();
            stringsKnown = true;
        }
        const std::uint32_t sstFirst = ctx.strings.first, sstCount = ctx.strings.count;
        for (const xls::StoredCell& c : r.sheet->cells()) {
            std::uint32_t lo = c.lo;
            if (c.kind() == CellKind::Text) {
                if (lo & kChunkText) {
                    pool.buffer() += r.strings->at(lo & ~kChunkText);
                    lo = pool.commit();
                } else if (lo & kSharedRef) {
                    lo &= ~kSharedRef;
                    lo = lo < sstCount ? sstFirst + lo : 0;
                }
            }
            sheet.add(c.row(), c.column(), c.kind(), lo, c.hi);
        }
        if (!r.sheet->cells().empty())
            com::reportProgress(com::ProgressKind::RowsLoaded, r.sheet->cells().back().row() + 1, 0);
    };
    auto launch = [&](Chunk chunk) {
        if (running.size() >= inFlight) join();
        running.push_back(
            std::async(std::launch::async, [chunk = std::move(chunk), &header, &ctx, maxRows, maxColumns] {
                return parseChunk(chunk, header, ctx, maxRows, maxColumns);
            }));
    };
    try {
        pending.reserve(chunkBytes + (1 << 17));
        std::size_t searched = 0;  // pending[0, searched) was searched for a row start in vain
        archive.stream(part, [&](const char* p, std::size_t n) {
            pending.append(p, n);
            if (pending.size() < chunkBytes) return;
            std::size_t bodyFrom = 0;
            if (first) {
                // The opening tags are in the first read of the part, or the sheet is not one to cut.
                std::size_t root;
                bodyFrom = headerEnd(pending, root);
                if (bodyFrom == std::string::npos) throw Fallback{};
                header = pending.substr(root, bodyFrom - root);
            }
            // Only what came since the last search is searched again (each search runs from the end).
            std::size_t cut = lastRowStart(pending, std::max(bodyFrom, searched >= 5 ? searched - 5 : 0));
            if (cut == std::string_view::npos) {
                if (pending.size() > 4 * chunkBytes + 65536) throw Fallback{};  // a row of many megabytes
                searched = pending.size();
                return;
            }
            searched = 0;
            // The chunk takes the buffer; only the start of the next row is copied back.
            Chunk chunk;
            chunk.xml = std::move(pending);
            pending.clear();
            pending.reserve(chunkBytes + (1 << 17));
            pending.append(chunk.xml, cut, std::string::npos);
            chunk.xml.resize(cut);
            chunk.bodyFrom = bodyFrom;
            chunk.first = first;
            first = false;
            launch(std::move(chunk));
        });
        if (first) {  // a small sheet, all of it here: one pass is all it takes
            ctx.stringsRead.get();
            SheetHandler sh(sheet, pool, ctx);
            zipxml::XmlStream xml(sh, false);
            xml.feed(pending.data(), pending.size(), true, part);
            return;
        }
        Chunk chunk;
        chunk.xml = std::move(pending);
        chunk.last = true;
        launch(std::move(chunk));
        while (!running.empty()) join();
    } catch (...) {
        for (auto& f : running) f.wait();  // the chunks refer to this frame
        throw;
    }
}

void readSheet(const zipxml::ZipArchive& archive, const std::string& part, xls::Sheet& sheet, xls::StringPool& pool,
               const SheetContext& ctx, std::uint32_t maxRows, std::uint32_t maxColumns, std::size_t chunkBytes) {
    if (sheetThreads() > 1 || chunkBytes != kSheetChunkBytes) {
        try {
            readSheetInChunks(archive, part, sheet, pool, ctx, maxRows, maxColumns, chunkBytes);
            return;
        } catch (const Fallback&) {
        } catch (const XlsError&) {
            // The one-pass reading gives the error, with its place in the sheet.
        }
        sheet = xls::Sheet(sheet.name(), &pool, maxRows, maxColumns);
    }
    ctx.stringsRead.get();
    SheetHandler sh(sheet, pool, ctx);
    // Sheets are the bulk of a workbook: read without resolving namespaces, by local names.
    zipxml::parsePart(archive, part, sh, false);
}

}  // namespace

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
            xls::appendUtf8(out, static_cast<char32_t>(u));
        } else {
            out += s[i++];
        }
    }
    s.swap(out);
}

std::string workbookPart(const zipxml::ZipArchive& archive) {
    if (archive.has("_rels/.rels")) {
        RelsHandler h("");
        zipxml::parsePart(archive, "_rels/.rels", h);
        for (const auto& [id, rel] : h.byId)
            if (rel.type == "officeDocument" && archive.has(rel.target)) return rel.target;
    }
    return archive.has("xl/workbook.xml") ? "xl/workbook.xml" : "";
}

std::unique_ptr<book::Book> read(const zipxml::ZipArchive& archive, std::size_t chunkBytes) {
    std::string main = workbookPart(archive);
    if (main.empty()) throw XlsError(ErrorKind::NotAWorkbook, "the package holds no workbook part");
    auto rels = relationshipsOf(archive, main);
    WorkbookHandler wh;
    zipxml::parsePart(archive, main, wh);

    auto b = std::make_unique<book::Book>(book::Format::Xlsx);
    StylesHandler styles;
    SharedStringsHandler strings(b->strings());
    for (const auto& [id, rel] : rels) {
        if (rel.type == "styles" && archive.has(rel.target)) zipxml::parsePart(archive, rel.target, styles);
    }
    // The shared strings are read beside the first sheet's rows, which only refer to them.
    std::string sharedPart;
    for (const auto& [id, rel] : rels)
        if (rel.type == "sharedStrings" && archive.has(rel.target)) sharedPart = rel.target;
    auto readStrings = [&] {
        if (sharedPart.empty()) return;
        zipxml::ZipArchive own(archive.bytes(), archive.bounds());  // this thread's own reader of the archive
        zipxml::parsePart(own, sharedPart, strings, false);
    };
    std::shared_future<void> stringsRead;
    if (sheetThreads() > 1) {
        stringsRead = std::async(std::launch::async, readStrings).share();
    } else {
        std::promise<void> done;
        readStrings();
        done.set_value();
        stringsRead = done.get_future().share();
    }
    // Whatever happens below, the strings' reading is over before this frame is left.
    struct Waiter {
        std::shared_future<void>& f;
        ~Waiter() { f.wait(); }
    } waiter{stringsRead};
    for (const SheetEntry& e : wh.sheets) {
        auto it = rels.find(e.relId);
        if (it == rels.end() || it->second.type != "worksheet") continue;  // chart and macro sheets
        if (!archive.has(it->second.target))
            throw XlsError(ErrorKind::Damaged, "worksheet " + e.name + " is missing from the package");
        xls::Sheet& sheet = b->addSheet(e.name);
        SheetContext ctx{styles.xfIsDate, strings, wh.date1904, stringsRead};
        readSheet(archive, it->second.target, sheet, b->strings(), ctx, b->maxRows(), b->maxColumns(), chunkBytes);
        sheet.finish();
    }
    if (b->sheetCount() == 0) throw XlsError(ErrorKind::NoWorksheet, "the workbook lists no worksheet");
    b->strings().shrink();
    return b;
}

}  // namespace xlsx
