#pragma once

/// Resource paths of the pictures that varnatel_resources compiles into the program. Each has an
/// "@2x" twin at twice the size beside it, which QIcon uses on high-DPI screens.
///
/// Example:
///     button->setIcon(QIcon(QString::fromLatin1(varnatel::pictures::kNext)));
///     button->setIconSize(QSize(110, 30));
namespace varnatel::pictures {

/// BACK button, 110 x 30 pixels, 24-bit colour on RGB(192, 192, 192).
inline constexpr char kBack[] = ":/varnatel/back.png";
/// NEXT button, 110 x 30 pixels, 24-bit colour on RGB(192, 192, 192).
inline constexpr char kNext[] = ":/varnatel/next.png";
/// RENEW button, 125 x 30 pixels, 24-bit colour on RGB(192, 192, 192).
inline constexpr char kRenew[] = ":/varnatel/renew.png";
/// The program's icon, the maker's emblem, 32 x 32 pixels.
inline constexpr char kIcon[] = ":/varnatel/icon.png";

} // namespace varnatel::pictures
