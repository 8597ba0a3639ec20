#pragma once
// The class registry's way to the system's classes: a ProgID (or a class identifier in
// braces) the process has not registered itself is created through COM, and its
// IDispatch becomes a com::Object. So the component's createObject reaches registered
// servers without a change to its code.
#include <string_view>

#include "com/Object.h"

namespace win32 {

// Creates a registered COM class late-bound; none when no such class is registered;
// raises 429 with the system's reason when the class exists but cannot be created.
com::ObjectPtr createComObject(std::string_view progIdOrClsid);
// Makes createComObject the class registry's fallback.
void installComFallback();

}  // namespace win32
