#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>

namespace varnatel::e2e {

/// A private Wayland desktop for the end-to-end tests: GNOME's compositor mutter, nested in a
/// private Xvfb, with its own Xwayland and its own D-Bus session bus. mutter draws its screen
/// into a window at the top left corner of the Xvfb screen and takes the Xvfb pointer and
/// keyboard as real input, so xdotool on the outer display clicks and types into Wayland
/// windows, and a screenshot of the outer display shows what a user would see.
///
/// Programs are started with ProgramEnvironment: as in a GNOME Wayland session, with or
/// without Xwayland's DISPLAY. The X tools reach the Xwayland display through XwaylandTool.
///
/// Example:
///     WaylandSession session;
///     if (const QString error = session.Start(); !error.isEmpty())
///         QFAIL(qPrintable(error));
///     ProgramHome home(session.ProgramEnvironment(WaylandSession::WithoutXwayland));
///     ...
///     session.Click({300, 200}, 1);
class WaylandSession
{
public:
    /// The size of mutter's screen, and so of the Xwayland root window.
    static constexpr QSize kScreenSize{1024, 768};

    /// Whether a program of the session sees Xwayland (DISPLAY set) or Wayland only.
    enum XwaylandAccess
    {
        WithXwayland,
        WithoutXwayland,
    };

    WaylandSession() = default;
    ~WaylandSession();
    WaylandSession(const WaylandSession &) = delete;
    WaylandSession &operator=(const WaylandSession &) = delete;

    /// What is missing for a session and its checks: the programs (Xvfb, mutter, Xwayland,
    /// dbus-daemon and the X tools) and Qt's Wayland platform plugin (Debian's qt6-wayland).
    /// Example: MissingTools() gives {"mutter"} where only mutter is not installed.
    static QStringList MissingTools();

    /// Starts Xvfb, a session bus and mutter, and returns once mutter runs its session with
    /// Xwayland up. Returns an empty text on success, otherwise what went wrong.
    QString Start();
    /// Stops mutter, the bus and Xvfb, each by its process id. Safe to call more than once.
    void Stop();

    /// The environment of a program in this session: the test's own without the variables of
    /// a surrounding desktop or a platform choice, with XDG_SESSION_TYPE=wayland, the Wayland
    /// socket (by its full path, so that the program may have a runtime folder of its own),
    /// the session bus and, WithXwayland, Xwayland's DISPLAY and XAUTHORITY.
    QProcessEnvironment ProgramEnvironment(XwaylandAccess access) const;

    /// Runs an X tool against the Xwayland display to its end and returns its standard
    /// output; ok tells whether it ended normally with status 0.
    QByteArray XwaylandTool(const QString &program, const QStringList &arguments,
                            bool *ok = nullptr) const;
    /// The viewable X windows of the process on the Xwayland display; none for a program
    /// that runs natively on Wayland.
    QList<std::uint32_t> XwaylandWindowsOf(qint64 pid) const;

    /// Clicks the button (1 left, 3 right) at a position of mutter's screen.
    bool Click(QPoint screenPosition, int button) const;
    /// Presses the left button at one position of mutter's screen and releases it at another,
    /// moving in steps as a hand does.
    bool Drag(QPoint from, QPoint to) const;
    /// mutter's screen as a user sees it now; a null image when it cannot be taken.
    QImage Screen() const;

private:
    QString StartServer();
    QString StartBus();
    QString StartCompositor();
    bool OuterTool(const QString &program, const QStringList &arguments,
                   QByteArray *output = nullptr) const;

    QTemporaryDir m_folder;
    QProcess m_server;
    QProcess m_bus;
    QProcess m_compositor;
    QString m_outerDisplay;
    QString m_busAddress;
    QString m_waylandSocket;
    QString m_xwaylandDisplay;
    QString m_xwaylandAuthority;
};

} // namespace varnatel::e2e
