#pragma once
// The styles part: for each cell format (cellXfs), whether its number format shows a date.
#include <cstdint>
#include <map>
#include <vector>

#include "excel/zipxml/XmlParser.h"

namespace xlsx {

class StylesHandler : public zipxml::XmlHandler {
public:
    std::vector<std::uint8_t> xfIsDate;
    void start(const char* name, const zipxml::Attributes& a) override;
    void end(const char* name) override;
    void text(const char*, std::size_t) override {}

private:
    std::map<int, bool> custom_;
    bool inCellXfs_ = false;
};

}  // namespace xlsx
