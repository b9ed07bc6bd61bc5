#pragma once

#include "x_display.h"

#include <QString>
#include <atomic>
#include <memory>
#include <thread>

namespace varnatel::xtest {

/// Measures how long a program's event loop stalls, from outside and without a hook in the
/// program: pings one of its windows with _NET_WM_PING every kIntervalMs (as a window manager
/// does to find a hung program) on a connection and a thread of its own, and keeps the longest
/// wait for a pong. Qt answers a ping from its event loop, so the longest wait is the longest
/// time the loop took no event, give or take one interval. The program must be on the display
/// and the window must take part in _NET_WM_PING, as Qt's windows do.
///
/// Example:
///     EventLoopPing ping(x.Name(), mainWindow);
///     home.RunToEnd({"--next"}, 15000);
///     QVERIFY(ping.LongestWaitMs() < 100);
class EventLoopPing
{
public:
    /// How often the window is pinged.
    static constexpr int kIntervalMs = 10;

    /// Starts pinging the window on the display.
    EventLoopPing(const QString &display, WindowId window);
    /// Stops pinging.
    ~EventLoopPing();
    EventLoopPing(const EventLoopPing &) = delete;
    EventLoopPing &operator=(const EventLoopPing &) = delete;

    /// Whether the display could be reached and the window has answered a ping.
    bool IsAnswered() const { return m_answered.load(); }
    /// The longest time a ping has waited for its pong so far, the ping still waiting now
    /// included, in milliseconds.
    qint64 LongestWaitMs() const;

private:
    void Run(WindowId window);

    struct Connection;
    std::unique_ptr<Connection> m_x;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_answered{false};
    std::atomic<qint64> m_longestMs{0};
    /// When the oldest ping that has not been answered was sent (monotonic ms), or -1.
    std::atomic<qint64> m_waitingSinceMs{-1};
    std::thread m_thread;
};

} // namespace varnatel::xtest
