#pragma once
// The class registry's way to the system's classes: a ProgID (or a class identifier in
// braces) the process has not registered itself is created through COM, and its
// IDispatch becomes a com::Object. So the component's createObject reaches registered
// servers without a change to its code.
#include <string>
#include <string_view>
#include <vector>

#include "com/Object.h"

namespace win32 {

// A class a PC may lack (the spreadsheet application) and the registered class of our
// own created in its place. When neither can be created, the object handed out raises
// 429 with `missing` as its description on every call.
struct StandIn {
    std::string progId;
    std::string standInProgId;
    std::string missing;
};

// Creates a registered COM class late-bound; none when no such class is registered;
// raises 429 with the system's reason when the class exists but cannot be created.
com::ObjectPtr createComObject(std::string_view progIdOrClsid);
// Makes createComObject, with the stand-ins, the class registry's fallback.
void installComFallback(std::vector<StandIn> standIns = {});

}  // namespace win32
