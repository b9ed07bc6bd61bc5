#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace varnatel {

/// What a start asks of the running instance through the local channel: to come forward (a
/// start without arguments), to do what one of the three buttons does, or to take an address
/// into its box.
///
/// Example:
///     const ChannelRequest next{ChannelRequest::Kind::Next, {}};
///     const QByteArray line = next.Encoded();      // "next\n"
///     ChannelRequest::Decoded(line.chopped(1));    // next again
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

    Kind kind = Kind::Forward;
    /// The address of Kind::Address; empty for every other kind.
    QString address;

    /// Whether it is a command, whose start reports the outcome (every kind but Forward).
    bool IsCommand() const { return kind != Kind::Forward; }

    /// The request as one line, ending with "\n": a word, and for an address a space and the
    /// address's UTF-8 in base64, so that no character of it can end the line early.
    QByteArray Encoded() const;
    /// The request of one line without its "\n"; nothing for a line that is no request.
    static std::optional<ChannelRequest> Decoded(const QByteArray &line);

    bool operator==(const ChannelRequest &other) const = default;
};

/// The running instance's answer to a request that wants one: whether the command was done, and
/// the text to show for it: the opened (or taken) address, or why nothing happened.
///
/// Example:
///     const ChannelAnswer answer{true, "https://example.com/img008.jpg"};
///     ChannelAnswer::Decoded(answer.Encoded().chopped(1)); // the same answer
struct ChannelAnswer
{
    bool done = false;
    QString text;

    /// The answer as one line: "0 " or "1 " (done or not), the text's UTF-8 in base64, "\n".
    QByteArray Encoded() const;
    /// The answer of one line without its "\n"; nothing for a line that is no answer.
    static std::optional<ChannelAnswer> Decoded(const QByteArray &line);

    bool operator==(const ChannelAnswer &other) const = default;
};

/// The longest request line the running instance reads, "\n" included; a longer one is dropped
/// unanswered. It leaves room for addresses of about 190,000 bytes.
constexpr qsizetype kMaxRequestBytes = 256 * 1024;
/// The longest answer line a start reads.
constexpr qsizetype kMaxAnswerBytes = 512 * 1024;

} // namespace varnatel
