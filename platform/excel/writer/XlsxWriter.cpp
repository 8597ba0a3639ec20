// .xlsx through Debian's libxlsxwriter.
#include <xlsxwriter.h>

#include <stdexcept>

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

}  // namespace

void writeXlsx(const WorkbookData& book, const std::string& path) {
    lxw_workbook* wb = workbook_new(path.c_str());
    if (!wb) throw std::runtime_error(std::string(kCannotWriteFile) + path);
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    for (const SheetData& s : book.sheets) {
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
                if (auto* t = std::get_if<std::string>(&cell))
                    worksheet_write_string(ws, row, col, escapedText(*t).c_str(), f);
                else if (auto* n = std::get_if<double>(&cell))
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
}

}  // namespace excel::writer
