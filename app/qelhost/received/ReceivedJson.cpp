#include "received/ReceivedJson.h"

#include <cstdio>

#include "com/JsonText.h"
#include "com/Object.h"

namespace received {

namespace {

std::string number(double d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

void dictionary(std::string& out, const com::ObjectPtr& d, int indent);

// A value as ["Type", value]: the kind is part of what must agree.
void value(std::string& out, const com::Variant& v, int indent) {
    out += "[\"";
    out += com::typeName(v.type());
    out += "\", ";
    switch (v.type()) {
    case com::VarType::Empty:
    case com::VarType::Null: out += "null"; break;
    case com::VarType::I2: out += std::to_string(v.i2()); break;
    case com::VarType::I4: out += std::to_string(v.i4()); break;
    case com::VarType::R8: out += number(v.r8()); break;
    case com::VarType::Date: out += number(v.dateValue()); break;
    case com::VarType::Str: com::appendJsonString(out, v.str()); break;
    case com::VarType::Bool: out += v.boolValue() ? "true" : "false"; break;
    case com::VarType::Error: out += std::to_string(v.scode()); break;
    case com::VarType::Object:
        if (v.object())
            dictionary(out, v.object(), indent + 2);
        else
            out += "null";
        break;
    }
    out += "]";
}

std::int32_t countOf(const com::ObjectPtr& o) { return com::toInt32(com::getProperty(o, "Count")); }

void indentTo(std::string& out, int indent) { out.append(static_cast<std::size_t>(indent), ' '); }

// Each member's dispid is looked up once per dictionary: a record read through another
// process's or DLL's IDispatch would otherwise cost a name lookup beside every call.
void dictionary(std::string& out, const com::ObjectPtr& d, int indent) {
    const com::BoundMember count(d, "Count"), keyAt(d, "Key"), valueOf(d, "Value");
    const std::int32_t n = com::toInt32(count(com::InvokeKind::PropertyGet, {}));
    out += "{";
    for (std::int32_t i = 1; i <= n; ++i) {
        com::Arg byIndex[] = {com::Arg(com::Variant(i))};
        std::string key = com::toText(keyAt(com::InvokeKind::Method, byIndex));
        if (i != 1) out += ',';
        out += '\n';
        indentTo(out, indent + 2);
        com::appendJsonString(out, key);
        out += ": ";
        com::Arg byKey[] = {com::Arg(com::Variant(std::move(key)))};
        value(out, valueOf(com::InvokeKind::PropertyGet, byKey), indent);
    }
    if (n) {
        out += '\n';
        indentTo(out, indent);
    }
    out += '}';
}

}  // namespace

std::string toJson(const SaveCall& call) {
    std::string all;
    writeJson(call, [&](std::string_view piece) { all += piece; });
    return all;
}

void writeJson(const SaveCall& call, const std::function<void(std::string_view)>& sink) {
    constexpr std::size_t kPiece = 1 << 16;
    std::string out = "{\n  \"member\": ";
    com::appendJsonString(out, call.member);
    out += ",\n  \"message\": ";
    value(out, *call.message, 2);
    if (call.gsp) {
        out += ",\n  \"gsp\": ";
        value(out, *call.gsp, 2);
    }
    if (call.extension) {
        out += ",\n  \"extension\": ";
        value(out, *call.extension, 2);
    }
    out += ",\n  \"records\": [";
    com::ObjectPtr records = call.records->objectOrNull();
    const std::int32_t n = records ? countOf(records) : 0;
    const com::BoundMember itemAt = n ? com::BoundMember(records, "Item") : com::BoundMember();
    for (std::int32_t i = 1; i <= n; ++i) {
        out += i == 1 ? "\n    " : ",\n    ";
        com::Arg byIndex[] = {com::Arg(com::Variant(i))};
        com::Variant item = itemAt(com::InvokeKind::PropertyGet, byIndex);
        if (item.isObject() && item.object())
            dictionary(out, item.object(), 4);
        else
            value(out, item, 4);
        if (out.size() >= kPiece) {
            sink(out);
            out.clear();
        }
    }
    out += n ? "\n  ]\n}\n" : "]\n}\n";
    sink(out);
}

}  // namespace received
