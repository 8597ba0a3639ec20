#pragma once
// How a failed expectation shows a Variant: its type and text ("Double:12.5",
// "String:仓库"), found by GoogleTest beside the type, so that EXPECT_EQ on variants says
// what it got.
#include <ostream>
#include <string>

#include "com/Variant.h"

namespace com {

inline void PrintTo(const Variant& v, std::ostream* os) {
    *os << typeName(v.type());
    try {
        *os << ":" << toText(v);
    } catch (...) {  // an object, or an error value: its type says enough
    }
}

}  // namespace com
