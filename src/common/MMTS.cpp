#include "common/MMTS.h"

#include <array>

#include "com/AsciiText.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "forms/Services.h"

namespace qelimport {

namespace {
constexpr const char* kPropertyManager = "Dovrin.Tallyset";
constexpr const char* kConnection = "orvqelconnection.connection";
const std::string kPropsString = "PropsString";

// The query text as the variable handed to ExecReturnRS by reference. The stock count
// reads the flag twice per row, so the variable keeps its room from call to call; it is
// set to the query text before every call, so what a callee did to it does not carry on.
com::Variant& QueryArgument() {
    thread_local com::Variant query;
    if (!query.isText() || query.str() != kGspQuery) query.assignText(kGspQuery);
    return query;
}

// True when the text, without leading and trailing spaces, is exactly "1".
bool IsOneText(std::string_view text) {
    std::string_view trimmed = com::trimSpaces(text);
    return trimmed.size() == 1 && trimmed[0] == '1';
}
}  // namespace

com::Variant GetShareProperty(const std::string& name) {
    com::Variant pid(static_cast<std::int32_t>(forms::services().processId()));
    com::Variant key(name);
    com::BoundMember getProperty(com::createObject(kPropertyManager), "GetProperty");  // holds the manager
    auto ask = [&] {
        std::array<com::Arg, 2> args{com::Arg::byRef(pid), com::Arg::byRef(key)};
        return getProperty(com::InvokeKind::Method, args);
    };
    // The first answer only tells whether the property holds an object.
    com::Variant first = ask();
    if (first.isObject()) return com::Variant(ask().objectOrNull());
    return ask();
}

std::string GetPropsString() { return com::toText(GetShareProperty(kPropsString)); }

com::Variant isGspVersion() {
    com::ObjectPtr connection;
    com::ObjectPtr recordset;
    try {
        connection = com::createObject(kConnection);
        com::Variant context(GetPropsString());
        std::array<com::Arg, 2> args{com::Arg::byRef(context), com::Arg::byRef(QueryArgument())};
        recordset = com::requireObject(
            com::invokeByName(connection, "ExecReturnRS", com::InvokeKind::Method, args).objectOrNull());
        // Field 0 of the current row, as rs.Fields(0).Value reads it.
        std::array<com::Arg, 1> index{com::Arg(std::int32_t{0})};
        com::Variant field = com::invokeByName(recordset, "Fields", com::InvokeKind::PropertyGet, index);
        com::Variant value =
            field.isObject() ? com::invokeByName(field.object(), "Value", com::InvokeKind::PropertyGet, {}) : field;
        std::string scratch;
        bool gsp = !value.isNull() && IsOneText(com::textOf(value, scratch));
        recordset.reset();
        connection.reset();
        return com::Variant::boolean(gsp);
    } catch (...) {
        com::AutomationError e = com::currentError("QelImport");
        recordset.reset();
        connection.reset();
        throw com::AutomationError(e.number(), kGspErrorSource + e.source(), kGspErrorDescription);
    }
}

}  // namespace qelimport
