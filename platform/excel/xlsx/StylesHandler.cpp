#include "StylesHandler.h"

#include <cstdlib>

#include "ElementName.h"
#include "excel/cells/DateFormat.h"

namespace xlsx {

using zipxml::Attributes;
using zipxml::localName;

void StylesHandler::start(const char* name, const Attributes& a) {
    if (!mainNamespace(name)) return;
    auto local = localName(name);
    if (named(local, "numFmt")) {
        const char* id = a.find("numFmtId");
        const char* code = a.find("formatCode");
        if (id && code) custom_[std::atoi(id)] = cells::isDateFormatString(code);
    } else if (named(local, "cellXfs")) {
        inCellXfs_ = true;
    } else if (named(local, "xf") && inCellXfs_) {
        const char* id = a.find("numFmtId");
        int n = id ? std::atoi(id) : 0;
        auto it = custom_.find(n);
        bool date = it != custom_.end()
            ? it->second
            : (n >= 0 && n <= 0xFFFF && cells::isBuiltinDateFormat(static_cast<std::uint16_t>(n)));
        xfIsDate.push_back(date ? 1 : 0);
    }
}
void StylesHandler::end(const char* name) {
    if (mainNamespace(name) && localName(name) == "cellXfs") inCellXfs_ = false;
}

}  // namespace xlsx
