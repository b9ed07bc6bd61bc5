#include "web_address.h"

#include <algorithm>

namespace varnatel {

namespace {

bool HasControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool StartsWithWebScheme(const QString &text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

std::optional<QUrl> BrowsableWebAddress(const QString &text)
{
    const QString address = text.trimmed();
    if (address.isEmpty() || HasControlCharacter(text)) {
        return std::nullopt;
    }
    // An address written with its scheme is taken as written; QUrl::fromUserInput would turn
    // a broken one ("http://exa mple.com") into another address ("http://http//exa%20mple.com").
    const QUrl url = StartsWithWebScheme(address) ? QUrl(address, QUrl::TolerantMode)
                                                  : QUrl::fromUserInput(address);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        return std::nullopt;
    }
    return url;
}

} // namespace varnatel
