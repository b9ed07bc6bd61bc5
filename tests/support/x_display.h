#pragma once

#include <QDeadlineTimer>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <optional>

struct xcb_connection_t;

namespace varnatel::xtest {

/// An X window id, as the X server and the X command-line tools give and take it.
using WindowId = std::uint32_t;

/// A top-level window that the window manager manages, as the X server describes it.
struct ClientWindow
{
    WindowId id = 0;
    /// The process that owns it (_NET_WM_PID), or 0 when it does not say.
    qint64 pid = 0;
    /// Its title (_NET_WM_NAME).
    QString title;
    /// Whether it is mapped and all its parents are.
    bool viewable = false;
};

/// A private X display with a window manager, for the tests that run the built program: Xvfb
/// on a free display number with openbox managing it, and one connection of the test's own
/// through which it lists the managed windows and asks the window manager to close one, as a
/// click on a window's close button does. Listing is a few round trips on that connection,
/// cheap enough to poll many programs.
///
/// Start returns once openbox manages windows, not merely once it runs. Both servers are
/// stopped by their process ids when the display stops or is destroyed, and die with the test
/// program should it be killed.
///
/// Example:
///     XDisplay x;
///     if (const QString error = x.Start(); !error.isEmpty())
///         QFAIL(qPrintable(error));
///     program.setProcessEnvironment(x.Environment());
///     ...
///     for (const ClientWindow &window : x.ClientWindows())
///         if (window.pid == program.processId())
///             x.RequestClose(window.id);
class XDisplay
{
public:
    /// The size of the screen that Start creates.
    static constexpr QSize kScreenSize{1280, 1024};

    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    /// The names of the programs needed for a display (Xvfb, openbox), and of the further
    /// programs a test names, that are not installed.
    /// Example: MissingPrograms({"xdotool"}) gives {"xdotool"} where only it is missing.
    static QStringList MissingPrograms(const QStringList &further = {});

    /// Starts Xvfb and openbox, connects to the display and waits until openbox manages
    /// windows. Returns an empty text on success, otherwise what went wrong.
    QString Start();
    /// Disconnects and stops openbox, then Xvfb, each by its process id. Safe to call more
    /// than once.
    void Stop();

    /// The display name, for instance ":3".
    QString Name() const { return m_name; }
    /// The environment for a program on this display: the test's own environment with DISPLAY
    /// set, Qt told to use X11 (xcb), and the variables through which a surrounding desktop
    /// would steer the program or the X tools removed.
    QProcessEnvironment Environment() const;

    /// The windows that the window manager manages now (_NET_CLIENT_LIST), in its order.
    QList<ClientWindow> ClientWindows() const;
    /// Asks the window manager to close the window (_NET_CLOSE_WINDOW); the window manager
    /// then asks the program to close it, as the title bar's close button does.
    bool RequestClose(WindowId window) const;
    /// The top-level windows of the process (by _NET_WM_PID) whose type is a tooltip
    /// (_NET_WM_WINDOW_TYPE_TOOLTIP), mapped or not: a Qt tooltip-like window keeps its X
    /// window once it has been shown, so this tells whether one was shown at all.
    QList<WindowId> TooltipWindows(qint64 pid) const;

    /// The window's client area as it is on the screen now, read straight from the X server
    /// (a few milliseconds, so checks can poll it); a null image when the window is gone or
    /// not wholly on the screen.
    /// Example: const QImage picture = x.Capture(window);
    QImage Capture(WindowId window) const;

private:
    QString StartServer();
    bool Connect();
    QString StartWindowManager();
    bool WindowManagerServes() const;
    bool WindowManagerManages();
    bool WaitUntil(const std::function<bool()> &condition, const QDeadlineTimer &deadline) const;
    QList<WindowId> ClientList() const;
    std::uint32_t Atom(const char *name) const;

    QTemporaryDir m_folder;
    QProcess m_server;
    QProcess m_windowManager;
    QString m_name;
    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
};

} // namespace varnatel::xtest
