/*
 * Turns the forms' lengths, strings, colours and fonts into their Qt counterparts, and back for
 * lengths and strings. Texts are UTF-8 on the model's side. System colours and font families are
 * resolved against the running application, so a QApplication must exist first. qtTextExtent
 * builds on the other conversions to measure a label's text in twips.
 */
#include "forms/qt/QtConvert.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPalette>
#include <QStringList>
#include <cmath>

namespace forms::qt {

int toPixels(int twips) { return static_cast<int>(std::lround(twips / static_cast<double>(kTwipsPerPixel))); }
int toTwips(int pixels) { return pixels * kTwipsPerPixel; }

QString toQString(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QString toDisplayText(std::string_view utf8) {
    QString s = toQString(utf8);
    // The pair goes first: replacing single carriage returns first would turn "\r\n" into two line
    // breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}

std::string toUtf8(const QString& s) { return s.toUtf8().toStdString(); }

QColor toQColor(Color c) {
    if (!isSystemColor(c)) return QColor(red(c), green(c), blue(c));
    const QPalette pal = QApplication::palette();
    switch (systemColorIndex(c)) {
    case syscolor::Window: return pal.color(QPalette::Base);
    case syscolor::WindowText: return pal.color(QPalette::Text);
    case syscolor::Highlight: return pal.color(QPalette::Highlight);
    case syscolor::HighlightText: return pal.color(QPalette::HighlightedText);
    case syscolor::GrayText: return pal.color(QPalette::Disabled, QPalette::Text);
    case syscolor::ButtonText: return pal.color(QPalette::ButtonText);
    case syscolor::ButtonFace:
    default: return pal.color(QPalette::Window);
    }
}

QString cjkFamily() {
    // Searched once, on the first call, and kept for the process. An empty result means that no
    // simplified Chinese font was found.
    static const QString family = [] {
        const QStringList preferred = {"WenQuanYi Zen Hei",  "Noto Sans CJK SC", "Noto Serif CJK SC",
                                       "Source Han Sans SC", "AR PL UMing CN",   "Droid Sans Fallback"};
        const QStringList installed = QFontDatabase::families();
        for (const QString& f : preferred)
            if (installed.contains(f)) return f;
        for (const QString& f : QFontDatabase::families(QFontDatabase::SimplifiedChinese)) return f;
        return QString();
    }();
    return family;
}

QFont toQFont(const Font& font) {
    QFont q;
    QString family = isCjkFace(font) ? cjkFamily() : toQString(font.name);
    if (!isCjkFace(font) && !QFontDatabase::families().contains(family)) family = cjkFamily();
    if (!family.isEmpty()) q.setFamily(family);
    // Sized in pixels at a fixed 96 dpi, so the screen's own resolution does not matter: 9 pt
    // gives 9 * 96 / 72 = 12 pixels.
    q.setPixelSize(static_cast<int>(std::lround(font.size * 96.0 / 72.0)));
    q.setBold(font.bold);
    q.setItalic(font.italic);
    q.setUnderline(font.underline);
    return q;
}

TextExtent qtTextExtent(const Font& font, std::string_view text) {
    QFontMetrics fm(toQFont(font));
    // An empty text still splits into one empty line, so its extent is one line high and zero
    // wide.
    const QStringList lines = toDisplayText(text).split(QChar('\n'));
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
    // Lines of a label are one em apart, as on the system the design was made on.
    const int em = fm.height() > 0 ? std::min(fm.height(), toQFont(font).pixelSize()) : 0;
    return {toTwips(widest), toTwips(em * static_cast<int>(lines.size()))};
}

}  // namespace forms::qt
