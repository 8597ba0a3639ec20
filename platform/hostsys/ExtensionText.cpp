#include "hostsys/ExtensionText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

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

// A JSON text read back and written again with every object's members in the order of
// their names' bytes; texts written as appendJsonString writes them, numbers as they
// stand. Only what extensionToJson writes needs to be read, but any JSON is.
class Canonical {
public:
    explicit Canonical(std::string_view text) : s_(text) {}

    // False when the text is not one JSON value.
    bool run(std::string& out) {
        if (!value(out, 0)) return false;
        space();
        return at_ == s_.size();
    }

private:
    void space() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
    }
    bool take(char c) {
        space();
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool literal(std::string_view word, std::string& out) {
        if (s_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        out += word;
        return true;
    }
    static void appendUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool hex4(std::uint32_t& cp) {
        if (at_ + 4 > s_.size()) return false;
        auto [end, ec] = std::from_chars(s_.data() + at_, s_.data() + at_ + 4, cp, 16);
        if (ec != std::errc() || end != s_.data() + at_ + 4) return false;
        at_ += 4;
        return true;
    }
    // The string's text, unescaped.
    bool string(std::string& text) {
        if (!take('"')) return false;
        while (at_ < s_.size()) {
            const char c = s_[at_++];
            if (c == '"') return true;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (at_ >= s_.size()) return false;
            switch (s_[at_++]) {
            case '"': text += '"'; break;
            case '\\': text += '\\'; break;
            case '/': text += '/'; break;
            case 'b': text += '\b'; break;
            case 'f': text += '\f'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case 'u': {
                std::uint32_t cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(at_, 2) == "\\u") {
                    at_ += 2;
                    std::uint32_t low = 0;
                    if (!hex4(low) || low < 0xDC00 || low >= 0xE000) return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(text, cp);
                break;
            }
            default: return false;
            }
        }
        return false;
    }
    bool number(std::string& out) {
        const std::size_t begin = at_;
        while (at_ < s_.size() && std::string_view("+-0123456789.eE").find(s_[at_]) != std::string_view::npos) ++at_;
        if (at_ == begin) return false;
        out += s_.substr(begin, at_ - begin);
        return true;
    }
    bool value(std::string& out, int depth) {
        if (depth > kMaxDepth + 1) return false;
        space();
        if (at_ >= s_.size()) return false;
        switch (s_[at_]) {
        case '{': return object(out, depth);
        case '[': {
            ++at_;
            out += '[';
            if (take(']')) return out += ']', true;
            do {
                if (out.back() != '[') out += ',';
                if (!value(out, depth + 1)) return false;
            } while (take(','));
            out += ']';
            return take(']');
        }
        case '"': {
            std::string text;
            if (!string(text)) return false;
            com::appendJsonString(out, text);
            return true;
        }
        case 't': return literal("true", out);
        case 'f': return literal("false", out);
        case 'n': return literal("null", out);
        default: return number(out);
        }
    }
    bool object(std::string& out, int depth) {
        ++at_;
        std::vector<std::pair<std::string, std::string>> members;
        if (!take('}')) {
            do {
                std::pair<std::string, std::string> m;
                if (!string(m.first) || !take(':') || !value(m.second, depth + 1)) return false;
                members.push_back(std::move(m));
            } while (take(','));
            if (!take('}')) return false;
        }
        std::stable_sort(members.begin(), members.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        out += '{';
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i) out += ',';
            com::appendJsonString(out, members[i].first);
            out += ':';
            out += members[i].second;
        }
        out += '}';
        return true;
    }

    std::string_view s_;
    std::size_t at_ = 0;
};

}  // namespace

std::string canonicalExtension(std::string_view json) {
    std::string out;
    if (!Canonical(json).run(out)) return std::string(json);
    return out;
}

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
