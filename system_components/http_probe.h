#pragma once

#include <QByteArray>
#include <QString>
#include <QtPlugin>
#include <chrono>
#include <functional>
#include <memory>

namespace varnatel {

/// A web server's answer about one address, as the HTTP client got it.
struct HttpAnswer
{
    enum class Kind
    {
        /// A final answer, `status` its code (after the redirects).
        Final,
        /// No final answer within the bound.
        TimedOut,
        /// More redirects than HttpProbe::kMaxRedirects.
        TooManyRedirects,
        /// The server's name, or the proxy's, is unknown.
        NameNotFound,
        /// No connection to the server, or to the proxy: refused, unreachable.
        NotReached,
        /// The server's certificate is not trusted, or is for another name.
        NotTrusted,
        /// Any other failure; `detail` says what.
        Failed,
    };

    Kind kind = Kind::Failed;
    int status = 0;
    /// For Failed, the HTTP client's own words (English), e.g. "SSL connect error".
    QString detail;
};

/// Asks web servers about addresses, one at a time, keeping its connections from one
/// question to the next; destroying it drops them, and with them the question running, if
/// any: its answer never comes.
///
/// A question is a HEAD request; where the server refuses HEAD (405 or 501), a GET whose body
/// is not read, after which that connection is closed. Redirects are followed (http and https
/// only), at most kMaxRedirects, within the question's bound in all. No cookies are sent or
/// kept. TLS is checked against the system's certificates, or those that SSL_CERT_FILE and
/// SSL_CERT_DIR name when set (as for OpenSSL); the proxies are those of the environment
/// (http_proxy, https_proxy, no_proxy).
///
/// Example:
///     std::unique_ptr<HttpProbe> probe = library.CreateProbe("Varnatel/1.0");
///     probe->Ask("http://x.org/img013.jpg", std::chrono::seconds(2),
///                [](const HttpAnswer &answer) { /* Final, answer.status == 404: missing */ });
class HttpProbe
{
public:
    static constexpr int kMaxRedirects = 5;

    virtual ~HttpProbe() = default;

    /// Starts asking about the address: an http or https address as written, in UTF-8. It goes
    /// to the server as written, but for blanks and non-ASCII characters after the host, which
    /// a request cannot carry and which are percent-encoded as browsers do. `answered` is
    /// called once, from the event loop, never inside Ask. One question at a time: Ask again
    /// only once the answer has come.
    virtual void Ask(const QByteArray &address, std::chrono::milliseconds bound,
                     std::function<void(const HttpAnswer &answer)> answered) = 0;
};

/// The entry point of the HTTP client's plugin, which the component library loads when the
/// first page search starts, so that no start of the program loads an HTTP client.
class HttpProbeLibrary
{
public:
    virtual ~HttpProbeLibrary() = default;

    /// A new probe whose requests name `product` first in their user agent ("Varnatel/1.0"),
    /// or null when the HTTP client cannot make one.
    virtual std::unique_ptr<HttpProbe> CreateProbe(const QByteArray &product) = 0;
};

} // namespace varnatel

#define VARNATEL_HTTP_PROBE_IID "com.tovrane.SystemComponents.HttpProbe/1.0"
Q_DECLARE_INTERFACE(varnatel::HttpProbeLibrary, VARNATEL_HTTP_PROBE_IID)
