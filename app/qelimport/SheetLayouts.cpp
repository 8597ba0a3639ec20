#include "SheetLayouts.h"

#include "hostsys/ImportTables.h"

namespace app {

namespace {

ColumnKind kindOf(hostsys::sql::ColumnType t) {
    switch (t) {
    case hostsys::sql::ColumnType::Numeric: return ColumnKind::Number;
    case hostsys::sql::ColumnType::Timestamp: return ColumnKind::Date;
    default: return ColumnKind::Text;
    }
}

// The reference points into the table itself, so the table must outlive its use.
const hostsys::ImportColumn& column(const hostsys::ImportTable& t, std::string_view name) {
    for (const auto& c : t.columns)
        if (c.name == name) return c;
    // An unknown name yields the first column, so a misspelt name shows up as a wrong title and
    // not as an error. The table must have at least one column.
    return t.columns.front();
}

std::string noteFor(ColumnKind k, bool) {
    return k == ColumnKind::Number ? "数值" : k == ColumnKind::Date ? "日期（如 2024-01-31）" : "文本";
}

}  // namespace

// Types other than 1 and 2 get a count layout, and gsp chooses which one.
SheetLayout layoutFor(int importType, bool gsp, int priceTypes) {
    SheetLayout l{importType, gsp, {}, {}};
    auto add = [&](std::string title, ColumnKind kind, std::string note = {}) {
        if (note.empty()) note = noteFor(kind, false);
        l.columns.push_back({std::move(title), kind, std::move(note)});
    };
    if (importType == 1) {
        l.name = "基本价格表";
        const auto& t = hostsys::basePriceTable();
        // Relies on the table's first six columns being the fixed ones, in sheet order.
        for (std::size_t i = 0; i < 6; ++i) add(std::string(t.columns[i].keys[0]), ColumnKind::Text);
        // Each group adds three columns, so two price types give 6 + 2 * 3 + 1 = 13 columns with
        // the remark.
        for (int g = 1; g <= priceTypes; ++g) {
            std::string name = "价格类型" + std::to_string(g);
            add(name, ColumnKind::Number, "数值：本价格类型的基本价格；标题即价格类型名称，可改为实际名称");
            add(name + "最低价", ColumnKind::Number, "数值：最低价格；标题不能为空");
            add(name + "最高价", ColumnKind::Number, "数值：最高价格；标题不能为空");
        }
        add(std::string(column(t, "remark").keys[0]), ColumnKind::Text, "文本；本列右边的标题单元格须为空");
    } else if (importType == 2) {
        l.name = "期初库存表";
        for (const auto& c : hostsys::openingStockTable().columns) add(std::string(c.keys[0]), kindOf(c.type));
    } else if (!gsp) {
        l.name = "标准版盘点表";
        for (const auto& c : hostsys::stockCountTable().columns) add(std::string(c.keys[0]), kindOf(c.type));
    } else {
        l.name = "医药版盘点表";
        const auto& t = hostsys::stockCountTable();
        // `which` picks one of the column's accepted titles and must be a valid index into its
        // keys; this sheet uses the second title for some columns.
        auto from = [&](std::string_view name, int which) {
            const auto& c = column(t, name);
            add(std::string(c.keys[which]), kindOf(c.type));
        };
        from("goods_code", 1);
        from("goods_name", 0);
        from("spec_model", 0);
        from("aux_attr_name", 1);
        from("warehouse_code", 0);
        from("warehouse_name", 0);
        from("unit_name", 1);
        from("book_qty", 0);
        from("counted_qty", 0);
        from("adjust_qty", 0);
        add("货位", ColumnKind::Text, "文本；不导入");
        add(std::string(column(t, "batch_no").keys[0]), ColumnKind::Number, "数值（医药版检查本列为数值）");
        add("有效期至", ColumnKind::Number, "数值或空；只检查，不导入");
    }
    // The key columns: a row blank in all of them ends the data.
    const std::size_t keys = importType == 3 ? 3 : 2;
    // Replaces the note set above, so a special note on a key column would be lost.
    for (std::size_t c = 0; c < keys && c < l.columns.size(); ++c)
        l.columns[c].note = noteFor(l.columns[c].kind, false) + "；关键列";
    return l;
}

namespace {

// Whether row 1 holds the layout's checked titles: every title for the fixed layouts,
// the six fixed columns and a closing "备注" for base prices, the compared columns of
// the pharmaceutical count sheet.
bool fits(const SheetLayout& l, const std::vector<std::string>& row1) {
    auto at = [&](std::size_t c) { return c < row1.size() ? row1[c] : std::string(); };
    if (l.importType == 1) {
        for (std::size_t c = 0; c < 6; ++c)
            if (at(c) != l.columns[c].title) return false;
        // Finds the first empty cell after the fixed columns. With two price groups the titles
        // fill indexes 0 to 12, so last is 13, the remark is at 12 and 13 - 7 = 6 cells make two
        // whole groups. Testing last > 6 first keeps the unsigned last - 7 from wrapping.
        std::size_t last = 6;
        while (last < row1.size() && !row1[last].empty()) ++last;
        return last > 6 && at(last - 1) == l.columns.back().title && (last - 7) % 3 == 0 && last - 7 > 0;
    }
    if (l.importType == 3 && l.gsp) {
        // Zero-based indexes; a different title in one of the other columns does not stop the
        // match.
        for (std::size_t c : {0, 1, 2, 3, 6, 8, 9, 11})
            if (at(c) != l.columns[c].title) return false;
        return true;
    }
    // Cells to the right of the layout's last title are not looked at.
    for (std::size_t c = 0; c < l.columns.size(); ++c)
        if (at(c) != l.columns[c].title) return false;
    return true;
}

}  // namespace

namespace {

struct Candidate {
    int type;
    bool gsp;
};

// The other layouts a sheet may have been meant for, the likeliest first.
std::vector<Candidate> otherLayouts(int importType, bool gsp) {
    std::vector<Candidate> out;
    for (Candidate c :
         {Candidate{3, !gsp}, Candidate{1, false}, Candidate{2, false}, Candidate{3, false}, Candidate{3, true}})
        if (c.type != importType || (c.type == 3 && c.gsp != gsp)) out.push_back(c);
    return out;
}

}  // namespace

std::string headerHint(int importType, bool gsp, const std::vector<std::string>& row1) {
    for (Candidate c : otherLayouts(importType, gsp)) {
        SheetLayout l = layoutFor(c.type, c.gsp);
        if (!fits(l, row1)) continue;
        // The other count layout: the flag is wrong, not the type.
        const bool otherCount = c.type == 3 && importType == 3;
        return "该表的表头符合" + l.name + "格式，请检查" + (otherCount ? "医药版标志" : "导入类型") + "。";
    }
    return {};
}

std::optional<SheetLayout> fittingLayout(int importType, bool gsp, const std::vector<std::string>& row1) {
    if (SheetLayout own = layoutFor(importType, importType == 3 && gsp); fits(own, row1)) return own;
    for (Candidate c : otherLayouts(importType, gsp))
        if (SheetLayout l = layoutFor(c.type, c.gsp); fits(l, row1)) return l;
    return std::nullopt;
}

}  // namespace app
