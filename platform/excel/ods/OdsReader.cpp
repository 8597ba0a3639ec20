#include "excel/ods/OdsReader.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "com/Progress.h"
#include "excel/cells/ReadError.h"
#include "excel/zipxml/ChunkBuffers.h"
#include "excel/zipxml/ChunkQueue.h"
#include "excel/zipxml/ParseThreads.h"
#include "excel/zipxml/PartCutter.h"
#include "excel/zipxml/XmlParser.h"

namespace ods {

using cells::CellKind;
using cells::ErrorKind;
using cells::ReadError;
using zipxml::Attributes;
using zipxml::localName;

namespace {

constexpr std::string_view kSpreadsheetType = "application/vnd.oasis.opendocument.spreadsheet";
constexpr std::string_view kOffice = "opendocument:xmlns:office:1.0";
constexpr std::string_view kTable = "opendocument:xmlns:table:1.0";
constexpr std::string_view kText = "opendocument:xmlns:text:1.0";
constexpr std::string_view kCalcExt = "calcext:1.0";

// A missing, unparsable or zero count gives 1, so an element stands for itself at least once. The
// cap of 0x7FFFFFFF lets two such values be added in 32 bits without wrapping, which finishCell
// and finishRow rely on.
std::uint32_t repeatCount(const char* s) {
    if (!s) return 1;
    std::uint64_t v = 0;
    auto r = std::from_chars(s, s + std::strlen(s), v);
    if (r.ec != std::errc() || v == 0) return 1;
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::uint32_t>(v);
}

// "PT12H30M15S" (ISO 8601 duration, as the format writes times of day) as a fraction of a day.
bool durationToDays(std::string_view s, double& days) {
    if (s.starts_with('-')) return false;
    if (!s.starts_with("PT") && !s.starts_with("P")) return false;
    double total = 0, part = 0;
    bool inTime = false, any = false;
    // Starts past the P. For PT12H30M15S the sum is 43200 + 1800 + 15 = 45015 seconds, about 0.521
    // of a day.
    for (std::size_t i = 1; i < s.size();) {
        if (s[i] == 'T') {
            inTime = true;
            ++i;
            continue;
        }
        auto r = std::from_chars(s.data() + i, s.data() + s.size(), part);
        // A number with no unit after it fails the whole value; the test also keeps the read of
        // the unit inside the string.
        if (r.ec != std::errc() || r.ptr == s.data() + s.size()) return false;
        char unit = *r.ptr;
        i = static_cast<std::size_t>(r.ptr - s.data()) + 1;
        any = true;
        // Units count only on their own side of the T, so an M before it, which would mean months,
        // is refused.
        if (!inTime && unit == 'D')
            total += part * 86400;
        else if (inTime && unit == 'H')
            total += part * 3600;
        else if (inTime && unit == 'M')
            total += part * 60;
        else if (inTime && unit == 'S')
            total += part;
        else
            return false;
    }
    days = total / 86400;
    return any;
}

// Whether the NUL-terminated `name` is `want`: names are short, so compared in line.
bool sameName(const char* name, const char* want) {
    for (; *want; ++name, ++want)
        if (*name != *want) return false;
    return *name == 0;
}

// The namespaces the content's elements and attributes are told apart by.
enum class Space { None, Office, Table, Text, CalcExt };

Space spaceOfUri(std::string_view uri) {
    if (uri.ends_with(kOffice)) return Space::Office;
    if (uri.ends_with(kTable)) return Space::Table;
    if (uri.ends_with(kText)) return Space::Text;
    if (uri.ends_with(kCalcExt)) return Space::CalcExt;
    return Space::None;
}

std::string_view suffixOf(Space s) {
    switch (s) {
    case Space::Office: return kOffice;
    case Space::Table: return kTable;
    case Space::Text: return kText;
    case Space::CalcExt: return kCalcExt;
    case Space::None: break;
    }
    return {};
}

// Thrown where a document declares a namespace below its root: read again with the parser
// resolving namespaces.
struct DeclaredBelowRoot {};

// Element and attribute names, resolved by the parser ("uri|local") or, much cheaper for a
// large document, as written ("table:table-cell") and told by the prefixes its root
// declares, as the format's writers declare them all there.
class Names {
public:
    explicit Names(bool resolved) : resolved_(resolved) {}
    bool resolved() const { return resolved_; }

    // The root's namespace declarations; false where names as written would not tell the
    // namespaces apart (one of the format's own undeclared, as the default namespace, which
    // attributes do not take, or under two prefixes): the parser that resolves them reads it.
    bool declare(const Attributes& a) {
        bool plain = true;
        a.forEach([&](const char* name, const char* value) {
            std::string_view n(name);
            if (n != "xmlns" && !n.starts_with("xmlns:")) return;
            const Space s = spaceOfUri(value);
            if (s == Space::None) return;
            if (n == "xmlns" || prefix_[static_cast<int>(s)]) plain = false;
            prefix_[static_cast<int>(s)] = std::string(n.substr(6));
        });
        for (Space s : {Space::Office, Space::Table, Space::Text})
            if (!prefix_[static_cast<int>(s)]) plain = false;
        if (!plain) return false;
        for (int s = 1; s < kSpaces; ++s) {
            if (!prefix_[s]) continue;
            match_[s] = *prefix_[s] + ":";
            colonInPrefix_[s] = prefix_[s]->find(':') != std::string::npos;
            for (int k = 0; k < kAttrs; ++k)
                if (static_cast<int>(kAttrSpaces[k]) == s)
                    qualified_[k] = *prefix_[s] + ":" + std::string(kAttrNames[k]);
        }
        return true;
    }
    // An element's namespace and local name (the end of the name, so as NUL-terminated).
    Space split(const char* name, const char*& local) const {
        if (!resolved_) return splitPlain(name, local);
        const char* bar = std::strrchr(name, '|');
        if (!bar) {
            local = name;
            return Space::None;
        }
        local = bar + 1;
        return spaceOfUri(std::string_view(name, static_cast<std::size_t>(bar - name)));
    }
    // The same for a name as written, without measuring it: the namespace whose prefix it
    // begins with (and a colon), `local` pointing past the colon. The prefix is the part of
    // the name before its first colon, so a prefix with a colon of its own names nothing.
    Space splitPlain(const char* name, const char*& local) const {
        for (int s = 1; s < kSpaces; ++s) {
            const std::string& p = match_[s];
            if (p.empty() || name[0] != p[0] || colonInPrefix_[s]) continue;
            std::size_t i = 1;
            while (i < p.size() && name[i] == p[i]) ++i;
            if (i == p.size()) {
                local = name + i;
                return static_cast<Space>(s);
            }
        }
        local = name;
        for (const char* c = name; *c; ++c)
            if (*c == ':') {
                local = c + 1;
                break;
            }
        return Space::None;
    }
    // Throws DeclaredBelowRoot for an element (other than the root) that declares a namespace.
    void checkNoDeclaration(const Attributes& a) const {
        if (resolved_) return;
        a.forEach([](const char* name, const char*) {
            if (isDeclaration(name)) throw DeclaredBelowRoot{};
        });
    }

    // The prefix a namespace was declared with at the root, if it was.
    const std::optional<std::string>& prefixOf(Space s) const { return prefix_[static_cast<int>(s)]; }

    enum Attr {
        kName,
        kRowsRepeated,
        kColumnsRepeated,
        kValueType,
        kExtValueType,
        kValue,
        kDateValue,
        kTimeValue,
        kBooleanValue,
        kStringValue,
        kSpaces_c,
        kAttrs
    };
    const char* find(const Attributes& a, Attr at) const {
        if (resolved_) return a.find(kAttrNames[at], suffixOf(kAttrSpaces[at]));
        return qualified_[at].empty() ? nullptr : a.find(qualified_[at]);
    }
    // Every attribute of the list into `out` (nullptr where absent) in one pass over the
    // element's attributes, checking it declares no namespace: a cell has several.
    template <std::size_t N>
    void gather(const Attributes& a, const Attr (&wanted)[N], const char* (&out)[N]) const {
        for (std::size_t k = 0; k < N; ++k) out[k] = nullptr;
        if (resolved_) {
            for (std::size_t k = 0; k < N; ++k) out[k] = find(a, wanted[k]);
            return;
        }
        a.forEach([&](const char* name, const char* value) {
            // The qualified names compared a prefix at a time, without measuring the name.
            for (int s = 1; s < kSpaces; ++s) {
                const std::string& p = match_[s];
                if (p.empty() || name[0] != p[0]) continue;
                std::size_t i = 1;
                while (i < p.size() && name[i] == p[i]) ++i;
                if (i < p.size()) continue;
                const char* local = name + i;
                for (std::size_t k = 0; k < N; ++k) {
                    const std::string_view want = kAttrNames[wanted[k]];
                    if (static_cast<int>(kAttrSpaces[wanted[k]]) == s && sameName(local, want.data())) {
                        out[k] = value;
                        return;
                    }
                }
            }
            if (isDeclaration(name)) throw DeclaredBelowRoot{};
        });
    }

private:
    static bool isDeclaration(const char* name) {
        return name[0] == 'x' && std::strncmp(name, "xmlns", 5) == 0 && (name[5] == 0 || name[5] == ':');
    }
    static constexpr int kSpaces = 5;
    static constexpr std::string_view kAttrNames[kAttrs] = {
        "name",       "number-rows-repeated", "number-columns-repeated", "value-type",   "value-type", "value",
        "date-value", "time-value",           "boolean-value",           "string-value", "c"};
    static constexpr Space kAttrSpaces[kAttrs] = {Space::Table,   Space::Table,  Space::Table,  Space::Office,
                                                  Space::CalcExt, Space::Office, Space::Office, Space::Office,
                                                  Space::Office,  Space::Office, Space::Text};
    bool resolved_;
    std::optional<std::string> prefix_[kSpaces];
    std::string match_[kSpaces];  // "table:", for the names as written
    bool colonInPrefix_[kSpaces] = {};
    std::string qualified_[kAttrs];
};

// A run of equal cells in the current row, kept until the row ends because the whole row may have
// to be written several times. For numbers and dates lo and hi are the halves of a double;
// otherwise lo alone carries a string index, a boolean or an error code.
struct PendingCell {
    std::uint32_t column;
    CellKind kind;
    std::uint32_t lo, hi;
    std::uint32_t repeat;
};

// What a chunk of the content held, table by table: the chunk's tables are sheets of a book
// of its own, their rows counted from the chunk's start (or the table's, for one that opens
// in it), to be joined in order into the workbook's.
struct ChunkTable {
    bool continues = false;  // the table open where the chunk began
    bool named = false;
    bool closes = false;  // its end tag was in the chunk
    cells::Sheet* sheet = nullptr;
    std::uint32_t rows = 0;  // rows it spans in the chunk, repeats counted
};

class ContentHandler : public zipxml::XmlHandler {
public:
    ContentHandler(book::Book& b, bool resolved) : book_(b), names_(resolved) {}
    // A chunk's handler: `continues` when the chunk begins inside a table, whose start tag
    // (in the header it is parsed behind) opens no new sheet; the chunk's repeats have
    // `repeatBound` for their own bound.
    ContentHandler(book::Book& b, std::vector<ChunkTable>& tables, bool continues, std::size_t repeatBound)
        : book_(b), names_(false), tables_(&tables), continues_(continues), repeatBound_(repeatBound) {}
    const Names& names() const { return names_; }
    std::size_t repeated() const { return repeated_; }
    // The rows of the table still open at the chunk's end.
    void endChunk() {
        if (tables_ && sheet_) {
            sheet_->finish();
            tables_->back().rows = row_;
        }
    }

    void start(const char* name, const Attributes& a) override {
        if (!rootSeen_) {
            rootSeen_ = true;
            open_.push_back(Element::Other);
            if (!names_.resolved() && !names_.declare(a)) throw DeclaredBelowRoot{};
            return;
        }
        const Element e = classify(name);
        // An end tag names the element its start tag opened: what that was is kept, so the
        // end tag's name is not looked at.
        open_.push_back(e);
        if (e != Element::Cell && e != Element::CoveredCell)
            names_.checkNoDeclaration(a);  // a cell's attributes are checked as they are gathered
        if (inCell_) {
            if (e == Element::OfficeAnnotation)
                ++skip_;  // a comment is not the cell's text
            else if (e >= Element::TextNote)
                startText(e, a);
            return;
        }
        if (e == Element::Table) {
            const char* n = names_.find(a, Names::kName);
            sheet_ = &book_.addSheet(n ? n : "Sheet" + std::to_string(book_.sheetCount() + 1));
            row_ = 0;
            if (tables_) {
                ChunkTable t;
                t.continues = continues_ && tables_->empty();
                t.named = n != nullptr;
                t.sheet = sheet_;
                tables_->push_back(t);
            }
        } else if (e == Element::Row && sheet_) {
            rowRepeat_ = repeatCount(names_.find(a, Names::kRowsRepeated));
            column_ = 0;
            pending_.clear();
        } else if ((e == Element::Cell || e == Element::CoveredCell) && sheet_) {
            startCell(e == Element::CoveredCell, a);
        }
    }

    void end(const char*) override {
        const Element e = open_.back();
        open_.pop_back();
        if (inCell_) {
            if (e >= Element::TextNote && !ignoreText_) {
                if (e == Element::TextNote) {
                    --skip_;
                } else if (e == Element::TextParagraph && skip_ == 0) {
                    --paragraph_;
                }
            } else if (e == Element::OfficeAnnotation) {
                --skip_;
            } else if (e == Element::Cell || e == Element::CoveredCell) {
                finishCell();
            }
            return;
        }
        if (!sheet_) return;
        if (e == Element::Row) {
            finishRow();
        } else if (e == Element::Table) {
            sheet_->finish();
            if (tables_) {
                tables_->back().rows = row_;
                tables_->back().closes = true;
            }
            sheet_ = nullptr;
        }
    }

    void text(const char* s, std::size_t n) override {
        if (!inCell_ || paragraph_ <= 0 || skip_ > 0 || ignoreText_) return;
        // Taken as written: the format's main writer puts a cell's spaces in literally
        // (and reads them back so), using <text:s/> only for some of them.
        text().append(s, n);
    }

private:
    // The elements the content is read by; the text ones last.
    enum class Element : std::uint8_t {
        Other,
        Table,
        Row,
        Cell,
        CoveredCell,
        OfficeAnnotation,
        TextNote,  // text:note, text:annotation
        TextParagraph,  // text:p, text:h
        TextSpace,
        TextTab,
        TextLineBreak,
        TextOther
    };

    Element classify(const char* name) const {
        const char* local;
        auto is = [&](const char* want) { return sameName(local, want); };
        switch (names_.split(name, local)) {
        case Space::Table:
            if (is("table-cell")) return Element::Cell;
            if (is("table-row")) return Element::Row;
            if (is("table")) return Element::Table;
            if (is("covered-table-cell")) return Element::CoveredCell;
            return Element::Other;
        case Space::Text:
            if (is("p") || is("h")) return Element::TextParagraph;
            if (is("s")) return Element::TextSpace;
            if (is("note") || is("annotation")) return Element::TextNote;
            if (is("tab")) return Element::TextTab;
            if (is("line-break")) return Element::TextLineBreak;
            return Element::TextOther;
        case Space::Office:
            return is("annotation") ? Element::OfficeAnnotation : Element::Other;
        default:
            return Element::Other;
        }
    }

    // The open cell's text, written straight into the pool behind its last string: it is
    // committed there when the cell is a text, else dropped.
    std::string& text() { return book_.strings().buffer(); }
    std::string_view cellText() { return std::string_view(text()).substr(textStart_); }
    void dropCellText() { text().resize(textStart_); }

    void startText(Element e, const Attributes& a) {
        if (ignoreText_) return;
        if (e == Element::TextNote) {
            ++skip_;
        } else if (skip_ > 0) {
            return;
        } else if (e == Element::TextParagraph) {
            if (paragraphs_++ > 0) text() += '\n';
            ++paragraph_;
        } else if (skip_ == 0 && paragraph_ > 0) {
            if (e == Element::TextSpace) {
                std::uint32_t n = repeatCount(names_.find(a, Names::kSpaces_c));
                text().append(std::min<std::uint32_t>(n, 16384), ' ');
            } else if (e == Element::TextTab) {
                text() += '\t';
            } else if (e == Element::TextLineBreak) {
                text() += '\n';
            }
        }
    }

    void startCell(bool covered, const Attributes& a) {
        static constexpr Names::Attr kWanted[] = {Names::kColumnsRepeated, Names::kValueType,  Names::kExtValueType,
                                                  Names::kValue,           Names::kDateValue,  Names::kTimeValue,
                                                  Names::kBooleanValue,    Names::kStringValue};
        const char* at[std::size(kWanted)];
        names_.gather(a, kWanted, at);
        inCell_ = true;
        cellRepeat_ = repeatCount(at[0]);
        textStart_ = text().size();
        paragraphs_ = 0;
        paragraph_ = 0;
        skip_ = 0;
        kind_ = CellKind::Empty;
        ignoreText_ = true;  // only a text or an error is read from its paragraphs
        lo_ = hi_ = 0;
        if (covered) return;  // the part of a merged cell under another: empty
        const char* type = at[1];
        const char* ext = at[2];
        if (ext && std::string_view(ext) == "error") {
            kind_ = CellKind::Error;
            ignoreText_ = false;
            return;
        }
        if (!type) return;
        std::string_view t(type);
        if (t == "float" || t == "percentage" || t == "currency") {
            const char* v = at[3];
            double d;
            if (v && std::from_chars(v, v + std::strlen(v), d).ec == std::errc()) setNumber(CellKind::Number, d);
        } else if (t == "date") {
            const char* v = at[4];
            double ole;
            if (v && book::isoToOleDate(v, ole)) setNumber(CellKind::Date, ole);
        } else if (t == "time") {
            const char* v = at[5];
            double days;
            if (v && durationToDays(v, days)) setNumber(CellKind::Date, days);
        } else if (t == "boolean") {
            const char* v = at[6];
            kind_ = CellKind::Boolean;
            lo_ = v && (std::string_view(v) == "true" || std::string_view(v) == "1") ? 1 : 0;
        } else if (t == "string") {
            kind_ = CellKind::Text;
            if (const char* v = at[7])
                text() += v;  // the attribute gives the cell's text
            else
                ignoreText_ = false;
        }
    }

    // Splits the bit pattern of the double into two 32-bit halves: 1.0 is 0x3FF0000000000000, so
    // lo_ becomes 0 and hi_ 0x3FF00000.
    void setNumber(CellKind kind, double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        kind_ = kind;
        lo_ = static_cast<std::uint32_t>(bits);
        hi_ = static_cast<std::uint32_t>(bits >> 32);
    }

    void finishCell() {
        inCell_ = false;
        std::uint32_t column = column_;
        column_ = column_ + cellRepeat_ > 0x7FFFFFFF ? 0x7FFFFFFF : column_ + cellRepeat_;
        if (kind_ == CellKind::Empty || column >= book_.maxColumns()) {
            dropCellText();
            return;
        }
        if (kind_ == CellKind::Error) {
            int code = book::errorCodeOfText(cellText());
            lo_ = static_cast<std::uint32_t>(code ? code : 2015);  // "Err:502" and the like
            dropCellText();
        } else if (kind_ == CellKind::Text) {
            lo_ = cellText().empty() ? 0 : book_.strings().commit();
        } else {
            dropCellText();
        }
        std::uint32_t repeat = std::min(cellRepeat_, book_.maxColumns() - column);
        pending_.push_back({column, kind_, lo_, hi_, repeat});
    }

    void finishRow() {
        std::uint32_t rows = rowRepeat_;
        if (!pending_.empty() && row_ < book_.maxRows()) {
            rows = std::min(rows, book_.maxRows() - row_);
            for (std::uint32_t r = 0; r < rows; ++r) {
                for (const PendingCell& c : pending_) {
                    if (r > 0 || c.repeat > 1) {
                        std::size_t copies = r > 0 ? c.repeat : c.repeat - 1;
                        repeated_ += copies;
                        if (repeated_ > repeatBound_)
                            throw ReadError(ErrorKind::TooLarge, "repeated cells beyond the bound");
                    }
                    for (std::uint32_t k = 0; k < c.repeat; ++k)
                        sheet_->add(row_ + r, c.column + k, c.kind, c.lo, c.hi);
                }
            }
        }
        row_ = row_ + rowRepeat_ > 0x7FFFFFFF ? 0x7FFFFFFF : row_ + rowRepeat_;
        if (!tables_) com::reportProgress(com::ProgressKind::RowsLoaded, row_, 0);  // not on a chunk's thread
        pending_.clear();
    }

    book::Book& book_;
    Names names_;
    std::vector<ChunkTable>* tables_ = nullptr;  // a chunk's, else none
    bool continues_ = false;
    std::size_t repeatBound_ = kMaxRepeatedCells;
    bool rootSeen_ = false;
    cells::Sheet* sheet_ = nullptr;
    std::uint32_t row_ = 0, rowRepeat_ = 1, column_ = 0, cellRepeat_ = 1;
    std::vector<PendingCell> pending_;
    // Not reset between rows or sheets, so the bound covers the whole workbook.
    std::size_t repeated_ = 0;

    bool inCell_ = false;
    // The cell's paragraphs give it no text: the attribute gave it, or it is no text or error.
    bool ignoreText_ = false;
    int paragraphs_ = 0, paragraph_ = 0, skip_ = 0;
    CellKind kind_ = CellKind::Empty;
    std::uint32_t lo_ = 0, hi_ = 0;
    std::size_t textStart_ = 0;  // where the open cell's text begins in the pool's buffer
    std::vector<Element> open_;
};

class ManifestHandler : public zipxml::XmlHandler {
public:
    bool spreadsheet = false;
    bool encrypted = false;  // content.xml is encrypted with a password
    void start(const char* name, const Attributes& a) override {
        auto local = localName(name);
        // encryption-data is nested in the file-entry it describes, so entry_ still holds that
        // entry's path here.
        if (local == "encryption-data" && entry_ == "content.xml") encrypted = true;
        if (local != "file-entry") return;
        const char* path = a.find("full-path", "manifest:1.0");
        const char* type = a.find("media-type", "manifest:1.0");
        entry_ = path ? path : "";
        if (path && type && std::string_view(path) == "/" && std::string_view(type) == kSpreadsheetType)
            spreadsheet = true;
    }

private:
    std::string entry_;

public:
    void end(const char*) override {}
    void text(const char*, std::size_t) override {}
};

}  // namespace

bool isSpreadsheet(const zipxml::ZipArchive& archive) {
    if (!archive.has("content.xml")) return false;
    if (archive.has("mimetype")) {
        std::string m = archive.read("mimetype", 256);
        while (!m.empty() && (m.back() == '\n' || m.back() == '\r' || m.back() == ' ')) m.pop_back();
        if (m == kSpreadsheetType) return true;
    }
    // Also reached when a mimetype is present but does not match, so the manifest can still
    // identify the document.
    if (archive.has("META-INF/manifest.xml")) {
        ManifestHandler h;
        zipxml::parsePart(archive, "META-INF/manifest.xml", h);
        return h.spreadsheet;
    }
    return false;
}

namespace {

// --- content.xml on several cores
// A large content part is cut, as it inflates, at the rows' start tags (as the format's
// writers name them) and the chunks parsed on the workbook reader's threads as the .xlsx
// sheets are (zipxml/PartCutter.h); each chunk after the first is parsed behind the part's
// opening tags and a table's start tag, and its rows, which unlike a sheet's carry no number,
// are counted from its start and placed when the chunks join in order. Whatever does not
// fit (other prefixes, a comment or CDATA, rows inside header rows or groups where a cut
// cannot be parsed, repeats past a chunk's share of the bound) reads the part in one pass.
struct ContentChunk {
    std::unique_ptr<book::Book> book;
    std::vector<ChunkTable> tables;
    std::size_t repeated = 0;  // cells that came from repeats
    bool usable = true;
};

ContentChunk parseContentChunk(const zipxml::Chunk& chunk, const std::string& header, std::size_t repeatBound) {
    ContentChunk r;
    r.book = std::make_unique<book::Book>(book::Format::Ods);
    if (!zipxml::plainMarkup(chunk.body())) {
        r.usable = false;
        return r;
    }
    ContentHandler h(*r.book, r.tables, !chunk.first, repeatBound);
    try {
        r.usable = zipxml::parseChunkXml(chunk, header, h);
    } catch (const DeclaredBelowRoot&) {
        r.usable = false;
    } catch (const ReadError&) {
        r.usable = false;  // the one-pass reading gives the error, with its place
    }
    // The cuts were made at the prefixes the format's writers use; another document's
    // rows may be elsewhere.
    const auto& table = h.names().prefixOf(Space::Table);
    if (!table || *table != "table") r.usable = false;
    if (r.usable) h.endChunk();
    r.repeated = h.repeated();
    return r;
}

// Reads content.xml in chunks into `b`; false when the part is too small to cut (`b`
// untouched). Throws zipxml::Fallback for a part not to read so.
bool readContentInChunks(const zipxml::ZipArchive& archive, book::Book& b, std::size_t chunkBytes) {
    zipxml::ParseThreads threads(zipxml::partThreads());
    const std::size_t repeatBound = kMaxRepeatedCells / (2 * threads.size());
    zipxml::PartReader reader(archive, "content.xml");
    cells::Sheet* sheet = nullptr;
    std::uint32_t rowBase = 0;
    std::size_t repeated = 0;
    auto join = [&](ContentChunk r) {
        if (!r.usable) throw zipxml::Fallback{};
        repeated += r.repeated;
        if (repeated > kMaxRepeatedCells) throw ReadError(ErrorKind::TooLarge, "repeated cells beyond the bound");
        cells::StringPool& pool = b.strings();
        for (const ChunkTable& t : r.tables) {
            if (!t.continues) {
                sheet = &b.addSheet(t.named ? t.sheet->name() : "Sheet" + std::to_string(b.sheetCount() + 1));
                rowBase = 0;
            }
            if (!sheet) throw zipxml::Fallback{};  // rows outside a table
            for (const cells::StoredCell c : t.sheet->cells()) {
                std::uint32_t lo = c.lo;
                if (c.kind() == CellKind::Text && lo != 0) {
                    pool.buffer() += r.book->strings().at(lo);
                    lo = pool.commit();
                }
                const std::uint64_t row = std::uint64_t{rowBase} + c.row();
                if (row < b.maxRows()) sheet->add(static_cast<std::uint32_t>(row), c.column(), c.kind(), lo, c.hi);
            }
            rowBase = rowBase + t.rows > 0x7FFFFFFF ? 0x7FFFFFFF : rowBase + t.rows;
            if (t.closes) {
                sheet->finish();
                sheet = nullptr;
            }
        }
        com::reportProgress(com::ProgressKind::RowsLoaded, rowBase, 0);
    };
    std::string header, inTable;  // before the queue, whose chunks refer to them
    zipxml::ChunkBuffers buffers(chunkBytes);
    zipxml::ChunkQueue<ContentChunk> queue(threads);
    zipxml::Chunk small;
    const bool cut = zipxml::cutPart(
        reader, buffers, "<office:spreadsheet", "<table:table-row", header,
        [&](zipxml::Chunk c) {
            if (inTable.empty()) inTable = header + "<table:table>";
            queue.push(
                [c = std::make_shared<zipxml::Chunk>(std::move(c)), &inTable, &buffers, repeatBound] {
                    ContentChunk r = parseContentChunk(*c, inTable, repeatBound);
                    buffers.give(std::move(c->bytes));
                    return r;
                },
                join);
        },
        small);
    if (!cut) return false;
    while (!queue.empty()) join(queue.pop());
    if (sheet) sheet->finish();
    return true;
}

}  // namespace

std::unique_ptr<book::Book> read(const zipxml::ZipArchive& archive, std::size_t chunkBytes) {
    if (archive.has("META-INF/manifest.xml")) {
        ManifestHandler m;
        zipxml::parsePart(archive, "META-INF/manifest.xml", m);
        if (m.encrypted) throw ReadError(ErrorKind::PasswordProtected, "the document is encrypted");
    }
    // Read without resolving namespaces where the root declares them all, as the format's
    // writers do; a document that declares one further down is read again resolving them.
    auto b = std::make_unique<book::Book>(book::Format::Ods);
    if (zipxml::partThreads() > 1 || chunkBytes != kContentChunkBytes) {
        try {
            if (readContentInChunks(archive, *b, chunkBytes)) {
                if (b->sheetCount() == 0) throw ReadError(ErrorKind::NoWorksheet, "the document holds no table");
                b->strings().shrink();
                return b;
            }
        } catch (const zipxml::Fallback&) {
        } catch (const ReadError&) {
            // The one-pass reading gives the error, with its place in the part.
        }
        b = std::make_unique<book::Book>(book::Format::Ods);
    }
    try {
        ContentHandler h(*b, false);
        zipxml::parsePart(archive, "content.xml", h, false);
    } catch (const DeclaredBelowRoot&) {
        b = std::make_unique<book::Book>(book::Format::Ods);
        ContentHandler h(*b, true);
        zipxml::parsePart(archive, "content.xml", h, true);
    }
    if (b->sheetCount() == 0) throw ReadError(ErrorKind::NoWorksheet, "the document holds no table");
    b->strings().shrink();
    return b;
}

}  // namespace ods
