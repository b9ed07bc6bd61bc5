#pragma once

#include "http_probe.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <array>
#include <curl/curl.h>
#include <map>
#include <memory>

class QSocketNotifier;

namespace varnatel {

/// HttpProbe on libcurl's multi interface, driven by the event loop of the thread it lives
/// on: curl's sockets are watched with QSocketNotifier and its timeouts with a QTimer, so
/// nothing blocks and no thread of ours runs. One easy handle is used for every question, so
/// curl's connection cache keeps the connections of one probe for the next question.
///
/// Example:
///     auto probe = CurlHttpProbe::Create("Varnatel/1.0");
///     if (probe) probe->Ask("https://x.org/img013.jpg", std::chrono::seconds(2), answered);
class CurlHttpProbe final : public HttpProbe
{
public:
    /// A probe, or null when curl cannot make its handles.
    static std::unique_ptr<CurlHttpProbe> Create(const QByteArray &product);

    ~CurlHttpProbe() override;

    void Ask(const QByteArray &address, std::chrono::milliseconds bound,
             std::function<void(const HttpAnswer &answer)> answered) override;

private:
    /// The notifiers of one socket. Kept, disabled, once curl no longer watches it: a notifier
    /// may not go while it emits, and curl stops watching from inside the notifier's signal.
    struct Watch
    {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    CurlHttpProbe(CURLM *multi, CURL *easy, const QByteArray &product);

    static int OnSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *);
    static int OnTimer(CURLM *multi, long timeoutMs, void *self);
    static size_t OnBody(char *data, size_t size, size_t count, void *self);

    void WatchSocket(curl_socket_t socket, int what);
    /// Lets curl act on the socket's events (or on its timeout), then takes the transfer's end.
    void Act(curl_socket_t socket, int events);
    /// Starts the transfer: HEAD, or the GET that stands in for a refused HEAD.
    void Start(bool get);
    void Finished(CURLcode code);
    /// Hands the answer to the asker from the event loop.
    void Answer(const HttpAnswer &answer);

    CURLM *m_multi;
    CURL *m_easy;
    QByteArray m_userAgent;
    std::map<curl_socket_t, Watch> m_watches;
    QTimer m_timer;
    /// The receiver of the probe's events (sockets, timer, posted answers): they go with it.
    QObject m_context;
    QByteArray m_address;
    QDeadlineTimer m_deadline;
    std::function<void(const HttpAnswer &)> m_answered;
    bool m_running = false;
    bool m_get = false;
    bool m_bodyBegan = false;
    std::array<char, CURL_ERROR_SIZE> m_error{};
};

} // namespace varnatel
