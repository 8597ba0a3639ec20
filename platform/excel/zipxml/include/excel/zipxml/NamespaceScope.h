#pragma once
// The namespace of each element of a document parsed without namespace resolution (names as
// written, which is much cheaper for a sheet of a million cells): the declarations met on
// the way down are kept, the few a document has, and an element's prefix is looked up among
// them. A reader matches its elements by namespace with it, so that elements of another
// vocabulary (an extension's rows, say) are not taken for its own.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "excel/zipxml/XmlParser.h"

namespace zipxml {

class NamespaceScope {
public:
    // Elements in one of `accepted` (namespace URIs), or in none, are the reader's own.
    NamespaceScope(std::initializer_list<std::string_view> accepted);
    // At every start tag: takes the element's declarations, and says whether it is the reader's own.
    bool enter(const char* name, const Attributes& attributes);
    // At every end tag: whether the element was the reader's own; drops its declarations.
    bool leave(const char* name);
    // Whether an element of this name (as written) would be the reader's own here.
    bool owns(std::string_view name) const;

private:
    struct Binding {
        std::string prefix;  // "" for the default namespace
        bool accepted;
        std::size_t depth;  // of the element that declares it
    };
    bool own(const char* name) const;
    bool prefixOwn(std::string_view prefix) const;
    std::vector<std::string_view> accepted_;
    std::vector<Binding> bindings_;
    std::size_t depth_ = 0;
    bool defaultOwn_ = true;  // whether the default namespace in scope is accepted (none is)
};

// SpreadsheetML's main namespace, transitional and strict.
inline constexpr std::string_view kSpreadsheetMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kStrictSpreadsheetMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";

}  // namespace zipxml
