/*
 * Turns requests and answers into single lines of text and back. A request line is a word from a
 * table, then for an address its base64, then any languages; an answer line is a result word and
 * its text in base64. Base64 holds no space or line break, so the decoders can cut at spaces. The
 * encoders append the final newline, while the decoders expect it already removed and give nothing
 * for a line that does not match.
 */
#include "channel_request.h"

#include <algorithm>
#include <array>
#include <utility>

namespace varnatel {

namespace {

using Kind = ChannelRequest::Kind;

// Encoding and decoding share this table: a kind missing here would go out as an empty word, which
// Decoded refuses.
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
    // The strict option refuses a stray character, which the default would skip. Empty input is
    // valid and gives an empty text.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return QString::fromUtf8(*decoded);
}

constexpr std::array<std::pair<ChannelAnswer::Result, const char *>, 2> kResults{{
    {ChannelAnswer::Result::Done, "done"},
    {ChannelAnswer::Result::Failed, "failed"},
}};

const QByteArray kLanguagesField = QByteArrayLiteral("lang=");

/// Whether the text can stand in the list of languages: a locale's name, nothing that could
/// end a field or the line.
bool IsLanguageName(const QString &name)
{
    // The check for an empty name is needed because all_of is true for no characters. The limit
    // 0x80 shuts out letters such as "é", which isLetterOrNumber accepts.
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar each) {
        return (each.isLetterOrNumber() && each.unicode() < 0x80) || each == u'-' ||
               each == u'_' || each == u'.' || each == u'@';
    });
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
    QStringList names;
    for (const QString &language : languages) {
        if (IsLanguageName(language)) {
            names << language;
        }
    }
    // With no usable name the whole field is left out, since Decoded refuses a bare "lang=".
    if (!names.isEmpty()) {
        line += ' ' + kLanguagesField + names.join(u',').toLatin1();
    }
    return line + '\n';
}

std::optional<ChannelRequest> ChannelRequest::Decoded(const QByteArray &line)
{
    QList<QByteArray> fields = line.split(' ');
    ChannelRequest request;
    // Taken off the end first, so that "next lang=ja" leaves one field and an address two. Base64
    // cannot be mistaken for it, as "=" never stands fifth.
    if (fields.size() > 1 && fields.last().startsWith(kLanguagesField)) {
        const QString names = QString::fromLatin1(fields.takeLast().mid(kLanguagesField.size()));
        request.languages = names.split(u',');
        if (!std::all_of(request.languages.begin(), request.languages.end(), IsLanguageName)) {
            return std::nullopt;
        }
    }
    const auto word = std::find_if(kWords.begin(), kWords.end(),
                                   [&](const auto &each) { return fields[0] == each.second; });
    if (word == kWords.end()) {
        return std::nullopt;
    }
    request.kind = word->first;
    if (request.kind != Kind::Address) {
        return fields.size() == 1 ? std::optional(request) : std::nullopt;
    }
    if (fields.size() != 2) {
        return std::nullopt;
    }
    const std::optional<QString> address = TextOfBase64(fields[1]);
    if (!address) {
        return std::nullopt;
    }
    request.address = *address;
    return request;
}

QByteArray ChannelAnswer::Encoded() const
{
    QByteArray line;
    for (const auto &[each, word] : kResults) {
        if (each == result) {
            line = word;
        }
    }
    return line + ' ' + text.toUtf8().toBase64() + '\n';
}

std::optional<ChannelAnswer> ChannelAnswer::Decoded(const QByteArray &line)
{
    // An empty text still leaves the space, as in "done ".
    const qsizetype space = line.indexOf(' ');
    if (space < 0) {
        return std::nullopt;
    }
    const QByteArray word = line.left(space);
    const auto result = std::find_if(kResults.begin(), kResults.end(),
                                     [&](const auto &each) { return word == each.second; });
    if (result == kResults.end()) {
        return std::nullopt;
    }
    const std::optional<QString> text = TextOfBase64(line.mid(space + 1));
    return text ? std::optional(ChannelAnswer{result->first, *text}) : std::nullopt;
}

} // namespace varnatel
