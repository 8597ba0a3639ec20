#pragma once
// Conversions between the control model and Qt: texts, twips, colours and fonts.
#include <QColor>
#include <QFont>
#include <QString>
#include <string>
#include <string_view>

#include "forms/Color.h"
#include "forms/Font.h"
#include "forms/TextMetrics.h"

namespace forms::qt {

inline constexpr int kTwipsPerPixel = 15;  // at 96 dpi

int toPixels(int twips);
int toTwips(int pixels);
QString toQString(std::string_view utf8);
// A text for display: CR LF and lone CR become line feeds.
QString toDisplayText(std::string_view utf8);
std::string toUtf8(const QString& s);

QColor toQColor(Color c);
// The installed family that renders Chinese text, chosen once.
QString cjkFamily();
// The installed font for a designed one: CJK faces and the GB2312 character set map to
// cjkFamily(); sizes become pixels at 96 dpi, independent of the screen's own.
QFont toQFont(const Font& font);
// Text extents from the real font; the model's autosizing labels use it.
TextExtent qtTextExtent(const Font& font, std::string_view text);

}  // namespace forms::qt
