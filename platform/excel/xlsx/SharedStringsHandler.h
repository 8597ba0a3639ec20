#pragma once
// The shared-strings part: each item's text (its runs, without phonetic runs, escapes undone)
// appended to the book's pool; `first` and `count` say where they went.
#include <cstdint>
#include <string>

#include "RunText.h"
#include "excel/cells/StringPool.h"
#include "excel/zipxml/NamespaceScope.h"
#include "excel/zipxml/XmlParser.h"

namespace xlsx {

class SharedStringsHandler : public zipxml::XmlHandler {
public:
    explicit SharedStringsHandler(cells::StringPool& pool) : pool_(pool) {}
    std::uint32_t first = 0, count = 0;
    void start(const char* name, const zipxml::Attributes& a) override;
    void end(const char* name) override;
    void text(const char* s, std::size_t n) override {
        if (inSi_ && run_.collecting()) text_.append(s, n);
    }

private:
    cells::StringPool& pool_;
    std::string text_;
    RunText run_;
    bool inSi_ = false;
    zipxml::NamespaceScope scope_{zipxml::kSpreadsheetMain, zipxml::kStrictSpreadsheetMain};
};

}  // namespace xlsx
