#pragma once

#include <QString>

namespace varnatel {

/// Varnatel's one judgement of an address it opens, for the component library (what a text of
/// the address box gives the desktop's browser) and for the browser link (what may travel to
/// the browser, and what the browser may give back). The extension inside the browser judges
/// with the browser's own parser; the tests hold both to one table of addresses.
///
/// Of reads the user's text as a browser's address bar reads it, but never rewrites it: the
/// address handed on is the user's own text, trimmed of white space around it, with only
/// "http://" put in front when it names no scheme and its scheme written in lower case
/// (`xdg-open` looks its handler up by the scheme as written). Escapes stay as they are, valid
/// or not ("%zz", "%2f", "%7e"), and so do blanks, non-ASCII characters and "|{}^": a signed or
/// hashed address reaches the browser byte for byte.
/// Judge takes an address as it travels, as written, with nothing trimmed or put in front: what
/// Of hands on opens, and so does the same address with its scheme in another case.
/// - NotWeb: the text names another scheme (file:, javascript:, data:, ftp.example.com, a
///   local path), or is empty; for Judge, anything that does not begin with "http:" or
///   "https:".
/// - NotValid: an http or https address that cannot be one: a host that is empty or holds a
///   blank, a bad port, control characters (tabs, line breaks, NUL, DEL, C1 codes); for Judge
///   also "http:" without "//".
/// An address that opens starts with its scheme, so a launcher receives it as one argument that
/// cannot be taken for an option.
///
/// Example:
///     WebAddress::Of(" example.com/a%2fb.jpg ").address; // "http://example.com/a%2fb.jpg"
///     WebAddress::Of("HTTP://x.org/%zz").address;        // "http://x.org/%zz"
///     WebAddress::Of("file:///etc/passwd").verdict;      // WebAddress::Verdict::NotWeb
///     WebAddress::Of("http://exa mple.com/").verdict;    // WebAddress::Verdict::NotValid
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

    Verdict verdict = Verdict::NotWeb;
    /// For Verdict::Opens, the text to hand on; empty otherwise.
    QString address;

    static WebAddress Of(const QString &text);
    static Verdict Judge(const QString &address);
};

} // namespace varnatel
