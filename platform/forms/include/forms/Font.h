#pragma once
// A control's font as designed: face name, size in points, weight and character set.
// The renderer maps the face to an installed one.
#include <string>

namespace forms {

namespace charset {
inline constexpr int Ansi = 0;
inline constexpr int Gb2312 = 134;
}  // namespace charset

struct Font {
    std::string name = "Tahoma";
    double size = 9.0;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int charset = charset::Ansi;

    bool operator==(const Font&) const = default;
};

}  // namespace forms
