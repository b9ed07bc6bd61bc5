#include "interface_font.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>

namespace varnatel {

namespace {

/// Whether the font's Latin letters are all as wide as one another, as in a terminal. Asked of
/// the letters themselves: fontconfig marks a Japanese face with fixed-width Latin letters and
/// full-width kana (IPAGothic) as "dual" spacing, which QFontInfo does not count as fixed pitch.
bool HasFixedWidthLetters(const QFont &font)
{
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(u'i') == metrics.horizontalAdvance(u'M');
}

/// Proportional faces that cover Japanese, as Japanese desktops use them for their interface.
QStringList ProportionalFamilies()
{
    const QStringList wanted{QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic"),
                             QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic")};
    QStringList installed;
    for (const QString &family : wanted) {
        if (QFontDatabase::hasFamily(family) && !HasFixedWidthLetters(QFont(family))) {
            installed << family;
        }
    }
    return installed;
}

} // namespace

QFont ProportionalFont(const QFont &font)
{
    if (!HasFixedWidthLetters(font)) {
        return font;
    }
    QFont proportional = font;
    proportional.setFamilies(ProportionalFamilies()
                             << QStringLiteral("DejaVu Sans") << QStringLiteral("sans-serif"));
    proportional.setStyleHint(QFont::SansSerif);
    return proportional;
}

void UseProportionalInterfaceFonts()
{
    // The class fonts first: QApplication::font(className) falls back to the default font,
    // which must still be the desktop's when it is read.
    for (const char *className : {"QMenu", "QTipLabel"}) {
        const QFont font = QApplication::font(className);
        const QFont proportional = ProportionalFont(font);
        if (proportional != font) {
            QApplication::setFont(proportional, className);
        }
    }
    const QFont general = QApplication::font();
    const QFont proportional = ProportionalFont(general);
    if (proportional != general) {
        QApplication::setFont(proportional);
    }
}

} // namespace varnatel
