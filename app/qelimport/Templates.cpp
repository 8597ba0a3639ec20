#include "Templates.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "SheetLayouts.h"

namespace app {

namespace xw = excel::writer;

xw::WorkbookData templateBook(int importType, bool gsp, int priceTypes) {
    const SheetLayout l = layoutFor(importType, gsp, priceTypes);
    xw::SheetData data;
    data.name = l.name;
    data.freezeHeader = true;
    data.boldHeader = true;
    std::vector<xw::Cell> header;
    // Titles and widths are pushed together so that they stay matched by position.
    for (const LayoutColumn& c : l.columns) {
        header.emplace_back(c.title);
        data.widths.push_back(xw::fittingWidth(c.title));
    }
    data.rows.push_back(std::move(header));

    xw::SheetData notes;
    notes.name = "说明";
    notes.freezeHeader = true;
    notes.boldHeader = true;
    notes.rows.push_back({std::string("列"), std::string("标题"), std::string("内容")});
    // The minimum width for both columns; longer titles and notes widen them in the loop, so the
    // widths are assigned only after it.
    double titleWidth = 8, noteWidth = 8;
    for (std::size_t i = 0; i < l.columns.size(); ++i) {
        const LayoutColumn& c = l.columns[i];
        notes.rows.push_back({static_cast<double>(i + 1), c.title, c.note});
        titleWidth = std::max(titleWidth, xw::fittingWidth(c.title));
        noteWidth = std::max(noteWidth, xw::fittingWidth(c.note));
    }
    notes.rows.push_back({});
    // The empty first cell puts the sentence under the titles. It is not measured, so it does not
    // widen that column.
    notes.rows.push_back({std::monostate{}, std::string("第1行为标题，数据从第2行开始；关键列全部为空的行结束数据。")});
    notes.widths = {6, titleWidth, noteWidth};
    return xw::WorkbookData{{std::move(data), std::move(notes)}};
}

void writeTemplate(int importType, bool gsp, int priceTypes, const std::string& path, bool overwrite) {
    std::error_code ec;
    // A dangling link counts as there: writing through it would make a file elsewhere.
    const std::filesystem::file_type there = std::filesystem::symlink_status(path, ec).type();
    if (!overwrite && there != std::filesystem::file_type::not_found && there != std::filesystem::file_type::none)
        throw std::runtime_error(path + " already exists; give --force to write over it");
    // An .xls sheet has 256 columns: base prices take 3 a price type and 7 others.
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (importType == 1 && ext == ".xls" && 3 * priceTypes + 7 > 256)
        throw std::runtime_error(".xls 工作表最多256列，最多容纳83个价格类型（--price-types " + std::to_string(priceTypes) +
                                 "）；更多价格类型请用 .xlsx：" + path);
    // Its texts are the layout's titles and notes, far shorter than a cell holds: none is cut.
    xw::writeWorkbook(templateBook(importType, gsp, priceTypes), path);
}

}  // namespace app
