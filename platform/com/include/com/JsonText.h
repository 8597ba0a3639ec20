#pragma once
// Text as a JSON string: quoted, with quotes, backslashes and control characters escaped.
// Bytes from 0x80 up pass as they are, so UTF-8 text stays UTF-8.
#include <cstdio>
#include <string>
#include <string_view>

namespace com {

inline void appendJsonString(std::string& out, std::string_view s) {
    out += '"';
    std::size_t plain = 0;  // where the bytes that pass as they are began
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += buf;
        }
        }
    }
    out.append(s.data() + plain, s.size() - plain);
    out += '"';
}

}  // namespace com
