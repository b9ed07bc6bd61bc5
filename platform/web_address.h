#pragma once

#include <QString>

namespace varnatel {

/// Varnatel's one judgement of an address it opens, for the component library (what a text of
/// the address box gives the desktop's browser) and for the browser link (what may travel to
/// the browser, and what the browser may give back). The extension inside the browser judges
/// with the browser's own parser; the tests hold both to one table of addresses, on which they
/// agree: where the browsers refuse a host that Qt's URL class takes (a number above 255 in an
/// IPv4 address, five parts, an IPv6 zone, an invalid "xn--" label), this judgement refuses it
/// too, by the browsers' rules (the WHATWG URL standard's host parser).
///
/// Of reads the user's text as a browser's address bar reads it, but never rewrites it: the
/// address handed on is the user's own text, trimmed of white space around it, with only
/// "http://" put in front when it names no scheme and its scheme written in lower case
/// (`xdg-open` looks its handler up by the scheme as written). Escapes stay as they are, valid
/// or not ("%zz", "%2f", "%7e"), and so do blanks, non-ASCII characters and "|{}^": a signed or
/// hashed address reaches the browser byte for byte. A text that begins with "http:" or
/// "https:" names its scheme, and without the "//" after it is not valid: it never gets a
/// second "http://" in front (which would make "http" its host).
/// Judge takes an address as it travels, as written, with nothing trimmed or put in front: what
/// Of hands on opens, and so does the same address with its scheme in another case.
/// - NotWeb: the text names another scheme (file:, javascript:, data:, ftp.example.com, a
///   local path), or is empty; for Judge, anything that does not begin with "http:" or
///   "https:".
/// - NotValid: an http or https address that cannot be one; `problem` says why.
/// An address that opens starts with its scheme, so a launcher receives it as one argument that
/// cannot be taken for an option.
///
/// Example:
///     WebAddress::Of(" example.com/a%2fb.jpg ").address; // "http://example.com/a%2fb.jpg"
///     WebAddress::Of("HTTP://x.org/%zz").address;        // "http://x.org/%zz"
///     WebAddress::Of("file:///etc/passwd").verdict;      // WebAddress::Verdict::NotWeb
///     WebAddress::Of("http://exa mple.com/").problem;    // WebAddress::Problem::BlankInHost
///     WebAddress::Judge("http://x.org/a\tb");            // WebAddress::Verdict::NotValid
///     WebAddress::Judge("x.org/a.jpg");                  // WebAddress::Verdict::NotWeb
struct WebAddress
{
    enum class Verdict
    {
        Opens,
        NotWeb,
        NotValid,
    };

    /// Why an http or https address is not valid.
    enum class Problem
    {
        None,
        /// "http:" or "https:" without "//" after it.
        NoSlashes,
        /// A tab, line break, NUL, DEL or C1 code anywhere.
        ControlCharacter,
        /// No host between "//" and the path.
        NoHost,
        BlankInHost,
        PortNotNumber,
        PortTooLarge,
        /// More than one "@" before the host.
        SeveralAtSigns,
        /// A host that must be an IPv4 address (its last label is a number) and is none.
        BadIPv4,
        /// An IPv6 host with a zone ("[::1%25lo]"), which browsers refuse.
        IPv6Zone,
        /// An IPv6 host that is none, or one without its brackets.
        BadIPv6,
        /// Any other host that is none: an empty label, a hyphen in front, an invalid "xn--"
        /// label, a character no host takes.
        BadHostName,
    };

    Verdict verdict = Verdict::NotWeb;
    /// For Verdict::Opens, the text to hand on; empty otherwise.
    QString address;
    /// For Verdict::NotValid, why; Problem::None otherwise.
    Problem problem = Problem::None;

    static WebAddress Of(const QString &text);
    static Verdict Judge(const QString &address);
    /// Why Judge finds the address not valid; Problem::None when it opens or is no web address.
    static Problem ProblemOf(const QString &address);
};

} // namespace varnatel
