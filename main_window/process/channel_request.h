#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace varnatel {

/// What a start asks of the running instance through the local channel: to come forward (a
/// start without arguments), to do what one of the three buttons does, or to take an address
/// into its box; with the languages of the user who asked, so that the answer is in them.
///
/// Example:
///     const ChannelRequest next{ChannelRequest::Kind::Next, {}, {"ja", "en-US"}};
///     const QByteArray line = next.Encoded();      // "next lang=ja,en-US\n"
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

    ChannelRequest() = default;
    ChannelRequest(Kind kind, QString address, QStringList languages = {})
        : kind(kind), address(std::move(address)), languages(std::move(languages))
    {
    }

    Kind kind = Kind::Forward;
    /// The address of Kind::Address; empty for every other kind.
    QString address;
    /// The asking user's languages, most wanted first, as QLocale::uiLanguages() names them
    /// ("ja", "en-US", "C"); the answer's text is written in the first the program speaks.
    QStringList languages;

    /// Whether it is a command, whose start reports the outcome (every kind but Forward).
    bool IsCommand() const { return kind != Kind::Forward; }

    /// The request as one line, ending with "\n": a word; for an address a space and the
    /// address's UTF-8 in base64, so that no character of it can end the line early; then, when
    /// there are languages, a space, "lang=" and the languages joined by commas. A language is
    /// made of letters, digits, "-", "_", "." and "@"; any other is left out.
    QByteArray Encoded() const;
    /// The request of one line without its "\n"; nothing for a line that is no request.
    static std::optional<ChannelRequest> Decoded(const QByteArray &line);

    bool operator==(const ChannelRequest &other) const = default;
};

/// The running instance's answer to a request that wants one: whether the command was done, and
/// the text to show for it: the opened (or taken) address, or why nothing happened.
///
/// Example:
///     const ChannelAnswer answer{ChannelAnswer::Result::Done, "https://example.com/img008.jpg"};
///     ChannelAnswer::Decoded(answer.Encoded().chopped(1)); // the same answer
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

    /// The answer as one line: "done " or "failed ", the text's UTF-8 in base64, "\n".
    QByteArray Encoded() const;
    /// The answer of one line without its "\n"; nothing for a line that is no answer.
    static std::optional<ChannelAnswer> Decoded(const QByteArray &line);

    bool operator==(const ChannelAnswer &other) const = default;
};

/// How long the running instance waits for the opener (xdg-open) of a command's address to end
/// before it answers: one that failed within it is the command's failure, one still running
/// then counts as started. (xdg-open ends as soon as a running browser has the address.)
constexpr int kBrowserStartMilliseconds = 1000;

/// The longest request line the running instance reads, "\n" included; a longer one is dropped
/// unanswered. It leaves room for addresses of about 190,000 bytes.
constexpr qsizetype kMaxRequestBytes = 256 * 1024;
/// The longest answer line a start reads.
constexpr qsizetype kMaxAnswerBytes = 512 * 1024;

} // namespace varnatel
