#pragma once
// The workbook part: its sheet list (names and relationship ids, in workbook order) and its
// date system.
#include <string>
#include <vector>

#include "excel/zipxml/XmlParser.h"

namespace xlsx {

struct SheetEntry {
    std::string name;
    std::string relId;
};

class WorkbookHandler : public zipxml::XmlHandler {
public:
    std::vector<SheetEntry> sheets;
    bool date1904 = false;
    void start(const char* name, const zipxml::Attributes& a) override;
    void end(const char*) override {}
    void text(const char*, std::size_t) override {}
};

}  // namespace xlsx
