#pragma once

#include <QPainterPath>
#include <string_view>

namespace varnatel::generator {

/// Height of the capital letters in letter units. One unit is one pixel in a picture at its
/// normal size, so the straight stems of the letters fall on whole pixels and stay crisp.
inline constexpr qreal kCapHeight = 12.0;

/// The outline of a word in bold capitals, drawn from our own letter shapes so that the
/// pictures do not depend on the fonts of the machine that draws them. The word starts at
/// x 0 with its capitals between y 0 and kCapHeight; every letter starts on a whole unit.
/// Knows the letters A B C E K N R T W X; any other character aborts the generator.
///
/// Example:
///     const QPainterPath next = WordPath("NEXT");
///     painter.fillPath(next.translated(40, 9), QColor(0, 0, 208));
QPainterPath WordPath(std::string_view word);

} // namespace varnatel::generator
