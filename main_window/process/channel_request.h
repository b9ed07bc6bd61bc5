#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>

namespace varnatel {

/// What a start asks of the running instance through the local channel: to come forward (a
/// start without arguments), to do what one of the three buttons does (BACK and NEXT by a step
/// size of their own, or by the window's), or to take an address into its box; with the
/// languages of the user who asked, so that the answer is in them.
///
/// It travels as one message (see Frame), and the answer as another. A message is read only
/// when every one of its keys is known with a value of its kind: a start or an instance of
/// another version that adds a kind or a key is told apart from one that speaks this version,
/// never half understood.
///
/// Example:
///     const ChannelRequest next{ChannelRequest::Kind::Next, {}, {"ja", "en-US"}};
///     next.Message();                                 // {"type":"next","languages":["ja","en-US"]}
///     ChannelRequest::FromMessage(next.Message());    // next again
///     const ChannelRequest byFive{ChannelRequest::Kind::Next, {}, {}, 5};
///     byFive.Message();                               // {"type":"next","step":5}
struct ChannelRequest
{
    enum class Kind
    {
        Forward,
        Renew,
        Back,
        Next,
        Address,
        Take,
    };

    ChannelRequest() = default;
    ChannelRequest(Kind kind, QString address, QStringList languages = {}, std::int32_t step = 0)
        : kind(kind), address(std::move(address)), languages(std::move(languages)), step(step)
    {
    }

    Kind kind = Kind::Forward;
    /// The address of Kind::Address; empty for every other kind.
    QString address;
    /// The asking user's languages, most wanted first, as QLocale::uiLanguages() names them
    /// ("ja", "en-US", "C"); the answer's text is written in the first the program speaks.
    QStringList languages;
    /// For Kind::Back and Kind::Next, the step size of this command alone (1 to
    /// kLargestStepSize, "--next=5"); 0, as for every other kind, steps by the window's own.
    std::int32_t step = 0;

    /// Whether it is a command, whose start reports the outcome (every kind but Forward).
    bool IsCommand() const { return kind != Kind::Forward; }

    /// The request as its message: "type" (the kind's word), for an address "address", for a
    /// step of its own size "step" (a number), and, when there are languages, "languages", an
    /// array of those that are made of letters, digits, "-", "_", "." and "@" (any other is
    /// left out). "step" came with this version: an instance of an earlier one cannot read a
    /// message that has it, and answers so (UnreadableAnswer).
    QJsonObject Message() const;
    /// The request of a message; nothing for a message that is no request of this version.
    static std::optional<ChannelRequest> FromMessage(const QJsonObject &message);

    bool operator==(const ChannelRequest &other) const = default;
};

/// The running instance's answer to a request that wants one: whether the command was done, and
/// the text to show for it: the opened (or taken) address, or why nothing happened.
///
/// Example:
///     const ChannelAnswer answer{ChannelAnswer::Result::Done, "https://example.com/img008.jpg"};
///     ChannelAnswer::FromMessage(answer.Message()); // the same answer
struct ChannelAnswer
{
    enum class Result
    {
        /// Carried out: the address went to the browser (or into the box).
        Done,
        /// Not carried out, or the browser could not be started; the text says why.
        Failed,
    };

    Result result = Result::Failed;
    QString text;

    bool Done() const { return result == Result::Done; }

    /// The answer as its message: "result" ("done" or "failed") and "text".
    QJsonObject Message() const;
    /// The answer of a message; nothing for a message that is no answer of this version.
    static std::optional<ChannelAnswer> FromMessage(const QJsonObject &message);

    bool operator==(const ChannelAnswer &other) const = default;
};

/// What the running instance answers to a request it cannot read: the line "failed ", the
/// UnreadableText in base64 and "\n". The channel of earlier builds (a line of base64 each way)
/// reads it as a failure and prints its reason; a start of this version or a later one reads
/// its first four bytes as the length of a message far beyond any limit: an answer it cannot
/// read, from an instance of another version. Either start fails at once.
QByteArray UnreadableAnswer();

/// Why a request was not carried out when the other side speaks another version of the
/// channel, in the language of the translations installed now.
QString UnreadableText();

/// How long the running instance waits for the opener (xdg-open) of a command's address to end
/// before it answers: one that failed within it is the command's failure, one still running
/// then counts as started. (xdg-open ends as soon as a running browser has the address.)
constexpr int kBrowserStartMilliseconds = 1000;
/// How long the running instance's search for a page that is there takes at most, when BACK
/// and NEXT skip missing pages (SysApplication::FindPresentPage).
constexpr int kPageSearchMilliseconds = 10000;
/// How long a start with a command waits for the running instance's answer, in all: a step
/// that skips missing pages searches up to kPageSearchMilliseconds, the running instance then
/// waits up to kBrowserStartMilliseconds for the browser's start before it answers, and the
/// rest leaves room for a busy machine.
constexpr int kAnswerMilliseconds = kPageSearchMilliseconds + kBrowserStartMilliseconds + 2000;
/// How long a start without arguments waits for the running window to come forward, in all.
constexpr int kForwardMilliseconds = 500;

/// The longest address a start hands to the running instance, in bytes of UTF-8.
constexpr qsizetype kMaxAddressBytes = 192 * 1024;
/// The longest request the running instance reads, in bytes of JSON: room for an address of
/// kMaxAddressBytes at the longest that JSON's escapes make it (six bytes for one), and for the
/// languages. A longer request cannot be read.
constexpr qsizetype kMaxRequestBytes = 6 * kMaxAddressBytes + 64 * 1024;
/// The longest answer a start reads, in bytes of JSON: room for any address that a command
/// answers with (an address taken from the browser is at most a link message long).
constexpr qsizetype kMaxAnswerBytes = 8 * 1024 * 1024;

} // namespace varnatel
