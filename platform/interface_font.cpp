#include "interface_font.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace varnatel {

namespace {

/// Proportional faces that cover Japanese, as Japanese desktops use them for their interface.
QStringList ProportionalFamilies()
{
    const QStringList wanted{QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic"),
                             QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic")};
    QStringList installed;
    for (const QString &family : wanted) {
        if (QFontDatabase::hasFamily(family) && !QFontDatabase::isFixedPitch(family)) {
            installed << family;
        }
    }
    return installed;
}

} // namespace

QFont ProportionalFont(const QFont &font)
{
    if (!QFontInfo(font).fixedPitch()) {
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
