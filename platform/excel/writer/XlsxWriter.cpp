// .xlsx through Debian's libxlsxwriter.
#include <xlsxwriter.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "excel/writer/WorkbookData.h"

namespace excel::writer {

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The format writes a character as _xHHHH_, and every reader turns such a sequence back
// into its character: a text that holds one as it stands ("#21_x0041_") would come back
// changed ("#21A"). Its underscore is written as _x005F_, which reads back as "_".
std::string escapedText(const std::string& s) {
    if (s.find("_x") == std::string::npos) return s;
    std::string out;
    out.reserve(s.size() + 12);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool sequence = s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && isHex(s[i + 2]) &&
            isHex(s[i + 3]) && isHex(s[i + 4]) && isHex(s[i + 5]) && s[i + 6] == '_';
        if (sequence)
            out += "_x005F_";
        else
            out += s[i];
    }
    return out;
}

std::size_t codePoints(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

// The library counts the characters of what it is given, escapes included, and refuses
// more than a cell holds (the cell would stay empty): a text whose escapes take it past
// that keeps the longest leading part, ending on a character's boundary, that fits.
bool cutToXlsxCell(std::string& text) {
    const bool cut = cutToCell(text);
    if (codePoints(escapedText(text)) <= kCellTextUnits) return cut;
    std::vector<std::size_t> ends;  // byte offset after each character
    for (std::size_t i = 1; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
    std::size_t lo = 0, hi = ends.size();  // characters: lo fit, hi + 1 do not
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (codePoints(escapedText(text.substr(0, ends[mid - 1]))) <= kCellTextUnits)
            lo = mid;
        else
            hi = mid - 1;
    }
    text.resize(lo ? ends[lo - 1] : 0);
    return true;
}

std::vector<CutText> writeXlsx(const WorkbookData& book, const std::string& path) {
    lxw_workbook* wb = workbook_new(path.c_str());
    if (!wb) throw std::runtime_error(std::string(kCannotWriteFile) + path);
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    std::vector<CutText> cut;
    for (std::size_t si = 0; si < book.sheets.size(); ++si) {
        const SheetData& s = book.sheets[si];
        lxw_worksheet* ws = workbook_add_worksheet(wb, s.name.c_str());
        if (!ws) {
            workbook_close(wb);
            throw std::runtime_error(std::string(kBadSheetName) + s.name);
        }
        for (std::size_t c = 0; c < s.widths.size(); ++c)
            if (s.widths[c] > 0)
                worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), s.widths[c], nullptr);
        for (std::size_t r = 0; r < s.rows.size(); ++r) {
            lxw_format* f = r == 0 && s.boldHeader ? bold : nullptr;
            for (std::size_t c = 0; c < s.rows[r].size(); ++c) {
                const Cell& cell = s.rows[r][c];
                auto row = static_cast<lxw_row_t>(r);
                auto col = static_cast<lxw_col_t>(c);
                if (auto* t = std::get_if<std::string>(&cell)) {
                    std::string kept = *t;
                    if (cutToXlsxCell(kept)) cut.push_back({si, r, c});
                    if (worksheet_write_string(ws, row, col, escapedText(kept).c_str(), f) != LXW_NO_ERROR) {
                        workbook_close(wb);
                        throw std::runtime_error(std::string(kCannotWriteFile) + path);
                    }
                } else if (auto* n = std::get_if<double>(&cell))
                    worksheet_write_number(ws, row, col, *n, f);
                else if (auto* b = std::get_if<bool>(&cell))
                    worksheet_write_boolean(ws, row, col, *b, f);
                else if (auto* d = std::get_if<DateCell>(&cell))
                    worksheet_write_number(ws, row, col, d->serial, date);
            }
        }
        if (s.freezeHeader) worksheet_freeze_panes(ws, 1, 0);
    }
    if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error(std::string(kCannotWriteFile) + path);
    return cut;
}

}  // namespace excel::writer
