#include "gothic_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace varnatel {

namespace {

/// The first of the Gothic faces that is installed, alone; or the whole list, in order, where
/// none is. Naming only a face that exists spares the font matching a search for substitutes
/// of every missing one, for every size and weight, which is most of the start-up time.
QStringList GothicFamilies()
{
    const QStringList wanted{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                             QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")};
    for (const QString &family : wanted) {
        if (QFontDatabase::hasFamily(family)) {
            return {family};
        }
    }
    return wanted;
}

} // namespace

QFont GothicFont(qreal points, QFont::Weight weight)
{
    static const QStringList families = GothicFamilies();
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

} // namespace varnatel
