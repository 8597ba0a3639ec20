/*
 * Writes a dictionary of values as JSON text, appending to one string on the way down through
 * nested dictionaries and vectors. extensionToJson starts the walk, then appendDictionary and
 * appendValue call each other and pass on a growing depth that ends the recursion. A dictionary of
 * another class is walked through its Count, Key and Value properties, but its values are written
 * by the same appendValue.
 */
#include "hostsys/ExtensionText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "com/AutomationError.h"
#include "com/JsonText.h"
#include "com/OleDate.h"
#include "hostsys/sql/Value.h"
#include "nvx/Dictionary.h"
#include "nvx/Vector.h"

namespace hostsys {

namespace {

// Ends the recursion for a container that holds itself. The outer dictionary is depth 0, so
// containers at depths 1 to 7 are written and one at depth 8 becomes null.
constexpr int kMaxDepth = 8;

void appendValue(std::string& out, const com::Variant& v, int depth);

void appendDictionary(std::string& out, const nvx::Dictionary& d, int depth) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : d.entries()) {
        if (!first) out += ',';
        first = false;
        com::appendJsonString(out, key.text());
        out += ':';
        appendValue(out, value, depth + 1);
    }
    out += '}';
}

// Types written here return from their case; whatever breaks out of the switch ends as null, so
// the JSON stays well formed.
void appendValue(std::string& out, const com::Variant& v, int depth) {
    switch (v.type()) {
    case com::VarType::I2: out += std::to_string(v.i2()); return;
    case com::VarType::I4: out += std::to_string(v.i4()); return;
    case com::VarType::R8: {
        // JSON has no notation for infinity or NaN.
        if (!std::isfinite(v.r8())) break;
        char buf[40];
        // Gives the shortest digits that read back as the same double, whatever the locale: 0.1 is
        // written as 0.1.
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.r8());
        out.append(buf, ec == std::errc() ? end : buf);
        return;
    }
    case com::VarType::Bool: out += v.boolValue() ? "true" : "false"; return;
    case com::VarType::Str: com::appendJsonString(out, v.str()); return;
    case com::VarType::Date: {
        com::DateParts p = com::splitOleDate(v.dateValue());
        com::appendJsonString(out, sql::toIsoText({p.year, p.month, p.day, p.hour, p.minute, p.second}));
        return;
    }
    case com::VarType::Object:
        if (depth >= kMaxDepth) break;
        if (auto d = v.as<nvx::Dictionary>()) {
            appendDictionary(out, *d, depth);
            return;
        }
        if (auto vec = v.as<nvx::Vector>()) {
            out += '[';
            for (std::size_t i = 0; i < vec->items().size(); ++i) {
                if (i) out += ',';
                appendValue(out, vec->items()[i], depth + 1);
            }
            out += ']';
            return;
        }
        break;
    default: break;
    }
    out += "null";
}

}  // namespace

std::string extensionToJson(const com::ObjectPtr& dictionary) {
    std::string out;
    if (auto d = std::dynamic_pointer_cast<nvx::Dictionary>(dictionary)) {
        appendDictionary(out, *d, 0);
        return out;
    }
    // Another dictionary implementation: read it late-bound, Key(i) counting from 1.
    std::int32_t n = com::toInt32(com::getProperty(dictionary, "Count"));
    out += '{';
    for (std::int32_t i = 1; i <= n; ++i) {
        std::string key = com::toText(com::getProperty(dictionary, "Key", {com::Arg(i)}));
        if (i > 1) out += ',';
        com::appendJsonString(out, key);
        out += ':';
        // Depth 1, as appendDictionary gives the values of an outer dictionary, so both paths nest
        // equally deep.
        appendValue(out, com::getProperty(dictionary, "Value", {com::Arg(key)}), 1);
    }
    out += '}';
    return out;
}

}  // namespace hostsys
