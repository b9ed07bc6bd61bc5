#include "web_address.h"

#include <QUrl>
#include <QVarLengthArray>
#include <algorithm>
#include <limits>
#include <optional>

namespace varnatel {

namespace {

using Problem = WebAddress::Problem;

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

/// Whether the text begins with "http:" or "https:", in any case.
bool NamesWebScheme(const QString &text)
{
    return text.startsWith(QLatin1String("http:"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
}

bool IsDigits(QStringView text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

/// Whether the character is a digit of the base (8, 10 or 16).
bool IsDigitOf(QChar c, int base)
{
    if (base == 16) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }
    return c >= u'0' && c < QChar(u'0' + base);
}

/// One part of an IPv4 address as the WHATWG host parser reads it: decimal, "0x" hexadecimal,
/// or octal with a leading 0, with any number of leading zeros; nothing when it is no number.
/// A number too large for any part reads as the largest value.
std::optional<quint64> IPv4Part(QStringView part)
{
    if (part.isEmpty()) {
        return std::nullopt;
    }
    int base = 10;
    if (part.size() >= 2 && part[0] == u'0' && (part[1] == u'x' || part[1] == u'X')) {
        base = 16;
        part = part.mid(2);
    } else if (part.size() >= 2 && part[0] == u'0') {
        base = 8;
        part = part.mid(1);
    }
    if (!std::all_of(part.begin(), part.end(), [base](QChar c) { return IsDigitOf(c, base); })) {
        return std::nullopt;
    }
    while (part.startsWith(u'0')) {
        part = part.mid(1);
    }
    // Sixteen digits of any base fit 64 bits; more are beyond 32 bits anyway.
    if (part.size() > 16) {
        return std::numeric_limits<quint64>::max();
    }
    return part.isEmpty() ? 0 : part.toULongLong(nullptr, base);
}

/// Whether the host's last label is a number, which makes the host an IPv4 address to a
/// browser: all decimal digits (whether or not they make a number), or an IPv4 part ("0x7f").
bool EndsInNumber(QStringView host)
{
    if (host.endsWith(u'.')) {
        host.chop(1);
    }
    const QStringView last = host.mid(host.lastIndexOf(u'.') + 1);
    return IsDigits(last) || IPv4Part(last).has_value();
}

/// Whether a host that ends in a number is an IPv4 address by the browsers' rules: at most four
/// parts, each but the last at most 255, the last filling the bytes that are left.
bool IsIPv4(QStringView host)
{
    if (host.endsWith(u'.')) {
        host.chop(1);
    }
    const QList<QStringView> parts = host.split(u'.');
    if (parts.size() > 4) {
        return false;
    }
    for (qsizetype at = 0; at < parts.size(); ++at) {
        const std::optional<quint64> value = IPv4Part(parts[at]);
        const quint64 limit = at + 1 < parts.size() ? 255 : (quint64(1) << (8 * (5 - parts.size()))) - 1;
        if (!value || *value > limit) {
            return false;
        }
    }
    return true;
}

/// Whether a label's Punycode (after "xn--") decodes (RFC 3492) to characters a host may hold.
bool IsPunycodeLabel(QStringView encoded)
{
    constexpr quint32 kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
    if (encoded.isEmpty()) {
        return false;
    }
    QVarLengthArray<char32_t, 64> output;
    const qsizetype delimiter = encoded.lastIndexOf(u'-');
    for (qsizetype at = 0; at < std::max<qsizetype>(delimiter, 0); ++at) {
        output.append(encoded[at].unicode());
    }
    quint64 n = 128, i = 0, bias = 72;
    for (qsizetype at = delimiter > 0 ? delimiter + 1 : 0; at < encoded.size();) {
        const quint64 old = i;
        quint64 weight = 1;
        for (quint64 k = kBase;; k += kBase) {
            if (at >= encoded.size()) {
                return false;
            }
            const char16_t c = encoded[at++].toLower().unicode();
            const quint64 digit = c >= u'a' && c <= u'z' ? c - u'a'
                                  : c >= u'0' && c <= u'9' ? c - u'0' + 26
                                                           : kBase;
            if (digit >= kBase) {
                return false;
            }
            i += digit * weight;
            const quint64 t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
            if (digit < t) {
                break;
            }
            weight *= kBase - t;
            if (i > 0x10FFFF * 64 || weight > 0x10FFFF * 64) {
                return false;
            }
        }
        quint64 delta = old == 0 ? (i - old) / kDamp : (i - old) / 2;
        delta += delta / (output.size() + 1);
        quint64 k = 0;
        for (; delta > ((kBase - kTMin) * kTMax) / 2; k += kBase) {
            delta /= kBase - kTMin;
        }
        bias = k + (kBase - kTMin + 1) * delta / (delta + kSkew);
        n += i / (output.size() + 1);
        i %= output.size() + 1;
        if (n > 0x10FFFF) {
            return false;
        }
        const QChar::Category category = QChar::category(char32_t(n));
        if (n < 0x80 || category == QChar::Other_Control || category == QChar::Other_Surrogate ||
            category == QChar::Other_NotAssigned || category == QChar::Other_Format) {
            return false;
        }
        output.insert(output.begin() + qsizetype(i), char32_t(n));
        ++i;
    }
    return !output.isEmpty();
}

/// The problem of an authority's host and port, by the parts as written.
Problem AuthorityProblem(QStringView authority)
{
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0 && authority.left(at).contains(u'@')) {
        return Problem::SeveralAtSigns;
    }
    const QStringView hostPort = authority.mid(at + 1);
    QStringView host;
    QStringView port;
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0) {
            return Problem::BadIPv6;
        }
        host = hostPort.left(close + 1);
        const QStringView rest = hostPort.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':')) {
            return Problem::BadIPv6;
        }
        port = rest.mid(1);
        if (host.contains(u'%')) {
            return Problem::IPv6Zone;
        }
    } else {
        if (hostPort.count(u':') > 1) {
            return Problem::BadIPv6;
        }
        const qsizetype colon = hostPort.indexOf(u':');
        host = colon < 0 ? hostPort : hostPort.left(colon);
        port = colon < 0 ? QStringView() : hostPort.mid(colon + 1);
    }
    if (host.isEmpty()) {
        return Problem::NoHost;
    }
    if (std::any_of(host.begin(), host.end(), [](QChar c) { return c.isSpace(); })) {
        return Problem::BlankInHost;
    }
    if (!port.isEmpty() && !IsDigits(port)) {
        return Problem::PortNotNumber;
    }
    if (!port.isEmpty() && (port.size() > 5 || port.toInt() > 65535)) {
        return Problem::PortTooLarge;
    }
    return Problem::None;
}

/// The problem of a host that Qt's URL class took, by the browsers' rules.
Problem HostProblem(const QString &host)
{
    if (host.contains(u':')) {
        return Problem::None; // an IPv6 address, which Qt has checked
    }
    if (EndsInNumber(host)) {
        return IsIPv4(host) ? Problem::None : Problem::BadIPv4;
    }
    const QByteArray ace = QUrl::toAce(host);
    const QString ascii = ace.isEmpty() ? host : QString::fromLatin1(ace);
    for (const QStringView label : QStringView(ascii).split(u'.')) {
        if (label.startsWith(QLatin1String("xn--"), Qt::CaseInsensitive) &&
            !IsPunycodeLabel(label.mid(4))) {
            return Problem::BadHostName;
        }
    }
    return Problem::None;
}

WebAddress Opening(const QString &address)
{
    return {WebAddress::Verdict::Opens, address, Problem::None};
}

WebAddress Refused(WebAddress::Verdict verdict, Problem problem = Problem::None)
{
    return {verdict, {}, problem};
}

} // namespace

WebAddress WebAddress::Of(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return Refused(Verdict::NotWeb);
    }
    if (HasControlCharacter(trimmed)) {
        return Refused(Verdict::NotValid, Problem::ControlCharacter);
    }
    if (NamesWebScheme(trimmed)) {
        const qsizetype schemeEnd = trimmed.indexOf(u':') + 1;
        const QString address = trimmed.left(schemeEnd).toLower() + trimmed.mid(schemeEnd);
        const Problem problem = ProblemOf(address);
        return problem == Problem::None ? Opening(address)
                                        : Refused(Verdict::NotValid, problem);
    }
    // Any other text is read as an address bar reads it: a scheme of its own ("mailto:",
    // "ftp.example.com", a local path) is no web address; what the address bar would open as
    // http gets "http://" in front.
    const QUrl guess = QUrl::fromUserInput(trimmed);
    const QString scheme = guess.scheme();
    if (!scheme.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return Refused(Verdict::NotWeb);
    }
    const QString address = QStringLiteral("http://") + trimmed;
    const Problem problem = ProblemOf(address);
    if (problem == Problem::None) {
        return Opening(address);
    }
    // A bare IPv6 address ("::1") needs its brackets to be one.
    const QString bracketed = QStringLiteral("http://[") + trimmed + u']';
    if (guess.isValid() && guess.host() == trimmed && ProblemOf(bracketed) == Problem::None) {
        return Opening(bracketed);
    }
    return Refused(Verdict::NotValid, problem);
}

WebAddress::Problem WebAddress::ProblemOf(const QString &address)
{
    const qsizetype schemeLength = WebSchemeLength(address);
    if (schemeLength == 0) {
        return NamesWebScheme(address) ? Problem::NoSlashes : Problem::None;
    }
    if (HasControlCharacter(address)) {
        return Problem::ControlCharacter;
    }
    const QStringView rest = QStringView(address).mid(schemeLength);
    const auto authorityEnd = std::find_if(rest.begin(), rest.end(), [](QChar c) {
        return c == u'/' || c == u'?' || c == u'#';
    });
    if (const Problem problem = AuthorityProblem(rest.left(authorityEnd - rest.begin()));
        problem != Problem::None) {
        return problem;
    }
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return address.mid(schemeLength).startsWith(u'[') ? Problem::BadIPv6
                                                         : Problem::BadHostName;
    }
    return HostProblem(url.host());
}

WebAddress::Verdict WebAddress::Judge(const QString &address)
{
    if (!NamesWebScheme(address)) {
        return Verdict::NotWeb;
    }
    return ProblemOf(address) == Problem::None ? Verdict::Opens : Verdict::NotValid;
}

} // namespace varnatel
