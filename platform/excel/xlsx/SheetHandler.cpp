#include "SheetHandler.h"

#include <charconv>
#include <cstring>

#include "ElementName.h"
#include "com/Progress.h"
#include "excel/book/Book.h"
#include "excel/xls/BiffWorkbook.h"
#include "excel/xlsx/XlsxReader.h"

namespace xlsx {

using cells::CellKind;
using zipxml::Attributes;
using zipxml::localName;

namespace {

// "AB12" -> column 27, row 12 (1-based; 0 where a part is missing).
void parseReference(std::string_view r, std::uint32_t& column, std::uint32_t& row) {
    column = 0;
    row = 0;
    const char* p = r.data();
    const char* end = p + r.size();
    for (; p != end; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c < 'A' || c > 'Z') break;
        if (column < 0x100000) column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    }
    for (; p != end && *p >= '0' && *p <= '9'; ++p)
        if (row < 0x10000000) row = row * 10 + static_cast<std::uint32_t>(*p - '0');
}

std::uint32_t parseIndex(std::string_view s) {
    std::uint32_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() ? v : 0;
}

}  // namespace

void SheetHandler::start(const char* name, const Attributes& a) {
    if (!scope_.enter(name, a)) return;
    const std::string_view local = localName(name);
    // The attributes of a cell or row in one pass: all three have one-letter names.
    std::string_view r, s, t;
    if (!inCell_ && (named(local, "c") || named(local, "row"))) {
        a.forEach([&](const char* n, const char* v) {
            if (n[0] == 0 || n[1] != 0) return;
            if (n[0] == 'r')
                r = v;
            else if (n[0] == 's')
                s = v;
            else if (n[0] == 't')
                t = v;
        });
    }
    startOwn(local, r, s, t);
}

void SheetHandler::startOwn(std::string_view local, std::string_view r, std::string_view s, std::string_view t) {
    if (inCell_) {
        if (named(local, "v")) {
            inV_ = true;
        } else if (named(local, "is")) {
            inIs_ = true;
            hasIs_ = true;
        } else if (inIs_) {
            run_.start(local);
        }
        return;
    }
    if (named(local, "c")) {
        inCell_ = true;
        hasIs_ = false;
        value_.clear();
        inline_.clear();
        std::uint32_t column = 0, row = 0;
        if (r.data()) parseReference(r, column, row);
        if (row > 0) row_ = row - 1;
        column_ = column > 0 ? column - 1 : column_ + 1;
        style_ = s.data() ? parseIndex(s) : 0;
        type_ = CellType::Number;
        if (t.data()) {
            if (named(t, "s"))
                type_ = CellType::Shared;
            else if (named(t, "str"))
                type_ = CellType::FormulaText;
            else if (named(t, "inlineStr"))
                type_ = CellType::Inline;
            else if (named(t, "b"))
                type_ = CellType::Boolean;
            else if (named(t, "e"))
                type_ = CellType::Error;
            else if (named(t, "d"))
                type_ = CellType::IsoDate;
        }
    } else if (named(local, "row")) {
        std::uint32_t n = r.data() ? parseIndex(r) : 0;
        if (n == 0) rowWithoutRef_ = true;
        row_ = n > 0 ? n - 1 : row_ + 1;
        if (textFlag_ == 0)
            com::reportProgress(com::ProgressKind::RowsLoaded, row_ + 1, 0);  // not on a chunk's thread
        column_ = static_cast<std::uint32_t>(-1);  // a cell without a reference is the row's next
        if (!anyRow_ && !r.data()) row_ = 0;
        anyRow_ = true;
    }
}

void SheetHandler::end(const char* name) {
    if (!scope_.leave(name) || !inCell_) return;
    endOwn(localName(name));
}

void SheetHandler::endOwn(std::string_view local) {
    if (!inCell_) return;
    if (named(local, "v")) {
        inV_ = false;
    } else if (named(local, "is")) {
        inIs_ = false;
    } else if (inIs_) {
        run_.end(local);
    } else if (named(local, "c")) {
        // A cell may end inside its value (a cell nested in it): nothing of it is carried
        // into what follows, which reads the same whichever chunk it is parsed in.
        inCell_ = false;
        inV_ = false;
        run_ = RunText();
        finishCell();
    }
}

void SheetHandler::addText(std::string& text) {
    unescapeInPlace(text);
    if (text.empty()) {
        sheet_.add(row_, column_, CellKind::Text, 0);
        return;
    }
    pool_.buffer() += text;
    sheet_.add(row_, column_, CellKind::Text, pool_.commit() | textFlag_);
}

void SheetHandler::finishCell() {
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
        std::uint32_t i = parseIndex(value_);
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

}  // namespace xlsx
