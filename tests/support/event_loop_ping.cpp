/*
 * Pings one window over a private X connection and times the pongs that come back through the root
 * window. The constructor connects, looks up the atoms, selects the root's events and only then
 * starts the thread that executes Run. Run alone writes the timing fields; they are atomic because
 * LongestWaitMs and IsAnswered may read them from another thread meanwhile. When the connection
 * fails no thread starts, so no answer and a wait of 0 are reported.
 */
#include "event_loop_ping.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

namespace varnatel::xtest {

namespace {

qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

xcb_atom_t AtomOf(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

struct EventLoopPing::Connection
{
    xcb_connection_t *x = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t protocols = 0;
    xcb_atom_t ping = 0;

    ~Connection()
    {
        // xcb_connect returns an object even when it fails, and that too must be disconnected.
        if (x) {
            xcb_disconnect(x);
        }
    }
};

EventLoopPing::EventLoopPing(const QString &display, WindowId window)
    : m_x(std::make_unique<Connection>())
{
    m_x->x = xcb_connect(display.toLatin1().constData(), nullptr);
    const xcb_screen_t *screen = xcb_connection_has_error(m_x->x)
                                     ? nullptr
                                     : xcb_setup_roots_iterator(xcb_get_setup(m_x->x)).data;
    if (!screen) {
        return;
    }
    m_x->root = screen->root;
    m_x->protocols = AtomOf(m_x->x, "WM_PROTOCOLS");
    m_x->ping = AtomOf(m_x->x, "_NET_WM_PING");
    // The pong comes to the root window, to those who listen for its structure's events.
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_x->x, m_x->root, XCB_CW_EVENT_MASK, &events);
    xcb_flush(m_x->x);
    // Started last, since Run reads the fields of m_x without a lock, and a pong arriving before
    // the root's events are selected would be lost.
    m_thread = std::thread([this, window] { Run(window); });
}

EventLoopPing::~EventLoopPing()
{
    m_stop = true;
    // Run looks at m_stop once a round, and poll holds a round for at most kIntervalMs. The join
    // must come before m_x goes, because Run still uses the connection.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

qint64 EventLoopPing::LongestWaitMs() const
{
    // Loaded once, so that the test and the subtraction see the same value even if Run sets -1 in
    // between.
    const qint64 since = m_waitingSinceMs.load();
    return std::max(m_longestMs.load(), since < 0 ? 0 : NowMs() - since);
}

void EventLoopPing::Run(WindowId window)
{
    std::uint32_t serial = 0;
    std::uint32_t answered = 0;
    // The moment each ping of the last few was sent, by its serial.
    constexpr std::uint32_t kKept = 4096;
    std::vector<qint64> sent(kKept, 0);
    qint64 nextPingMs = 0;
    while (!m_stop) {
        const qint64 now = NowMs();
        if (now >= nextPingMs) {
            // Serials start at 1, so 0 in answered means that none has been answered yet.
            ++serial;
            sent[serial % kKept] = now;
            // Set only when no ping is waiting, so it keeps the time of the oldest one.
            if (m_waitingSinceMs.load() < 0) {
                m_waitingSinceMs = now;
            }
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = m_x->protocols;
            message.data.data32[0] = m_x->ping;
            message.data.data32[1] = XCB_CURRENT_TIME;
            message.data.data32[2] = window;
            // Unused by the protocol, and sent back with the rest.
            message.data.data32[3] = serial;
            xcb_send_event(m_x->x, 0, window, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char *>(&message));
            xcb_flush(m_x->x);
            nextPingMs = now + kIntervalMs;
        }
        pollfd readable{xcb_get_file_descriptor(m_x->x), POLLIN, 0};
        ::poll(&readable, 1, kIntervalMs);
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_x->x)) {
            // The top bit marks events made by a client's SendEvent, as pongs are, so it is masked
            // off.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *pong = reinterpret_cast<xcb_client_message_event_t *>(event);
                const std::uint32_t got = pong->data.data32[3];
                // The serial must lie in the range still open, which drops a pong that comes
                // twice.
                if (pong->type == m_x->protocols && pong->data.data32[0] == m_x->ping &&
                    got > answered && got <= serial) {
                    // Every ping up to this one has been answered: each waited until now.
                    const qint64 arrived = NowMs();
                    // The oldest open ping has waited longest, so only it is measured. With pings
                    // 5, 6 and 7 sent at 100, 110 and 120, a pong for 5 at 150 gives 50, and the
                    // wait then counts from 110.
                    m_longestMs = std::max(m_longestMs.load(),
                                           arrived - sent[(answered + 1) % kKept]);
                    answered = got;
                    m_answered = true;
                    m_waitingSinceMs = answered == serial ? -1 : sent[(answered + 1) % kKept];
                }
            }
            std::free(event);
        }
    }
}

} // namespace varnatel::xtest
