#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace varnatel {

/// The web address that a text in the address box stands for, if it is one that may be handed
/// to the desktop's browser; nothing otherwise.
/// - A text that starts with "http://" or "https://" (in any case) must be a valid address as
///   written; any other text is read as a browser's address bar reads it
///   (QUrl::fromUserInput): "example.com/a.jpg" is "http://example.com/a.jpg". Edge blanks
///   are ignored, as the address bar ignores them.
/// - Only http and https addresses with a host come out: file:, javascript:, data:,
///   vbscript:, local paths and every other scheme give nothing, and so do the empty text,
///   texts with control characters (line breaks, tabs, NUL, DEL, C1 codes) and addresses
///   whose host is empty.
/// The address that comes out is fully encoded (QUrl::FullyEncoded): no spaces, quotes or
/// control characters, and it starts with its scheme, so a launcher receives it as exactly
/// one argument that cannot be taken for an option.
///
/// Example:
///     BrowsableWebAddress("example.com/img007.jpg"); // QUrl("http://example.com/img007.jpg")
///     BrowsableWebAddress("file:///etc/passwd");     // std::nullopt
std::optional<QUrl> BrowsableWebAddress(const QString &text);

} // namespace varnatel
