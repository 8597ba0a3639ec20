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

// Whether the design asks for a Chinese face: one of the Chinese faces the forms are
// drawn with, or the GB2312 character set. A renderer shows such text in an installed
// Chinese face, whatever the name.
inline bool isCjkFace(const Font& font) {
    static const char* const faces[] = {"宋体",     "新宋体", "黑体",    "仿宋",  "楷体",
                                        "微软雅黑", "SimSun", "NSimSun", "SimHei"};
    for (const char* f : faces)
        if (font.name == f) return true;
    return font.charset == charset::Gb2312;
}

}  // namespace forms
