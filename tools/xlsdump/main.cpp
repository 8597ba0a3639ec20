// xlsdump FILE: every worksheet and every cell that is not empty, one line each,
// read through the spreadsheet's own automation calls (Workbooks.Open, Worksheets,
// Cells), for every format the spreadsheet opens. With --count, only the number of
// cells of each kind per worksheet.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "com/OleDate.h"
#include "excel/Application.h"
#include "excel/SpreadsheetRegistration.h"

namespace {

// Keeps each record on one line with tab-separated fields. The backslash is escaped too, so the
// result can be reversed: a real tab becomes \t, while a backslash followed by the letter t
// becomes \\t. All other bytes pass unchanged.
void putEscaped(std::string& out, const std::string& s) {
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
}

// The shortest decimal form that reads back to the same double.
std::string shortest(double d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    // to_chars writes no terminating zero, so the end comes from r.ptr. The shortest form of a
    // double is far below 64 characters; 0.1 comes out as "0.1", without a tail of rounding
    // digits.
    return std::string(buf, r.ptr);
}

int usage() {
    std::fprintf(stderr, "usage: xlsdump [--count] FILE\n");
    // Exit code 2 marks a wrong command line, as distinct from 1 for a file that could not be
    // opened.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool countOnly = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0)
            countOnly = true;
        else if (!path)
            path = argv[i];
        else
            return usage();
    }
    if (!path) return usage();

    excel::registerClasses();
    com::ObjectPtr app = com::createObject(excel::kProgId);
    com::putProperty(app, "Visible", com::Variant::boolean(false));
    com::putProperty(app, "DisplayAlerts", com::Variant::boolean(false));
    com::ObjectPtr books = com::getProperty(app, "Workbooks").object();
    try {
        com::callMethod(books, "Open", {com::Arg(std::string(path))});
    } catch (const com::AutomationError& e) {
        std::fprintf(stderr, "%d\t%s\n", e.number(), e.description().c_str());
        return 1;
    }
    com::ObjectPtr book = com::getProperty(books, "Item", {com::Arg(std::int32_t{1})}).object();
    auto sheets = com::getProperty(book, "Worksheets").as<excel::Worksheets>();

    std::string out;
    static const char* const kKinds[] = {"empty", "text", "number", "boolean", "date", "error"};
    for (std::size_t si = 0; si < sheets->count(); ++si) {
        const auto& ws = sheets->at(si);
        com::ObjectPtr obj = ws;
        std::string name = com::getProperty(obj, "Name").str();
        // The places the reader stored, in row order, each read through a Cells call: the
        // work follows the cells the file holds, not the extent they span (one cell at the
        // far corner of a 1,048,576 by 16,384 grid is one call).
        const cells::Sheet::Cells stored = ws->sheet().cells();
        com::BoundMember cells(obj, "Cells");
        std::size_t counts[6] = {};
        if (!countOnly) {
            out += "sheet\t" + std::to_string(si + 1) + "\t";
            putEscaped(out, name);
            out += '\n';
        }
        com::Arg args[2];
        for (const cells::StoredCell at : stored) {
            {
                const auto r = static_cast<std::int32_t>(at.row() + 1);
                const auto c = static_cast<std::int32_t>(at.column() + 1);
                args[0] = com::Arg(r);
                args[1] = com::Arg(c);
                com::Variant v = cells(com::InvokeKind::PropertyGet, args);
                int kind = 0;
                std::string value;
                switch (v.type()) {
                case com::VarType::Empty: break;
                case com::VarType::Str:
                    kind = 1;
                    if (!countOnly) putEscaped(value, v.str());
                    break;
                case com::VarType::R8:
                    kind = 2;
                    if (!countOnly) value = shortest(v.r8());
                    break;
                case com::VarType::Bool:
                    kind = 3;
                    value = v.boolValue() ? "TRUE" : "FALSE";
                    break;
                case com::VarType::Date: {
                    kind = 4;
                    if (countOnly) break;
                    com::DateParts p = com::splitOleDate(v.dateValue());
                    char buf[40];
                    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                                  p.minute, p.second);
                    value = buf;
                    break;
                }
                case com::VarType::Error:
                    kind = 5;
                    value = std::to_string(v.scode() & 0xFFFF);
                    break;
                default:
                    kind = 1;
                    value = com::toText(v);
                    break;
                }
                ++counts[kind];
                if (kind == 0 || countOnly) continue;
                out +=
                    "cell\t" + std::to_string(r) + "\t" + std::to_string(c) + "\t" + kKinds[kind] + "\t" + value + "\n";
                if (out.size() > (1 << 16)) {
                    std::fwrite(out.data(), 1, out.size(), stdout);
                    out.clear();
                }
            }
        }
        if (countOnly) {
            out += "sheet\t" + std::to_string(si + 1) + "\t";
            putEscaped(out, name);
            for (int k = 1; k < 6; ++k) out += std::string("\t") + kKinds[k] + "=" + std::to_string(counts[k]);
            out += '\n';
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    com::callMethod(app, "Quit");
    return 0;
}
