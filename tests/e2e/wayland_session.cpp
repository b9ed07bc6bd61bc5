/*
 * Brings up a nested desktop as a chain of three processes in which each start yields what a later
 * one needs: Xvfb a display name, dbus-daemon a bus address, and mutter, given both, the variables
 * of its own session. Those values stay in the members, from which the const methods build the
 * environments of programs and tools, so they are of use only after Start has succeeded. Two X
 * displays must be kept apart: pointer input and screenshots go to the outer one of Xvfb, window
 * queries to the inner one of Xwayland.
 */
#include "wayland_session.h"

#include "child_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QThread>

namespace varnatel::e2e {

using xtest::DesktopFreeEnvironment;
using xtest::DieWithTestProgram;
using xtest::FirstLine;
using xtest::RunTool;
using xtest::StartXvfb;
using xtest::StopProcess;
using xtest::XdotoolMoveArguments;

namespace {

// Given to each start step separately, so a whole Start may take longer than this.
constexpr int kStartMs = 30000;
constexpr int kToolMs = 10000;
constexpr int kPollMs = 50;

const QString kSocketName = QStringLiteral("varnatel-test");
const QString kSessionFile = QStringLiteral("session.env");

} // namespace

WaylandSession::~WaylandSession()
{
    // Stops the processes before the members are destroyed; m_folder, declared first, goes last
    // and removes the folder mutter worked in.
    Stop();
}

QStringList WaylandSession::MissingTools()
{
    QStringList missing;
    for (const char *program :
         {"Xvfb", "mutter", "Xwayland", "dbus-daemon", "xdotool", "xwininfo", "xprop", "import"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            missing.append(QString::fromLatin1(program));
        }
    }
    // The plugin is a library Qt loads, not a program on PATH, so it is sought by file name in the
    // plugin folder of the Qt this test runs with. The wildcard accepts variants such as
    // libqwayland-generic.so and libqwayland-egl.so.
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms"));
    if (platforms.entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files).isEmpty()) {
        missing.append(QStringLiteral("Qt's Wayland platform plugin (qt6-wayland)"));
    }
    return missing;
}

QString WaylandSession::Start()
{
    if (!m_folder.isValid()) {
        return QStringLiteral("no temporary folder for the session");
    }
    // The order matters: mutter's environment needs the display and the bus address of the first
    // two steps. A step reports failure by a non-empty text, upon which Stop also ends what
    // earlier steps had started.
    for (QString (WaylandSession::*step)() :
         {&WaylandSession::StartServer, &WaylandSession::StartBus,
          &WaylandSession::StartCompositor}) {
        if (const QString error = (this->*step)(); !error.isEmpty()) {
            Stop();
            return error;
        }
    }
    return {};
}

QString WaylandSession::StartServer()
{
    QString error;
    // Larger than kScreenSize, so that mutter's whole 1024x768 window fits on the outer screen.
    m_outerDisplay = StartXvfb(m_server, {1280, 1024}, kStartMs, error);
    return error;
}

QString WaylandSession::StartBus()
{
    // A bus of the session's own: without it Qt and mutter would start one that outlives
    // the test.
    DieWithTestProgram(m_bus);
    m_bus.setProcessEnvironment(DesktopFreeEnvironment());
    // With --nofork the daemon stays the very process m_bus holds, which Stop can then end;
    // --print-address=1 writes the address to standard output, where FirstLine reads it.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"),
                 QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    m_busAddress = QString::fromLatin1(FirstLine(m_bus, QDeadlineTimer(kStartMs)));
    if (m_busAddress.isEmpty()) {
        return QStringLiteral("dbus-daemon did not start: %1")
            .arg(QString::fromLocal8Bit(m_bus.readAllStandardError()));
    }
    return {};
}

QString WaylandSession::StartCompositor()
{
    const QDir root(m_folder.path());
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    // A runtime folder must be accessible to its owner alone, and mkpath by itself leaves the
    // permissions to the umask.
    if (!root.mkpath(QStringLiteral("runtime")) ||
        !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner)) {
        return QStringLiteral("no runtime folder for mutter");
    }
    QProcessEnvironment environment = DesktopFreeEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_outerDisplay);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    // Gives the nested monitor the size "1024x768"; Screen cuts its picture to the same constant,
    // so the two must agree.
    environment.insert(QStringLiteral("MUTTER_DEBUG_DUMMY_MODE_SPECS"),
                       QStringLiteral("%1x%2").arg(kScreenSize.width()).arg(kScreenSize.height()));

    // mutter runs its session command once Xwayland is up, with the session's variables set,
    // and ends when that command ends: the command writes the variables down and then lives
    // as long as mutter does.
    const QString sessionFile = root.filePath(kSessionFile);
    // Writing to a .part file and renaming it means the wait below never finds a half-written
    // file. $PPID is the process that started the shell, and kill -0 only asks whether it still
    // exists, so the loop ends within about a second of mutter's end.
    const QString command =
        QStringLiteral("env | grep -E '^(DISPLAY|XAUTHORITY|WAYLAND_DISPLAY)=' > '%1.part' && "
                       "mv '%1.part' '%1' && while kill -0 $PPID 2>/dev/null; do sleep 1; done")
            .arg(sessionFile);
    DieWithTestProgram(m_compositor);
    m_compositor.setProcessEnvironment(environment);
    // Merged, so that the failure text below also holds what mutter wrote to standard error.
    m_compositor.setProcessChannelMode(QProcess::MergedChannels);
    m_compositor.start(QStringLiteral("mutter"),
                       {QStringLiteral("--nested"), QStringLiteral("--wayland"),
                        QStringLiteral("--wayland-display=") + kSocketName, QStringLiteral("--"),
                        QStringLiteral("sh"), QStringLiteral("-c"), command});

    const QDeadlineTimer deadline(kStartMs);
    while (!QFileInfo::exists(sessionFile)) {
        if (m_compositor.state() == QProcess::NotRunning || deadline.hasExpired()) {
            return QStringLiteral("mutter did not start its session: %1")
                .arg(QString::fromLocal8Bit(m_compositor.readAll()));
        }
        QThread::msleep(kPollMs);
    }
    QFile file(sessionFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("mutter's session variables cannot be read");
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromLocal8Bit(line);
        // Takes all after the first equals sign, so a value may contain further ones:
        // "WAYLAND_DISPLAY=varnatel-test" gives "varnatel-test".
        const QString value = text.section(u'=', 1);
        if (text.startsWith(QStringLiteral("DISPLAY="))) {
            m_xwaylandDisplay = value;
        } else if (text.startsWith(QStringLiteral("XAUTHORITY="))) {
            m_xwaylandAuthority = value;
        } else if (text.startsWith(QStringLiteral("WAYLAND_DISPLAY="))) {
            // The variable holds a bare name relative to mutter's runtime folder; the full path
            // lets programs with another XDG_RUNTIME_DIR find the socket.
            m_waylandSocket = QDir(runtime).filePath(value);
        }
    }
    // XAUTHORITY is not demanded here: without it m_xwaylandAuthority simply stays empty.
    if (m_xwaylandDisplay.isEmpty() || m_waylandSocket.isEmpty()) {
        return QStringLiteral("mutter's session has no Xwayland or no Wayland socket");
    }
    return {};
}

void WaylandSession::Stop()
{
    // Reverse order of the start, as mutter is a client of both the bus and Xvfb.
    StopProcess(m_compositor);
    StopProcess(m_bus);
    StopProcess(m_server);
}

QProcessEnvironment WaylandSession::ProgramEnvironment(XwaylandAccess access) const
{
    QProcessEnvironment environment = DesktopFreeEnvironment();
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandSocket);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    if (access == WithXwayland) {
        environment.insert(QStringLiteral("DISPLAY"), m_xwaylandDisplay);
        environment.insert(QStringLiteral("XAUTHORITY"), m_xwaylandAuthority);
    }
    return environment;
}

QByteArray WaylandSession::XwaylandTool(const QString &program, const QStringList &arguments,
                                        bool *ok) const
{
    QByteArray output;
    // The tools get Xwayland's DISPLAY even when the program under test was started without it;
    // that is how a test can show that a native program has no X window.
    const bool succeeded =
        RunTool(program, arguments, ProgramEnvironment(WithXwayland), kToolMs, &output);
    if (ok) {
        *ok = succeeded;
    }
    return output;
}

QList<std::uint32_t> WaylandSession::XwaylandWindowsOf(qint64 pid) const
{
    QList<std::uint32_t> windows;
    // With --all a window must meet both conditions, visible and of this process; xdotool
    // otherwise accepts either one.
    const QByteArray output =
        XwaylandTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"),
                                                 QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--pid"), QString::number(pid)});
    for (const QByteArray &line : output.split('\n')) {
        bool ok = false;
        const std::uint32_t window = line.trimmed().toUInt(&ok);
        // Skips the empty piece after the last newline; empty output thus gives an empty list.
        if (ok) {
            windows.append(window);
        }
    }
    return windows;
}

bool WaylandSession::OuterTool(const QString &program, const QStringList &arguments,
                               QByteArray *output) const
{
    QProcessEnvironment environment = DesktopFreeEnvironment();
    // The outer display, not Xwayland's: input injected there reaches mutter as if from real
    // devices, and so Wayland windows too.
    environment.insert(QStringLiteral("DISPLAY"), m_outerDisplay);
    return RunTool(program, arguments, environment, kToolMs, output);
}

bool WaylandSession::Click(QPoint screenPosition, int button) const
{
    // Move and click share one xdotool run, which carries them out in this order.
    return OuterTool(QStringLiteral("xdotool"), XdotoolMoveArguments(screenPosition)
                                                    << QStringLiteral("click")
                                                    << QString::number(button));
}

bool WaylandSession::Drag(QPoint from, QPoint to) const
{
    QStringList arguments = XdotoolMoveArguments(from)
                            << QStringLiteral("mousedown") << QStringLiteral("1");
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
        // Multiplying before dividing keeps the steps even, and the division rounds to whole
        // pixels. For an offset of (180, 150) the first step lies at (23, 19) from the start and
        // the eighth at exactly (180, 150), so the button is released at the target. The pauses
        // add up to 0.4 s, far below kToolMs.
        const QPoint at = from + (to - from) * step / kSteps;
        arguments << QStringLiteral("mousemove") << QStringLiteral("--sync")
                  << QString::number(at.x()) << QString::number(at.y()) << QStringLiteral("sleep")
                  << QStringLiteral("0.05");
    }
    arguments << QStringLiteral("mouseup") << QStringLiteral("1");
    return OuterTool(QStringLiteral("xdotool"), arguments);
}

QImage WaylandSession::Screen() const
{
    // Uncompressed, so that neither side spends time on compression; mutter's window sits at
    // the top left corner of the Xvfb screen.
    QByteArray picture;
    if (!OuterTool(QStringLiteral("import"),
                   {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("ppm:-")},
                   &picture)) {
        return {};
    }
    // Cuts off the part of the Xvfb screen outside mutter's window, so a pixel found in the image
    // can be passed to Click unchanged. Data that cannot be decoded also ends as a null image.
    return QImage::fromData(picture, "PPM").copy(QRect(QPoint(0, 0), kScreenSize));
}

} // namespace varnatel::e2e
