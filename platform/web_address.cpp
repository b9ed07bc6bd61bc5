#include "web_address.h"

#include <QUrl>
#include <algorithm>

namespace varnatel {

namespace {

bool HasControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

/// The length of the text's "http://" or "https://" (in any case), or 0.
qsizetype WebSchemeLength(const QString &text)
{
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (text.startsWith(scheme, Qt::CaseInsensitive)) {
            return scheme.size();
        }
    }
    return 0;
}

/// Whether Qt's URL class takes the address for a valid one with a host. Only judged: the URL
/// it makes is thrown away.
bool IsValidWithHost(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    return url.isValid() && !url.host().isEmpty();
}

bool Opens(const QString &address)
{
    return WebAddress::Judge(address) == WebAddress::Verdict::Opens;
}

WebAddress Opening(const QString &address)
{
    return {WebAddress::Verdict::Opens, address};
}

} // namespace

WebAddress WebAddress::Of(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return {Verdict::NotWeb, {}};
    }
    if (HasControlCharacter(trimmed)) {
        return {Verdict::NotValid, {}};
    }
    if (const qsizetype schemeLength = WebSchemeLength(trimmed); schemeLength > 0) {
        const QString address = trimmed.left(schemeLength).toLower() + trimmed.mid(schemeLength);
        return Opens(address) ? Opening(address) : WebAddress{Verdict::NotValid, {}};
    }
    // Any other text is read as an address bar reads it: a scheme of its own ("mailto:",
    // "ftp.example.com", a local path) is no web address; what the address bar would open as
    // http gets "http://" in front.
    const QUrl guess = QUrl::fromUserInput(trimmed);
    const QString scheme = guess.scheme();
    if (!scheme.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return {Verdict::NotWeb, {}};
    }
    const QString address = QStringLiteral("http://") + trimmed;
    if (Opens(address)) {
        return Opening(address);
    }
    // A bare IPv6 address ("::1") needs its brackets to be one.
    const QString bracketed = QStringLiteral("http://[") + trimmed + u']';
    if (guess.isValid() && guess.host() == trimmed && Opens(bracketed)) {
        return Opening(bracketed);
    }
    return {Verdict::NotValid, {}};
}

WebAddress::Verdict WebAddress::Judge(const QString &address)
{
    if (WebSchemeLength(address) > 0) {
        return !HasControlCharacter(address) && IsValidWithHost(address) ? Verdict::Opens
                                                                         : Verdict::NotValid;
    }
    // "http:" without the two slashes names the scheme but no host.
    const bool namesWebScheme = address.startsWith(QLatin1String("http:"), Qt::CaseInsensitive) ||
                                address.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    return namesWebScheme ? Verdict::NotValid : Verdict::NotWeb;
}

} // namespace varnatel
