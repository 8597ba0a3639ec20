#pragma once
// The header rows the importers expect, for the host's templates and header hints. The
// texts come from the host's import tables, whose record keys are those titles; only the
// price-type group titles and the two columns of the pharmaceutical count sheet that
// the importer never reads are the host's own choice.
#include <optional>
#include <string>
#include <vector>

namespace app {

enum class ColumnKind { Text, Number, Date };

struct LayoutColumn {
    std::string title;
    ColumnKind kind;
    std::string note;  // what the column holds, for the template's second sheet
};

struct SheetLayout {
    int importType;
    bool gsp;
    std::string name;  // "期初库存表", ...
    std::vector<LayoutColumn> columns;
};

// type 1 with `priceTypes` groups; type 3 in the standard or the pharmaceutical layout.
SheetLayout layoutFor(int importType, bool gsp, int priceTypes = 1);

// When row 1 of a sheet (trimmed texts) fits another layout than the one checked, the
// line that says so: "该表的表头符合医药版盘点表格式，请检查医药版标志。" and the like;
// empty otherwise.
std::string headerHint(int importType, bool gsp, const std::vector<std::string>& row1);

// The layout row 1 fits: the one checked first, then the others as headerHint tries them.
std::optional<SheetLayout> fittingLayout(int importType, bool gsp, const std::vector<std::string>& row1);

}  // namespace app
