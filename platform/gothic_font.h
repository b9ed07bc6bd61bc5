#pragma once

#include <QFont>

namespace varnatel {

/// The Japanese proportional Gothic face that the windows are designed with, "ＭＳ Ｐゴシック",
/// where it is installed; otherwise the nearest faces a Linux desktop has (IPAPGothic from
/// fonts-ipafont-gothic, Noto Sans CJK JP), then the desktop's sans-serif face. Neither
/// italic, underlined nor struck out.
///
/// Example:
///     label->setFont(GothicFont(12, QFont::Normal));
QFont GothicFont(qreal points, QFont::Weight weight);

} // namespace varnatel
