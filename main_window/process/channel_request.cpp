/*
 * Turns requests and answers into JSON objects and reads them back, with both directions sharing
 * the same word tables and key names. Writing leaves out what the reader would refuse, such as an
 * odd language name, so one bad detail does not cost the whole request. Reading checks the kind's
 * word and the set of keys first, then each value against that kind, and yields nothing at the
 * first mismatch. The answer to an unreadable request is built apart from this, as a plain line of
 * text.
 */
#include "channel_request.h"

#include "step_size.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonValue>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace varnatel {

namespace {

using Kind = ChannelRequest::Kind;

// Each Kind needs a row here, because WordOf has no answer for a missing one. The words travel
// between processes, so changing one breaks the exchange with an instance that still uses the old
// word.
constexpr std::array<std::pair<Kind, const char *>, 6> kWords{{
    {Kind::Forward, "forward"},
    {Kind::Renew, "renew"},
    {Kind::Back, "back"},
    {Kind::Next, "next"},
    {Kind::Address, "address"},
    {Kind::Take, "take"},
}};

constexpr std::array<std::pair<ChannelAnswer::Result, const char *>, 2> kResults{{
    {ChannelAnswer::Result::Done, "done"},
    {ChannelAnswer::Result::Failed, "failed"},
}};

const QString kType = QStringLiteral("type");
const QString kAddress = QStringLiteral("address");
const QString kLanguages = QStringLiteral("languages");
const QString kStep = QStringLiteral("step");
const QString kResult = QStringLiteral("result");
const QString kText = QStringLiteral("text");

/// The word of a value in the table.
template <typename Value, std::size_t size>
QString WordOf(const std::array<std::pair<Value, const char *>, size> &table, Value value)
{
    const auto entry = std::find_if(table.begin(), table.end(),
                                    [value](const auto &each) { return each.first == value; });
    // Relies on the value being in the table: for a missing one, entry would be end() and must not
    // be read.
    return QString::fromLatin1(entry->second);
}

/// The value of a word in the table; nothing for one it does not hold, or no word.
template <typename Value, std::size_t size>
std::optional<Value> ValueOf(const std::array<std::pair<Value, const char *>, size> &table,
                             const QJsonValue &word)
{
    const auto entry = std::find_if(table.begin(), table.end(), [&word](const auto &each) {
        // A key that is absent arrives as an undefined value, which is no string, so it matches no
        // row.
        return word.isString() && word.toString() == QLatin1String(each.second);
    });
    return entry == table.end() ? std::nullopt : std::optional(entry->first);
}

/// Whether the text can stand in the list of languages: a locale's name.
bool IsLanguageName(const QString &name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar each) {
        // isLetterOrNumber accepts letters of every script; the 0x80 bound narrows it to ASCII.
        // "en-US" passes, "en US" does not.
        return (each.isLetterOrNumber() && each.unicode() < 0x80) || each == u'-' ||
               each == u'_' || each == u'.' || each == u'@';
    });
}

/// Whether the kind steps, and so may carry a step size of its own.
bool TakesStep(Kind kind)
{
    return kind == Kind::Back || kind == Kind::Next;
}

/// The step size of a message: a whole number from 1 to kLargestStepSize; nothing for any
/// other value.
std::optional<std::int32_t> StepSizeOf(const QJsonValue &value)
{
    const double number = value.toDouble(0);
    // The range is checked before the cast below, which is undefined for a double outside the
    // integer's range. 5 passes; 0, 2.5 and the string "5" do not.
    if (!value.isDouble() || number < 1 || number > kLargestStepSize ||
        number != std::floor(number)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(number);
}

/// Whether the message holds no key but those named.
bool HasOnlyKeys(const QJsonObject &message, std::initializer_list<QString> keys)
{
    const QStringList present = message.keys();
    // Tells only of surplus keys; a missing one passes and is left to the caller's check of its
    // value.
    return std::all_of(present.begin(), present.end(), [keys](const QString &key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    });
}

} // namespace

QJsonObject ChannelRequest::Message() const
{
    QJsonObject message{{kType, WordOf(kWords, kind)}};
    if (kind == Kind::Address) {
        message.insert(kAddress, address);
    }
    // A size of 0 is left out rather than sent, since StepSizeOf refuses it and with it the whole
    // message.
    if (TakesStep(kind) && step > 0) {
        message.insert(kStep, step);
    }
    QJsonArray names;
    for (const QString &language : languages) {
        if (IsLanguageName(language)) {
            names.append(language);
        }
    }
    // An empty array would be refused by FromMessage, so the key is dropped when no name remains.
    if (!names.isEmpty()) {
        message.insert(kLanguages, names);
    }
    return message;
}

std::optional<ChannelRequest> ChannelRequest::FromMessage(const QJsonObject &message)
{
    ChannelRequest request;
    const std::optional<Kind> kind = ValueOf(kWords, message.value(kType));
    if (!kind || !HasOnlyKeys(message, {kType, kAddress, kLanguages, kStep})) {
        return std::nullopt;
    }
    request.kind = *kind;
    const QJsonValue address = message.value(kAddress);
    // An address must be there for Kind::Address and must be absent otherwise: "next" with even an
    // empty "address" is refused.
    if (request.kind == Kind::Address ? !address.isString() : !address.isUndefined()) {
        return std::nullopt;
    }
    request.address = address.toString();
    const QJsonValue step = message.value(kStep);
    if (!step.isUndefined()) {
        const std::optional<std::int32_t> size = StepSizeOf(step);
        if (!TakesStep(request.kind) || !size) {
            return std::nullopt;
        }
        request.step = *size;
    }
    const QJsonValue languages = message.value(kLanguages);
    if (!languages.isUndefined()) {
        // toArray gives an empty array for any other type, hence the separate isArray test beside
        // the one for emptiness.
        const QJsonArray names = languages.toArray();
        if (!languages.isArray() || names.isEmpty()) {
            return std::nullopt;
        }
        for (const QJsonValue &name : names) {
            if (!name.isString() || !IsLanguageName(name.toString())) {
                return std::nullopt;
            }
            request.languages.append(name.toString());
        }
    }
    return request;
}

QJsonObject ChannelAnswer::Message() const
{
    return {{kResult, WordOf(kResults, result)}, {kText, text}};
}

std::optional<ChannelAnswer> ChannelAnswer::FromMessage(const QJsonObject &message)
{
    const std::optional<Result> result = ValueOf(kResults, message.value(kResult));
    const QJsonValue text = message.value(kText);
    // With both keys found, a size of 2 proves that there is no third.
    if (!result || !text.isString() || message.size() != 2) {
        return std::nullopt;
    }
    return ChannelAnswer{*result, text.toString()};
}

QByteArray UnreadableAnswer()
{
    // Base64 keeps line breaks and non-ASCII letters of the translated text out of the line, so
    // the closing "\n" is the only one.
    return "failed " + UnreadableText().toUtf8().toBase64() + '\n';
}

QString UnreadableText()
{
    return QCoreApplication::translate(
        "varnatel::ChannelRequest",
        "Another version of Varnatel is running and cannot read this request; close it, then "
        "try again.");
}

} // namespace varnatel
