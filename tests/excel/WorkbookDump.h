#pragma once
// A workbook opened through the spreadsheet's automation objects and written out as text,
// one line per cell that is not empty, for the format tests to compare with a literal.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "com/OleDate.h"
#include "com/Variant.h"
#include "excel/Worksheets.h"

namespace excel_test {

inline com::ObjectPtr open(const std::filesystem::path& path) {
    com::ObjectPtr app = com::createObject("Excel.Application");
    com::putProperty(app, "DisplayAlerts", com::Variant::boolean(false));
    com::ObjectPtr books = com::getProperty(app, "Workbooks").object();
    com::callMethod(books, "Open", {com::Arg(path.string())});
    return com::getProperty(books, "Item", {com::Arg(std::int32_t{1})}).object();
}

inline std::string show(const com::Variant& v) {
    char buf[64];
    switch (v.type()) {
    case com::VarType::Str: return "\"" + v.str() + "\"";
    case com::VarType::R8: std::snprintf(buf, sizeof buf, "%.17g", v.r8()); return buf;
    case com::VarType::Bool: return v.boolValue() ? "TRUE" : "FALSE";
    case com::VarType::Error: return "error " + std::to_string(v.scode() & 0xFFFF);
    case com::VarType::Date: {
        com::DateParts p = com::splitOleDate(v.dateValue());
        std::snprintf(buf, sizeof buf, "date %04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                      p.minute, p.second);
        return buf;
    }
    default: return "other " + com::toText(v);
    }
}

// Every sheet and every cell that is not empty, one line each: the places the reader
// stored, each read back through Cells.
inline std::string dump(const std::filesystem::path& path) {
    auto sheets = com::getProperty(open(path), "Worksheets").as<excel::Worksheets>();
    std::string out;
    for (std::size_t s = 0; s < sheets->count(); ++s) {
        com::ObjectPtr ws = sheets->at(s);
        out += "[" + com::getProperty(ws, "Name").str() + "]\n";
        for (const cells::StoredCell& stored : sheets->at(s)->sheet().cells()) {
            auto r = static_cast<std::int32_t>(stored.row() + 1), c = static_cast<std::int32_t>(stored.column() + 1);
            com::Variant v = com::getProperty(ws, "Cells", {com::Arg(r), com::Arg(c)});
            if (v.type() == com::VarType::Empty) continue;
            out += std::to_string(r) + "," + std::to_string(c) + " " + show(v) + "\n";
        }
    }
    return out;
}

// "opened", or the number and description of the open's error.
inline std::string openError(const std::filesystem::path& path) {
    try {
        open(path);
    } catch (const com::AutomationError& e) {
        return std::to_string(e.number()) + " " + e.description();
    }
    return "opened";
}

}  // namespace excel_test
