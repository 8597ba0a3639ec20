#include "received/ReceivedJson.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "com/JsonText.h"
#include "com/Object.h"

namespace received {

namespace {

template <class Int>
void appendInteger(std::string& out, Int i) {
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i);
    out.append(buf, end);
}

// A fraction of few binary places (1.5, 12.25, 0.375: amounts in halves, quarters,
// eighths) written exactly, as "%.17g" writes it: the whole part, then the fraction's
// m / 2^k as m * 5^k / 10^k in k decimals, the zeros after the last digit dropped.
// False, with nothing written, for any number %.17g would write otherwise (in exponent
// form, or rounded to 17 significant digits).
bool appendExactFraction(std::string& out, double d) {
    const double magnitude = d < 0 ? -d : d;
    if (!(magnitude >= 1e-4 && magnitude < 4294967296.0)) return false;
    // Conversions of at most 32 bits: one instruction each in the 32-bit build too.
    const auto whole = static_cast<std::uint32_t>(magnitude);
    double scaled = magnitude - static_cast<double>(whole);  // exact
    std::uint64_t m = 0, five = 1;
    int k = 0;
    while (k < 19) {
        scaled *= 2;  // exact, and below 2^19
        ++k;
        five *= 5;
        const auto n = static_cast<std::int32_t>(scaled);
        if (static_cast<double>(n) == scaled) {
            m = n;
            break;
        }
    }
    if (!m) return false;
    std::uint64_t decimals = m * five;  // below 10^k
    int places = k;
    while (decimals % 10 == 0) decimals /= 10, --places;
    char digits[24];
    int n = 0;
    for (std::uint64_t v = decimals; n < places; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    const std::string wholeText = whole ? std::to_string(whole) : std::string();
    int significant = static_cast<int>(wholeText.size()) + places;
    if (!whole)
        while (significant > 0 && digits[significant - 1] == '0') --significant;  // leading zeros of 0.00x
    if (significant > 17) return false;
    if (d < 0) out += '-';
    out += whole ? wholeText : std::string("0");
    out += '.';
    while (n > 0) out += digits[--n];
    return true;
}

// A double as "%.17g" writes it (every digit it holds, so that both builds' records
// compare exactly), without the C library's formatter. Whole numbers, most of what a
// sheet holds, are written as integers; fractions of few binary places exactly; the
// rest through to_chars, which is specified to give %.17g's text.
void appendNumber(std::string& out, double d) {
    // Whole numbers within 32 bits (most of them) are found by a 32-bit conversion, one
    // instruction in both builds; the 64-bit one is a runtime call in the 32-bit build.
    if (d > -2147483648.0 && d < 2147483648.0) {
        const auto i = static_cast<std::int32_t>(d);
        if (static_cast<double>(i) == d && !(d == 0 && std::signbit(d))) {
            appendInteger(out, i);
            return;
        }
    } else if (d >= -1e15 && d <= 1e15 && d == static_cast<double>(static_cast<long long>(d))) {
        appendInteger(out, static_cast<long long>(d));
        return;
    }
    if (appendExactFraction(out, d)) return;
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17);
    out.append(buf, ec == std::errc() ? end : buf);
}

void dictionary(std::string& out, const com::ObjectPtr& d, int indent, com::Variant& keyRoom);

// A value as ["Type", value]: the kind is part of what must agree.
void value(std::string& out, const com::Variant& v, int indent, com::Variant& keyRoom) {
    // ["Type", made once per kind.
    static const auto prefixes = [] {
        std::array<std::string, static_cast<std::size_t>(com::VarType::Object) + 1> p;
        for (std::size_t t = 0; t < p.size(); ++t)
            p[t] = "[\"" + std::string(com::typeName(static_cast<com::VarType>(t))) + "\", ";
        return p;
    }();
    out += prefixes[static_cast<std::size_t>(v.type())];
    switch (v.type()) {
    case com::VarType::Empty:
    case com::VarType::Null: out += "null"; break;
    case com::VarType::I2: appendInteger(out, v.i2()); break;
    case com::VarType::I4: appendInteger(out, v.i4()); break;
    case com::VarType::R8: appendNumber(out, v.r8()); break;
    case com::VarType::Date: appendNumber(out, v.dateValue()); break;
    case com::VarType::Str: com::appendJsonString(out, v.str()); break;
    case com::VarType::Bool: out += v.boolValue() ? "true" : "false"; break;
    case com::VarType::Error: appendInteger(out, v.scode()); break;
    case com::VarType::Object:
        if (v.object())
            dictionary(out, v.object(), indent + 2, keyRoom);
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
// `keyRoom` holds each key as it is read: one variant for all of them, whose room a
// longer key takes over from the one before instead of a new block for each.
void dictionary(std::string& out, const com::ObjectPtr& d, int indent, com::Variant& keyRoom) {
    const com::BoundMember count(d, "Count"), keyAt(d, "Key"), valueOf(d, "Value");
    const std::int32_t n = com::toInt32(count(com::InvokeKind::PropertyGet, {}));
    out += "{";
    // What comes before each key: a comma (not before the first), a new line, the indent.
    std::string before(",\n");
    before.append(static_cast<std::size_t>(indent + 2), ' ');
    for (std::int32_t i = 1; i <= n; ++i) {
        com::Arg byIndex[] = {com::Arg(com::Variant(i))};
        keyAt.into(com::InvokeKind::Method, byIndex, keyRoom);
        if (!keyRoom.isText()) keyRoom = com::Variant(com::toText(keyRoom));
        out.append(before, i == 1 ? 1 : 0);
        com::appendJsonString(out, keyRoom.str());
        out += ": ";
        // The key as it came is the argument of Value: moved there and back, not copied.
        com::Arg byKey[] = {com::Arg(std::move(keyRoom))};
        value(out, valueOf(com::InvokeKind::PropertyGet, byKey), indent, keyRoom);
        keyRoom = std::move(byKey[0].get());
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
    com::Variant keyRoom;
    com::appendJsonString(out, call.member);
    out += ",\n  \"message\": ";
    value(out, *call.message, 2, keyRoom);
    if (call.gsp) {
        out += ",\n  \"gsp\": ";
        value(out, *call.gsp, 2, keyRoom);
    }
    if (call.extension) {
        out += ",\n  \"extension\": ";
        value(out, *call.extension, 2, keyRoom);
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
            dictionary(out, item.object(), 4, keyRoom);
        else
            value(out, item, 4, keyRoom);
        if (out.size() >= kPiece) {
            sink(out);
            out.clear();
        }
    }
    out += n ? "\n  ]\n}\n" : "]\n}\n";
    sink(out);
}

}  // namespace received
