#include "excel/ods/OdsReader.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "com/Progress.h"
#include "excel/cells/ReadError.h"
#include "excel/zipxml/XmlParser.h"

namespace ods {

using cells::CellKind;
using cells::ErrorKind;
using cells::ReadError;
using zipxml::Attributes;
using zipxml::localName;
using zipxml::namespaceOf;

namespace {

constexpr std::string_view kSpreadsheetType = "application/vnd.oasis.opendocument.spreadsheet";
constexpr std::string_view kOffice = "opendocument:xmlns:office:1.0";
constexpr std::string_view kTable = "opendocument:xmlns:table:1.0";
constexpr std::string_view kText = "opendocument:xmlns:text:1.0";
constexpr std::string_view kCalcExt = "calcext:1.0";

bool inNamespace(std::string_view name, std::string_view ns) { return namespaceOf(name).ends_with(ns); }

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
    for (std::size_t i = 1; i < s.size();) {
        if (s[i] == 'T') {
            inTime = true;
            ++i;
            continue;
        }
        auto r = std::from_chars(s.data() + i, s.data() + s.size(), part);
        if (r.ec != std::errc() || r.ptr == s.data() + s.size()) return false;
        char unit = *r.ptr;
        i = static_cast<std::size_t>(r.ptr - s.data()) + 1;
        any = true;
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

struct PendingCell {
    std::uint32_t column;
    CellKind kind;
    std::uint32_t lo, hi;
    std::uint32_t repeat;
};

class ContentHandler : public zipxml::XmlHandler {
public:
    explicit ContentHandler(book::Book& b) : book_(b) {}

    void start(const char* name, const Attributes& a) override {
        auto local = localName(name);
        if (inCell_) {
            if (inNamespace(name, kOffice) && local == "annotation")
                ++skip_;  // a comment is not the cell's text
            else if (inNamespace(name, kText))
                startText(local, a);
            return;
        }
        if (!inNamespace(name, kTable)) return;
        if (local == "table") {
            const char* n = a.find("name", kTable);
            sheet_ = &book_.addSheet(n ? n : "Sheet" + std::to_string(book_.sheetCount() + 1));
            row_ = 0;
        } else if (local == "table-row" && sheet_) {
            rowRepeat_ = repeatCount(a.find("number-rows-repeated", kTable));
            column_ = 0;
            pending_.clear();
        } else if ((local == "table-cell" || local == "covered-table-cell") && sheet_) {
            startCell(local == "covered-table-cell", a);
        }
    }

    void end(const char* name) override {
        auto local = localName(name);
        if (inCell_) {
            if (inNamespace(name, kText) && !stringValue_) {
                if (local == "note" || local == "annotation") {
                    --skip_;
                } else if ((local == "p" || local == "h") && skip_ == 0) {
                    --paragraph_;
                }
            } else if (inNamespace(name, kOffice) && local == "annotation") {
                --skip_;
            } else if (inNamespace(name, kTable) && (local == "table-cell" || local == "covered-table-cell")) {
                finishCell();
            }
            return;
        }
        if (!inNamespace(name, kTable) || !sheet_) return;
        if (local == "table-row") {
            finishRow();
        } else if (local == "table") {
            sheet_->finish();
            sheet_ = nullptr;
        }
    }

    void text(const char* s, std::size_t n) override {
        if (!inCell_ || paragraph_ <= 0 || skip_ > 0 || stringValue_) return;
        // Taken as written: the format's main writer puts a cell's spaces in literally
        // (and reads them back so), using <text:s/> only for some of them.
        text_.append(s, n);
    }

private:
    void startText(std::string_view local, const Attributes& a) {
        if (stringValue_) return;  // the cell's attribute already gave its text
        if (local == "note" || local == "annotation") {
            ++skip_;
        } else if (skip_ > 0) {
            return;
        } else if (local == "p" || local == "h") {
            if (paragraphs_++ > 0) text_ += '\n';
            ++paragraph_;
        } else if (skip_ == 0 && paragraph_ > 0) {
            if (local == "s") {
                std::uint32_t n = repeatCount(a.find("c", kText));
                text_.append(std::min<std::uint32_t>(n, 16384), ' ');
            } else if (local == "tab") {
                text_ += '\t';
            } else if (local == "line-break") {
                text_ += '\n';
            }
        }
    }

    void startCell(bool covered, const Attributes& a) {
        inCell_ = true;
        cellRepeat_ = repeatCount(a.find("number-columns-repeated", kTable));
        text_.clear();
        paragraphs_ = 0;
        paragraph_ = 0;
        skip_ = 0;
        kind_ = CellKind::Empty;
        stringValue_ = false;
        lo_ = hi_ = 0;
        if (covered) return;  // the part of a merged cell under another: empty
        const char* type = a.find("value-type", kOffice);
        const char* ext = a.find("value-type", kCalcExt);
        if (ext && std::string_view(ext) == "error") {
            kind_ = CellKind::Error;
            return;
        }
        if (!type) return;
        std::string_view t(type);
        if (t == "float" || t == "percentage" || t == "currency") {
            const char* v = a.find("value", kOffice);
            double d;
            if (v && std::from_chars(v, v + std::strlen(v), d).ec == std::errc()) setNumber(CellKind::Number, d);
        } else if (t == "date") {
            const char* v = a.find("date-value", kOffice);
            double ole;
            if (v && book::isoToOleDate(v, ole)) setNumber(CellKind::Date, ole);
        } else if (t == "time") {
            const char* v = a.find("time-value", kOffice);
            double days;
            if (v && durationToDays(v, days)) setNumber(CellKind::Date, days);
        } else if (t == "boolean") {
            const char* v = a.find("boolean-value", kOffice);
            kind_ = CellKind::Boolean;
            lo_ = v && (std::string_view(v) == "true" || std::string_view(v) == "1") ? 1 : 0;
        } else if (t == "string") {
            kind_ = CellKind::Text;
            if (const char* v = a.find("string-value", kOffice)) {
                text_ = v;
                stringValue_ = true;
            }
        }
    }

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
        if (kind_ == CellKind::Empty || column >= book_.maxColumns()) return;
        if (kind_ == CellKind::Error) {
            int code = book::errorCodeOfText(text_);
            lo_ = static_cast<std::uint32_t>(code ? code : 2015);  // "Err:502" and the like
        } else if (kind_ == CellKind::Text) {
            if (text_.empty()) {
                lo_ = 0;
            } else {
                book_.strings().buffer() += text_;
                lo_ = book_.strings().commit();
            }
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
                        if (repeated_ > kMaxRepeatedCells)
                            throw ReadError(ErrorKind::TooLarge, "repeated cells beyond the bound");
                    }
                    for (std::uint32_t k = 0; k < c.repeat; ++k)
                        sheet_->add(row_ + r, c.column + k, c.kind, c.lo, c.hi);
                }
            }
        }
        row_ = row_ + rowRepeat_ > 0x7FFFFFFF ? 0x7FFFFFFF : row_ + rowRepeat_;
        com::reportProgress(com::ProgressKind::RowsLoaded, row_, 0);
        pending_.clear();
    }

    book::Book& book_;
    cells::Sheet* sheet_ = nullptr;
    std::uint32_t row_ = 0, rowRepeat_ = 1, column_ = 0, cellRepeat_ = 1;
    std::vector<PendingCell> pending_;
    std::size_t repeated_ = 0;

    bool inCell_ = false, stringValue_ = false;
    int paragraphs_ = 0, paragraph_ = 0, skip_ = 0;
    CellKind kind_ = CellKind::Empty;
    std::uint32_t lo_ = 0, hi_ = 0;
    std::string text_;
};

class ManifestHandler : public zipxml::XmlHandler {
public:
    bool spreadsheet = false;
    bool encrypted = false;  // content.xml is encrypted with a password
    void start(const char* name, const Attributes& a) override {
        auto local = localName(name);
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
    if (archive.has("META-INF/manifest.xml")) {
        ManifestHandler h;
        zipxml::parsePart(archive, "META-INF/manifest.xml", h);
        return h.spreadsheet;
    }
    return false;
}

std::unique_ptr<book::Book> read(const zipxml::ZipArchive& archive) {
    if (archive.has("META-INF/manifest.xml")) {
        ManifestHandler m;
        zipxml::parsePart(archive, "META-INF/manifest.xml", m);
        if (m.encrypted) throw ReadError(ErrorKind::PasswordProtected, "the document is encrypted");
    }
    auto b = std::make_unique<book::Book>(book::Format::Ods);
    ContentHandler h(*b);
    zipxml::parsePart(archive, "content.xml", h);
    if (b->sheetCount() == 0) throw ReadError(ErrorKind::NoWorksheet, "the document holds no table");
    b->strings().shrink();
    return b;
}

}  // namespace ods
