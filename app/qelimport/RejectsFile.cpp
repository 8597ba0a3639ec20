#include "RejectsFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string_view>

#include "excel/writer/WorkbookData.h"

namespace app {

namespace {

namespace xw = excel::writer;

xw::Cell toCell(const com::Variant& v) {
    switch (v.type()) {
    case com::VarType::Empty:
    case com::VarType::Null: return std::monostate{};
    case com::VarType::I2:
    case com::VarType::I4:
    case com::VarType::R8: return com::toDouble(v);
    case com::VarType::Bool: return v.boolValue();
    case com::VarType::Date: return xw::DateCell{v.dateValue()};
    default: return cellText(v);
    }
}

// Whether the text is one plain number ("-5", "+1.5", "-2e3"): a spreadsheet reads it as
// that number, not as a formula.
bool plainNumber(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const std::size_t digit = s.starts_with('-') ? 1 : 0;
    if (s.size() <= digit || !((s[digit] >= '0' && s[digit] <= '9') || s[digit] == '.')) return false;  // no "inf", "nan"
    double d;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A text a spreadsheet program would take for a formula (it starts with = + - @, or with
// a tab or CR that some programs skip before one) is written after an apostrophe, as the
// usual guard has it, so that opening the file evaluates nothing; the text reader takes
// that apostrophe off again. A text that starts with apostrophes before such a character
// gets one more, so that it too reads back as it was.
std::string guardedText(const std::string& s) {
    const std::size_t quotes = s.find_first_not_of('\'');
    if (quotes == std::string::npos || std::string_view("=+-@\t\r").find(s[quotes]) == std::string_view::npos) return s;
    if (quotes == 0 && plainNumber(s)) return s;
    return "'" + s;
}

// Quoted when it holds a separator of any kind the reader may take, a quote or a line break.
std::string csvField(const std::string& s) {
    if (s.find_first_of(",;\t\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string extensionOf(const std::string& path) {
    std::string ext;
    if (auto dot = path.rfind('.'); dot != std::string::npos && path.find('/', dot) == std::string::npos)
        ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// How many UTF-16 units a text takes, as a cell counts its characters.
std::size_t utf16Units(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) == 0x80 ? 0 : c >= 0xF0 ? 2 : 1;
    return n;
}

// What one .xls sheet holds.
constexpr std::size_t kXlsRows = 65536, kXlsColumns = 256;

// A new .xlsx beside the .xls named, created here so that no file already there, the
// clerk's or this run's, is written over.
std::string newXlsxBeside(const std::string& xls) {
    const std::string stem = xls.substr(0, xls.size() - 4);
    for (int n = 0; n < 100; ++n) {
        const std::string candidate = stem + (n ? "-" + std::to_string(n) : std::string()) + ".xlsx";
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            throw std::runtime_error(std::string(xw::kCannotWriteFile) + candidate + "（" + std::strerror(errno) + "）");
    }
    throw std::runtime_error(std::string(xw::kCannotWriteFile) + stem + ".xlsx（该名称及其编号均已被占用）");
}

}  // namespace

RejectsWritten writeRejects(const std::string& path, const std::vector<Problem>& rowProblems, const SheetReader* sheet) {
    const std::string ext = extensionOf(path);
    if (ext != "csv" && ext != "xlsx" && ext != "xls")
        throw std::runtime_error("--rejects 的文件扩展名须为 .csv、.xlsx 或 .xls：" + path);
    // Rows in sheet order, each with all its lines.
    std::map<int, std::string> reasons;
    for (const Problem& p : rowProblems) {
        if (p.row < 2) continue;
        std::string& r = reasons[p.row];
        if (!r.empty()) r += "；";
        r += p.message;
    }
    const int width = sheet ? sheet->headerWidth() : 0;
    // More rows or columns than an .xls sheet holds go to an .xlsx beside it.
    const bool xlsxBeside = ext == "xls" &&
        (reasons.size() + 1 > kXlsRows || static_cast<std::size_t>(width) + 2 > kXlsColumns);
    // A workbook cell cannot hold a longer text than xw::kCellTextUnits (an .xlsx cell less
    // of a text with _xHHHH_ sequences, whose escapes count); a .csv field can.
    const bool cellLimit = ext != "csv";
    const bool xlsxCell = ext == "xlsx" || xlsxBeside;
    std::vector<std::vector<xw::Cell>> rows;
    auto rowOf = [&](int r, std::string reason) {
        std::vector<xw::Cell> row;
        for (int c = 1; c <= width; ++c) {
            xw::Cell cell = toCell(sheet->cell(r, c));
            if (auto* t = std::get_if<std::string>(&cell);
                t && cellLimit && r > 1 && (xlsxCell ? xw::cutToXlsxCell(*t) : xw::cutToCell(*t))) {
                const std::size_t kept = utf16Units(*t);
                reason += "；第" + std::to_string(c) + "列“" + sheet->text(1, c) + "”的文本" +
                    (kept == xw::kCellTextUnits ? std::string("超过32767个字符，本文件只存其前32767个")
                                                : "连同其中“_x”序列的转义超过一个单元格的32767个字符，本文件只存其前" +
                             std::to_string(kept) + "个") +
                    "（.csv 文件可存全文）。";
            }
            row.push_back(std::move(cell));
        }
        row.emplace_back(std::monostate{});
        row.emplace_back(std::move(reason));
        rows.push_back(std::move(row));
    };
    rowOf(1, kReasonTitle);
    for (const auto& [r, reason] : reasons) rowOf(r, reason);

    if (ext == "csv") {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << "\xEF\xBB\xBF";
        for (const auto& row : rows) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                if (c) f << ',';
                const xw::Cell& cell = row[c];
                std::string text;
                if (auto* t = std::get_if<std::string>(&cell))
                    text = guardedText(*t);
                else if (auto* n = std::get_if<double>(&cell))
                    text = cellText(com::Variant(*n));
                else if (auto* b = std::get_if<bool>(&cell))
                    text = *b ? "TRUE" : "FALSE";
                else if (auto* d = std::get_if<xw::DateCell>(&cell))
                    text = cellText(com::Variant::date(d->serial));
                f << csvField(text);
            }
            f << "\r\n";
        }
        f.close();  // what is still buffered can fail too (a full disk)
        if (!f) throw std::runtime_error(std::string(xw::kCannotWriteFile) + path);
        return {path, static_cast<int>(reasons.size())};
    }
    std::string target = path;
    if (xlsxBeside) target = newXlsxBeside(path);
    xw::SheetData s;
    s.name = "舍弃的行";
    s.rows = std::move(rows);
    s.freezeHeader = true;
    for (int c = 1; c <= width; ++c) s.widths.push_back(xw::fittingWidth(sheet->text(1, c)));
    s.widths.push_back(2);
    s.widths.push_back(60);
    xw::writeWorkbook(xw::WorkbookData{{std::move(s)}}, target);
    // The .xls named holds none of them: not left behind empty, nor with an earlier run's rows.
    if (target != path) ::unlink(path.c_str());
    return {target, static_cast<int>(reasons.size())};
}

}  // namespace app
