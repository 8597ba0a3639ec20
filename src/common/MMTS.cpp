#include "common/MMTS.h"

#include <vector>

#include "com/AsciiText.h"
#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "forms/Services.h"

namespace qelimport {

namespace {
constexpr const char* kPropertyManager = "Dovrin.Tallyset";
constexpr const char* kConnection = "orvqelconnection.connection";
const std::string kPropsString = "PropsString";
}  // namespace

com::Variant GetShareProperty(const std::string& name) {
    com::Variant pid(static_cast<std::int32_t>(forms::services().processId()));
    com::Variant key(name);
    com::ObjectPtr manager = com::createObject(kPropertyManager);
    com::BoundMember getProperty(manager, "GetProperty");
    auto ask = [&] {
        std::vector<com::Arg> args{com::Arg::byRef(pid), com::Arg::byRef(key)};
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
        com::Variant query(kGspQuery);
        std::vector<com::Arg> args{com::Arg::byRef(context), com::Arg::byRef(query)};
        recordset = com::requireObject(com::callMethod(connection, "ExecReturnRS", std::move(args)).objectOrNull());
        // Field 0 of the current row, as rs.Fields(0).Value reads it.
        com::Variant field = com::getProperty(recordset, "Fields", {com::Arg(std::int32_t{0})});
        com::Variant value = field.isObject() ? com::getProperty(field.object(), "Value") : field;
        bool gsp = !value.isNull() && com::trimSpaces(com::toText(value)) == "1";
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
