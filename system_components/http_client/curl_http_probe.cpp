#include "curl_http_probe.h"

#include <QSocketNotifier>

namespace varnatel {

namespace {

/// The status codes of a server that does not take HEAD requests.
bool RefusesHead(long status)
{
    return status == 405 || status == 501;
}

HttpAnswer Failure(CURLcode code, const char *detail)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return {HttpAnswer::Kind::TimedOut, 0, {}};
    case CURLE_TOO_MANY_REDIRECTS:
        return {HttpAnswer::Kind::TooManyRedirects, 0, {}};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {HttpAnswer::Kind::NameNotFound, 0, {}};
    case CURLE_COULDNT_CONNECT:
        return {HttpAnswer::Kind::NotReached, 0, {}};
    case CURLE_PEER_FAILED_VERIFICATION:
        return {HttpAnswer::Kind::NotTrusted, 0, {}};
    default:
        return {HttpAnswer::Kind::Failed, 0,
                QString::fromUtf8(*detail ? detail : curl_easy_strerror(code))};
    }
}

/// The address as it goes on the wire: as written, but for the bytes that a request line
/// cannot carry (blanks, non-ASCII characters in UTF-8), which are percent-encoded after the
/// host, as browsers send them. Escapes stay as they are, valid or not; the host is left to
/// curl, which writes a name in other scripts in its ASCII form as browsers do.
/// Example: "http://x.org/a b%zz/é.jpg" gives "http://x.org/a%20b%zz/%C3%A9.jpg".
QByteArray WireForm(const QByteArray &address)
{
    const qsizetype hostStart = address.indexOf("://") + 3;
    qsizetype hostEnd = hostStart;
    while (hostEnd < address.size() && !QByteArrayView("/?#").contains(address.at(hostEnd))) {
        ++hostEnd;
    }
    QByteArray wire = address.left(hostEnd);
    wire.reserve(address.size());
    for (qsizetype i = hostEnd; i < address.size(); ++i) {
        const auto byte = static_cast<unsigned char>(address.at(i));
        if (byte <= 0x20 || byte >= 0x7f) {
            wire += '%';
            wire += QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
        } else {
            wire += static_cast<char>(byte);
        }
    }
    return wire;
}

/// The certificates to trust: those that SSL_CERT_FILE and SSL_CERT_DIR name, as OpenSSL
/// reads them, when either is set (and then only those); otherwise curl's own, the system's.
void ChooseTrust(CURL *easy)
{
    const QByteArray file = qgetenv("SSL_CERT_FILE");
    const QByteArray folder = qgetenv("SSL_CERT_DIR");
    if (file.isEmpty() && folder.isEmpty()) {
        return;
    }
    curl_easy_setopt(easy, CURLOPT_CAINFO, file.isEmpty() ? nullptr : file.constData());
    curl_easy_setopt(easy, CURLOPT_CAPATH, folder.isEmpty() ? nullptr : folder.constData());
}

} // namespace

std::unique_ptr<CurlHttpProbe> CurlHttpProbe::Create(const QByteArray &product)
{
    CURLM *multi = curl_multi_init();
    CURL *easy = curl_easy_init();
    if (!multi || !easy) {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        return nullptr;
    }
    return std::unique_ptr<CurlHttpProbe>(new CurlHttpProbe(multi, easy, product));
}

CurlHttpProbe::CurlHttpProbe(CURLM *multi, CURL *easy, const QByteArray &product)
    : m_multi(multi), m_easy(easy),
      m_userAgent(product + " libcurl/" + curl_version_info(CURLVERSION_NOW)->version)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_context,
                     [this] { Act(CURL_SOCKET_TIMEOUT, 0); });

    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlHttpProbe::OnSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlHttpProbe::OnTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);

    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_easy, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    curl_easy_setopt(m_easy, CURLOPT_USERAGENT, m_userAgent.constData());
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CurlHttpProbe::OnBody);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_error.data());
    // No signals (curl's resolver runs in a thread of its own), and a question dropped while
    // its name is being looked up leaves that thread to end by itself instead of waiting.
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_QUICK_EXIT, 1L);
    ChooseTrust(m_easy);
}

CurlHttpProbe::~CurlHttpProbe()
{
    m_answered = nullptr;
    if (m_running) {
        curl_multi_remove_handle(m_multi, m_easy);
    }
    curl_easy_cleanup(m_easy);
    curl_multi_cleanup(m_multi);
}

void CurlHttpProbe::Ask(const QByteArray &address, std::chrono::milliseconds bound,
                        std::function<void(const HttpAnswer &)> answered)
{
    m_address = WireForm(address);
    m_deadline = QDeadlineTimer(bound);
    m_answered = std::move(answered);
    Start(false);
}

void CurlHttpProbe::Start(bool get)
{
    const qint64 remaining = m_deadline.remainingTime();
    if (remaining <= 0) {
        Answer({HttpAnswer::Kind::TimedOut, 0, {}});
        return;
    }
    m_get = get;
    m_bodyBegan = false;
    m_error[0] = '\0';
    curl_easy_setopt(m_easy, CURLOPT_URL, m_address.constData());
    curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining));
    if (get) {
        curl_easy_setopt(m_easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
    }
    // The GET's body is left unread, so its connection cannot serve another request.
    curl_easy_setopt(m_easy, CURLOPT_FORBID_REUSE, get ? 1L : 0L);
    if (const CURLMcode code = curl_multi_add_handle(m_multi, m_easy); code != CURLM_OK) {
        Answer({HttpAnswer::Kind::Failed, 0, QString::fromUtf8(curl_multi_strerror(code))});
        return;
    }
    m_running = true;
}

int CurlHttpProbe::OnSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
{
    static_cast<CurlHttpProbe *>(self)->WatchSocket(socket, what);
    return 0;
}

void CurlHttpProbe::WatchSocket(curl_socket_t socket, int what)
{
    if (what == CURL_POLL_REMOVE) {
        if (const auto found = m_watches.find(socket); found != m_watches.end()) {
            found->second.read->setEnabled(false);
            found->second.write->setEnabled(false);
        }
        return;
    }
    Watch &watch = m_watches[socket];
    if (!watch.read) {
        watch.read = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
        watch.write = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
        QObject::connect(watch.read.get(), &QSocketNotifier::activated, &m_context,
                         [this, socket] { Act(socket, CURL_CSELECT_IN); });
        QObject::connect(watch.write.get(), &QSocketNotifier::activated, &m_context,
                         [this, socket] { Act(socket, CURL_CSELECT_OUT); });
    }
    watch.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

int CurlHttpProbe::OnTimer(CURLM *, long timeoutMs, void *self)
{
    QTimer &timer = static_cast<CurlHttpProbe *>(self)->m_timer;
    if (timeoutMs < 0) {
        timer.stop();
    } else {
        timer.start(static_cast<int>(timeoutMs));
    }
    return 0;
}

size_t CurlHttpProbe::OnBody(char *, size_t, size_t, void *self)
{
    // The status is known once the body begins; stopping here leaves the body unread.
    static_cast<CurlHttpProbe *>(self)->m_bodyBegan = true;
    return 0;
}

void CurlHttpProbe::Act(curl_socket_t socket, int events)
{
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    int left = 0;
    while (const CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy) {
            const CURLcode code = message->data.result;
            curl_multi_remove_handle(m_multi, m_easy);
            m_running = false;
            Finished(code);
            return;
        }
    }
}

void CurlHttpProbe::Finished(CURLcode code)
{
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && m_bodyBegan)) {
        Answer(Failure(code, m_error.data()));
        return;
    }
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    if (!m_get && RefusesHead(status)) {
        Start(true);
        return;
    }
    Answer({HttpAnswer::Kind::Final, static_cast<int>(status), {}});
}

void CurlHttpProbe::Answer(const HttpAnswer &answer)
{
    QTimer::singleShot(0, &m_context, [this, answer] {
        if (auto answered = std::exchange(m_answered, nullptr)) {
            // The asker may destroy the probe here: nothing of it is touched afterwards.
            answered(answer);
        }
    });
}

} // namespace varnatel
