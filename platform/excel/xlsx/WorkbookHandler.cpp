#include "WorkbookHandler.h"

#include "ElementName.h"

namespace xlsx {

using zipxml::Attributes;
using zipxml::localName;

void WorkbookHandler::start(const char* name, const Attributes& a) {
    if (!mainNamespace(name)) return;
    auto local = localName(name);
    if (named(local, "sheet")) {
        const char* n = a.find("name");
        const char* id = a.find("id", "relationships");
        if (n && id) sheets.push_back({n, id});
    } else if (named(local, "workbookPr")) {
        if (const char* d = a.find("date1904"))
            date1904 = std::string_view(d) == "1" || std::string_view(d) == "true";
    }
}

}  // namespace xlsx
