#include "channel_request.h"

#include <array>
#include <utility>

namespace varnatel {

namespace {

using Kind = ChannelRequest::Kind;

constexpr std::array<std::pair<Kind, const char *>, 6> kWords{{
    {Kind::Forward, "forward"},
    {Kind::Renew, "renew"},
    {Kind::Back, "back"},
    {Kind::Next, "next"},
    {Kind::Address, "address"},
    {Kind::Take, "take"},
}};

/// The text of base64 in UTF-8; nothing when it is no strict base64.
std::optional<QString> TextOfBase64(const QByteArray &encoded)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return QString::fromUtf8(*decoded);
}

} // namespace

QByteArray ChannelRequest::Encoded() const
{
    QByteArray line;
    for (const auto &[each, word] : kWords) {
        if (each == kind) {
            line = word;
        }
    }
    if (kind == Kind::Address) {
        line += ' ' + address.toUtf8().toBase64();
    }
    return line + '\n';
}

std::optional<ChannelRequest> ChannelRequest::Decoded(const QByteArray &line)
{
    const qsizetype space = line.indexOf(' ');
    const QByteArray word = space < 0 ? line : line.left(space);
    for (const auto &[kind, name] : kWords) {
        if (word != name) {
            continue;
        }
        if (kind != Kind::Address) {
            return space < 0 ? std::optional(ChannelRequest{kind, {}}) : std::nullopt;
        }
        if (space < 0) {
            return std::nullopt;
        }
        const std::optional<QString> address = TextOfBase64(line.mid(space + 1));
        return address ? std::optional(ChannelRequest{kind, *address}) : std::nullopt;
    }
    return std::nullopt;
}

QByteArray ChannelAnswer::Encoded() const
{
    return QByteArray(done ? "0 " : "1 ") + text.toUtf8().toBase64() + '\n';
}

std::optional<ChannelAnswer> ChannelAnswer::Decoded(const QByteArray &line)
{
    if (line.size() < 2 || (line[0] != '0' && line[0] != '1') || line[1] != ' ') {
        return std::nullopt;
    }
    const std::optional<QString> text = TextOfBase64(line.mid(2));
    return text ? std::optional(ChannelAnswer{line[0] == '0', *text}) : std::nullopt;
}

} // namespace varnatel
