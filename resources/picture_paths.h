#pragma once

/// Names of the pictures that varnatel_resources compiles into the program (built_in_pictures.h),
/// for ReadPicture and PictureIcon. Each has an "@2x" twin at twice the size, which PictureIcon
/// adds on high-DPI screens.
///
/// Example:
///     button->setIcon(PictureIcon(QString::fromLatin1(varnatel::pictures::kNext)));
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
/// The icon at 64 x 64 pixels, for where a larger icon is asked for by size.
inline constexpr char kIcon2x[] = ":/varnatel/icon@2x.png";

} // namespace varnatel::pictures
