#pragma once
// Colours as the component's forms store them: 0x00BBGGRR for a fixed colour, or
// 0x80000000 plus an index for a system colour that the renderer resolves.
#include <cstdint>

namespace forms {

using Color = std::uint32_t;

inline constexpr Color rgb(int r, int g, int b) {
    return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr Color systemColor(int index) { return 0x80000000u | static_cast<Color>(index); }
inline constexpr bool isSystemColor(Color c) { return (c & 0x80000000u) != 0; }
inline constexpr int systemColorIndex(Color c) { return static_cast<int>(c & 0xFFu); }
inline constexpr int red(Color c) { return static_cast<int>(c & 0xFF); }
inline constexpr int green(Color c) { return static_cast<int>((c >> 8) & 0xFF); }
inline constexpr int blue(Color c) { return static_cast<int>((c >> 16) & 0xFF); }

// System colour indexes the forms use.
namespace syscolor {
inline constexpr int Window = 5;
inline constexpr int WindowText = 8;
inline constexpr int Highlight = 13;
inline constexpr int HighlightText = 14;
inline constexpr int ButtonFace = 15;
inline constexpr int GrayText = 17;
inline constexpr int ButtonText = 18;
}  // namespace syscolor

}  // namespace forms
