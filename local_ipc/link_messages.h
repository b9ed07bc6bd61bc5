#pragma once

#include <QJsonObject>
#include <QString>

namespace varnatel::link {

// The messages of the browser link, listed once. The extension (browser_link/extension/
// background.js) speaks the browser's side of them, the host (LinkRelay) passes them between
// its socket and its browser, and the component library's client (BrowserLinkClient) asks.
//
// Varnatel → host, on the host's socket (LinkRequest):
//   {type: "open", id, address, deadline, focus}
//       acknowledged {ok: true} once passed on to the browser, then answered on the same
//       connection {type: "verdict", ok, error?, detail?} once the browser took the address
//       or refused it; or answered {ok: false, error} at once, and then nothing was passed on.
//   {type: "take"}
//       answered {ok: true, address} or {ok: false, error, bytes?}.
// Host → extension, on the browser's pipe:
//   {type: "open", id, address, focus}   answered {type: "opened", id, ok, error?, detail?}
//   {type: "take", id}                   answered {type: "answer", id, ok, address?, error?,
//                                        bytes?}
// Extension → host (BrowserMessage): those answers, and {type: "active"} when one of the
// browser's windows has come to the front.

/// The reasons a link's answer or verdict gives for "ok": false.
namespace errors {
/// The address is no http or https address that Varnatel opens (WebAddress::Judge).
inline constexpr const char *kNotWeb = "not web";
/// The browser's own parser refused the address.
inline constexpr const char *kInvalid = "invalid";
/// The browser failed to make or update the tab; "detail" says what it said.
inline constexpr const char *kFailed = "failed";
/// An address longer than kMaxLinkAddressBytes; "bytes" gives its length.
inline constexpr const char *kTooLong = "too long";
/// The active tab shows no http or https page.
inline constexpr const char *kNoWebPage = "no web page";
/// The request came after its deadline, or its ID came before: nothing was passed on.
inline constexpr const char *kLate = "late";
inline constexpr const char *kRepeated = "repeated";
/// The browser did not answer in time, or has gone.
inline constexpr const char *kNoAnswer = "no answer";
inline constexpr const char *kGone = "gone";
inline constexpr const char *kUnknown = "unknown request";
} // namespace errors

/// The longest address that travels over the link, in bytes of UTF-8: the most that the
/// desktop's opener takes as one argument too (BrowserLaunch::kMaxArgumentBytes less its
/// terminating zero), so that the link and xdg-open open the same addresses.
inline constexpr qsizetype kMaxLinkAddressBytes = 131071;

/// A request of Varnatel's to a host, as written and as read back; what the host reads is
/// judged here, so that the host passes on only an address that opens.
///
/// Example:
///     const LinkRequest open = LinkRequest::Open(address, id, deadline, false);
///     AskLocal(path, Frame(open.ToMessage()), ...);
///     // in the host:
///     const LinkRequest request = LinkRequest::Of(message);
///     if (request.kind == LinkRequest::Kind::Open) ...
struct LinkRequest
{
    enum class Kind
    {
        Open,
        Take,
        /// An open whose address does not open (WebAddress::Judge), or is too long.
        NotWeb,
        /// No request of the link's: another type, or an open without its ID or deadline.
        Unknown,
    };

    Kind kind = Kind::Unknown;
    /// An open's own ID, so that a host never passes one on twice.
    QString id;
    QString address;
    /// The moment on the link's clock (LinkClockMilliseconds) after which an open is not
    /// passed on any more.
    qint64 deadline = 0;
    /// Whether the browser's window takes the focus with the tab.
    bool focus = false;

    static LinkRequest Open(const QString &address, const QString &id, qint64 deadline,
                            bool focus);
    static LinkRequest Take();
    QJsonObject ToMessage() const;
    static LinkRequest Of(const QJsonObject &message);

    bool operator==(const LinkRequest &) const = default;
};

/// What the extension tells its host, as read from the browser's pipe.
struct BrowserMessage
{
    enum class Kind
    {
        /// One of the browser's windows came to the front.
        Active,
        /// The answer to a take: an address that opens, or why not.
        Answer,
        /// The verdict on an open.
        Opened,
        Unknown,
    };

    Kind kind = Kind::Unknown;
    int id = 0;
    bool ok = false;
    /// A take's address: only one that opens (WebAddress::Judge) and is not too long; an answer
    /// with any other address reads as {ok: false, error: kNoWebPage}.
    QString address;
    QString error;
    QString detail;
    /// The length of an address that was too long, in bytes.
    qint64 bytes = 0;

    static BrowserMessage Of(const QJsonObject &message);
};

} // namespace varnatel::link
