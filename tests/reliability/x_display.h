#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace varnatel::reliability {

/// An X window id.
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

/// A private X display for many programs at once: Xvfb on a free display number with openbox
/// managing it, and one connection of the test's own through which it lists the managed
/// windows and asks the window manager to close one, as a click on a window's close button
/// does. Listing is a few round trips on that connection, cheap enough to poll many programs.
///
/// Both servers are stopped by their process ids when the display stops or is destroyed, and
/// die with the test program should it be killed.
///
/// Example:
///     XDisplay x;
///     if (const QString error = x.Start(); !error.isEmpty())
///         QFAIL(qPrintable(error));
///     if (const auto window = x.MainWindowOf(program.processId()))
///         x.RequestClose(*window);
class XDisplay
{
public:
    /// The title of the program's main window.
    static const QString kMainWindowTitle;

    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    /// The names of the programs needed for a display (Xvfb, openbox) that are not installed.
    static QStringList MissingPrograms();

    /// Starts Xvfb and openbox and connects to the display. Returns an empty text on success,
    /// otherwise what went wrong.
    QString Start();
    /// Disconnects and stops openbox, then Xvfb. Safe to call more than once.
    void Stop();

    /// The display name, for instance ":3".
    QString Name() const { return m_name; }
    /// The test's own environment with DISPLAY set to this display and the variables through
    /// which a surrounding desktop would steer Qt removed.
    QProcessEnvironment Environment() const;

    /// The windows that the window manager manages now (_NET_CLIENT_LIST).
    QList<ClientWindow> ClientWindows() const;
    /// The viewable main window of the process, if it has one.
    std::optional<WindowId> MainWindowOf(qint64 pid) const;
    /// Asks the window manager to close the window (_NET_CLOSE_WINDOW); the window manager
    /// then asks the program to close it, as the title bar's close button does.
    bool RequestClose(WindowId window) const;

private:
    QString StartServer();
    QString StartWindowManager();
    bool WindowManagerServes() const;
    std::uint32_t Atom(const char *name) const;

    QTemporaryDir m_folder;
    QProcess m_server;
    QProcess m_windowManager;
    QString m_name;
    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
};

} // namespace varnatel::reliability
