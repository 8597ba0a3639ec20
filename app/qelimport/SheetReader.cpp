#include "SheetReader.h"

#include <stdexcept>

#include "com/AsciiText.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "com/OleDate.h"

namespace app {

namespace {
// Row 1 is read this far at most, further than any layout the importers know.
constexpr int kMaxHeaderColumns = 256;

// "无法读取工作表“盘点”", the start of every refusal to read the sheet.
std::string cannotRead(const std::string& sheet) { return "无法读取工作表“" + sheet + "”"; }

std::string trimmed(const std::string& s) { return std::string(com::trimSpaces(s)); }
}  // namespace

std::string cellText(const com::Variant& v) {
    if (v.type() == com::VarType::Error) {
        switch (v.scode() & 0xFFFF) {
        case 2000: return "#NULL!";
        case 2007: return "#DIV/0!";
        case 2015: return "#VALUE!";
        case 2023: return "#REF!";
        case 2029: return "#NAME?";
        case 2036: return "#NUM!";
        case 2042: return "#N/A";
        default: return "#ERROR";
        }
    }
    if (v.type() == com::VarType::Date) {
        return com::isoDateText(v.dateValue());
    }
    try {
        return com::toText(v);
    } catch (const com::AutomationError&) {
        return {};
    }
}

SheetReader::SheetReader(const std::string& path, const std::string& sheet) {
    try {
        app_ = com::createObject("Excel.Application");
        com::ObjectPtr books = com::getProperty(app_, "Workbooks").objectOrNull();
        com::ObjectPtr book = com::callMethod(books, "Open", {com::Arg(path)}).objectOrNull();
        com::ObjectPtr sheets = com::getProperty(book, "Worksheets").objectOrNull();
        sheet_ = com::getProperty(sheets, "Item", {com::Arg(sheet)}).objectOrNull();
    } catch (const com::AutomationError& e) {
        // The destructor does not run when a constructor throws, so the application is told to
        // quit here. A failure of Quit is swallowed so that the first error is the one reported.
        if (app_) try {
                com::callMethod(app_, "Quit");
            } catch (...) {}
        throw std::runtime_error(cannotRead(sheet) + "：" + e.description());
    }
    if (!sheet_) throw std::runtime_error(cannotRead(sheet));
}

SheetReader::~SheetReader() {
    try {
        // An exception leaving a destructor would end the process.
        if (app_) com::callMethod(app_, "Quit");
    } catch (...) {}
}

// Row and column count from 1. A failed read gives a default Variant, which callers cannot tell
// from a cell holding one.
com::Variant SheetReader::cell(int row, int column) const {
    try {
        return com::getProperty(sheet_, "Cells", {com::Arg(row), com::Arg(column)});
    } catch (const com::AutomationError&) {
        return {};
    }
}

std::string SheetReader::text(int row, int column) const { return cellText(cell(row, column)); }

int SheetReader::headerWidth() const {
    int last = 0;
    // Scans the full range because a gap does not end the header: titles in columns 1, 2 and 5
    // give 5. Each call costs 256 cell reads.
    for (int c = 1; c <= kMaxHeaderColumns; ++c)
        if (!trimmed(text(1, c)).empty()) last = c;
    return last;
}

std::vector<std::string> SheetReader::headerRow() const {
    std::vector<std::string> row;
    // The width is taken once, and blank cells inside it are kept, so column c is always at index
    // c - 1.
    for (int c = 1, n = headerWidth(); c <= n; ++c) row.push_back(trimmed(text(1, c)));
    return row;
}

}  // namespace app
