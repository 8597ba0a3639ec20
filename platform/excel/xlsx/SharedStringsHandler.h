#pragma once
// The shared-strings part: each item's text (its runs, without phonetic runs, escapes undone)
// appended to the book's pool; `first` and `count` say where they went.
#include <cstdint>
#include <string>
#include <string_view>

#include "RunText.h"
#include "excel/cells/StringPool.h"
#include "excel/zipxml/NamespaceScope.h"
#include "excel/zipxml/XmlParser.h"

namespace xlsx {

class SharedStringsHandler final : public zipxml::XmlHandler {
public:
    explicit SharedStringsHandler(cells::StringPool& pool) : pool_(pool) {}
    std::uint32_t first = 0, count = 0;
    void start(const char* name, const zipxml::Attributes& a) override;
    void end(const char* name) override;
    // An element of the part's own namespace, by its local name (its attributes are not
    // looked at): what start() and end() do once the namespace is known, for the chunk scanner.
    void startOwn(std::string_view local, std::string_view, std::string_view, std::string_view);
    void endOwn(std::string_view local);
    bool owns(std::string_view name) const { return scope_.owns(name); }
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
