#pragma once

#include <QFont>

namespace varnatel {

/// The font unchanged when the face it resolves to is proportional; otherwise the same size and
/// weight in the first proportional Japanese interface face installed (Noto Sans CJK JP,
/// IPAPGothic, VL PGothic, TakaoPGothic), or in the desktop's sans-serif face. Under a Japanese
/// locale fontconfig may resolve the desktop's generic "Sans Serif" to a fixed-width face
/// (IPAGothic), which makes menus and hints look like a terminal.
///
/// Example:
///     ProportionalFont(QFont("IPAGothic", 9)); // IPAPGothic, 9 points
///     ProportionalFont(QFont("DejaVu Sans", 9)); // unchanged
QFont ProportionalFont(const QFont &font);

/// Gives the application's default font, and the menus' and tooltips' own where the desktop
/// sets them apart, a proportional face (see ProportionalFont), in every language. The address
/// box and its label set the Gothic face of their own. Call it before the first window that
/// shows text in the default face; the splash sets the Gothic face on everything it shows, so
/// the program calls it once the splash has shown. Calling it again changes nothing.
///
/// Example:
///     QApplication app(argc, argv);
///     UseProportionalInterfaceFonts();
void UseProportionalInterfaceFonts();

} // namespace varnatel
