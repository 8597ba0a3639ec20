#pragma once
// How the .xlsx parts' handlers tell their elements: a name compared with a short literal
// inline (every element's name is compared), and whether a name the parser resolved is in
// SpreadsheetML's namespace.
#include <cstddef>
#include <string_view>

#include "excel/zipxml/NamespaceScope.h"
#include "excel/zipxml/XmlParser.h"

namespace xlsx {

// A name compared with a short literal, inline: the handlers compare every element's name.
template <std::size_t N>
inline bool named(std::string_view name, const char (&literal)[N]) {
    if (name.size() != N - 1) return false;
    for (std::size_t i = 0; i + 1 < N; ++i)
        if (name[i] != literal[i]) return false;
    return true;
}

// Whether a name resolved by the parser ("uri|local") is SpreadsheetML's, or of no namespace.
inline bool mainNamespace(std::string_view name) {
    const std::string_view ns = zipxml::namespaceOf(name);
    return ns.empty() || ns == zipxml::kSpreadsheetMain || ns == zipxml::kStrictSpreadsheetMain;
}

}  // namespace xlsx
