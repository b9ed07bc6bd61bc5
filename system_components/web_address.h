#pragma once

#include <QString>

namespace varnatel {

/// What a text of the address box gives the desktop's browser: the address to hand on, or why
/// there is none.
///
/// The text is judged as a browser's address bar reads it, but never rewritten: the address
/// handed on is the user's own text, trimmed of white space around it, with only "http://" put
/// in front when it names no scheme and its scheme written in lower case (`xdg-open` looks its
/// handler up by the scheme as written). Escapes stay as they are, valid or not ("%zz",
/// "%2f", "%7e"), and so do blanks, non-ASCII characters and "|{}^": a signed or hashed
/// address reaches the browser byte for byte.
/// - NotWeb: the text names another scheme (file:, javascript:, data:, ftp.example.com, a
///   local path), or is empty.
/// - NotValid: an http or https address that cannot be one: a host that is empty or holds a
///   blank, a bad port, control characters (tabs, line breaks, NUL, DEL, C1 codes).
/// An address that opens starts with its scheme, so a launcher receives it as one argument that
/// cannot be taken for an option.
///
/// Example:
///     WebAddress::Of(" example.com/a%2fb.jpg ").address; // "http://example.com/a%2fb.jpg"
///     WebAddress::Of("HTTP://x.org/%zz").address;        // "http://x.org/%zz"
///     WebAddress::Of("file:///etc/passwd").verdict;      // WebAddress::Verdict::NotWeb
///     WebAddress::Of("http://exa mple.com/").verdict;    // WebAddress::Verdict::NotValid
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
};

} // namespace varnatel
