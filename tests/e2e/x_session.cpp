#include "x_session.h"

#include "child_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace varnatel::e2e {

namespace {

constexpr int kServerStartMs = 15000;
constexpr int kToolMs = 10000;

/// The variables through which a surrounding desktop would steer the program or the tools.
const QStringList kDesktopVariables{
    QStringLiteral("WAYLAND_DISPLAY"),
    QStringLiteral("XAUTHORITY"),
    QStringLiteral("XDG_CURRENT_DESKTOP"),
    QStringLiteral("XDG_SESSION_DESKTOP"),
    QStringLiteral("XDG_SESSION_TYPE"),
    QStringLiteral("DESKTOP_SESSION"),
    QStringLiteral("KDE_FULL_SESSION"),
    QStringLiteral("GNOME_DESKTOP_SESSION_ID"),
    QStringLiteral("SESSION_MANAGER"),
    QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
    QStringLiteral("BROWSER"),
    QStringLiteral("DEFAULT_BROWSER"),
    QStringLiteral("QT_QPA_PLATFORMTHEME"),
    QStringLiteral("QT_SCALE_FACTOR"),
    QStringLiteral("QT_SCREEN_SCALE_FACTORS"),
    QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"),
};

std::optional<int> NumberAfter(const QString &text, const QString &label)
{
    const QRegularExpression pattern(QRegularExpression::escape(label) +
                                     QStringLiteral(R"(\s*(-?\d+))"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toInt();
}

QString Coordinate(int value)
{
    return QString::number(value);
}

/// xdotool arguments that move the pointer to the position and wait until it is there. The
/// pointer first steps one pixel aside: "mousemove --sync" to where the pointer already is
/// would wait for a movement that never comes.
QStringList MoveArguments(QPoint position)
{
    const int aside = position.x() > 0 ? position.x() - 1 : position.x() + 1;
    return {QStringLiteral("mousemove"), Coordinate(aside),        Coordinate(position.y()),
            QStringLiteral("mousemove"), QStringLiteral("--sync"), Coordinate(position.x()),
            Coordinate(position.y())};
}

} // namespace

XSession::XSession() = default;

XSession::~XSession()
{
    Stop();
}

QStringList XSession::MissingTools()
{
    QStringList missing;
    for (const char *tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            missing.append(QString::fromLatin1(tool));
        }
    }
    return missing;
}

QString XSession::Start()
{
    if (!m_folder.isValid()) {
        return QStringLiteral("no temporary folder for the window manager");
    }
    if (QString error = StartServer(); !error.isEmpty()) {
        return error;
    }
    if (QString error = StartWindowManager(); !error.isEmpty()) {
        Stop();
        return error;
    }
    return {};
}

QString XSession::StartServer()
{
    // Xvfb picks a free display number itself and writes it to the descriptor it is given,
    // once it accepts connections: no guessing, no race with other X servers.
    DieWithTestProgram(m_server);
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"),
                    QStringLiteral("%1x%2x24").arg(kScreenSize.width()).arg(kScreenSize.height()),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    const QDeadlineTimer deadline(kServerStartMs);
    QByteArray output;
    while (!output.contains('\n')) {
        if (m_server.state() == QProcess::NotRunning || deadline.hasExpired()) {
            return QStringLiteral("Xvfb did not start: %1")
                .arg(QString::fromLocal8Bit(m_server.readAllStandardError()));
        }
        m_server.waitForReadyRead(100);
        output += m_server.readAllStandardOutput();
    }
    bool ok = false;
    const int number = output.trimmed().toInt(&ok);
    if (!ok) {
        return QStringLiteral("Xvfb named no display: %1").arg(QString::fromLatin1(output));
    }
    m_display = u':' + QString::number(number);
    return {};
}

QString XSession::StartWindowManager()
{
    // An empty configuration folder of its own: openbox runs with its built-in defaults,
    // whatever the user of the machine has configured.
    const QString configFolder = m_folder.filePath(QStringLiteral("openbox-config"));
    QDir().mkpath(configFolder);
    QProcessEnvironment environment = Environment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
    DieWithTestProgram(m_windowManager);
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.setProcessChannelMode(QProcess::MergedChannels);
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});

    // openbox announces itself on the root window once it manages the screen.
    const QDeadlineTimer deadline(kServerStartMs);
    while (!WindowManagerServes()) {
        if (m_windowManager.state() == QProcess::NotRunning || deadline.hasExpired()) {
            return QStringLiteral("openbox did not start: %1")
                .arg(QString::fromLocal8Bit(m_windowManager.readAll()));
        }
        QThread::msleep(50);
    }
    return {};
}

bool XSession::WindowManagerServes() const
{
    return QString::fromLatin1(
               Tool(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}))
        .contains(QStringLiteral("window id #"));
}

void XSession::Stop()
{
    StopProcess(m_windowManager);
    StopProcess(m_server);
}

QProcessEnvironment XSession::Environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : kDesktopVariables) {
        environment.remove(variable);
    }
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    return environment;
}

QByteArray XSession::Tool(const QString &program, const QStringList &arguments, bool *ok) const
{
    QProcess tool;
    DieWithTestProgram(tool);
    tool.setProcessEnvironment(Environment());
    tool.start(program, arguments);
    const bool ended = tool.waitForFinished(kToolMs);
    if (!ended) {
        tool.kill();
        tool.waitForFinished();
    }
    if (ok) {
        *ok = ended && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }
    return tool.readAllStandardOutput();
}

QList<WindowId> XSession::Search(const QStringList &criteria) const
{
    QList<WindowId> windows;
    const QByteArray output =
        Tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + criteria);
    for (const QByteArray &line : output.split('\n')) {
        bool ok = false;
        const WindowId window = line.trimmed().toUInt(&ok);
        if (ok) {
            windows.append(window);
        }
    }
    return windows;
}

QList<WindowId> XSession::VisibleWindowsOf(qint64 pid) const
{
    return Search({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
}

std::optional<WindowInfo> XSession::Info(WindowId window) const
{
    bool ok = false;
    const QString text = QString::fromLatin1(
        Tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}, &ok));
    const std::optional<int> x = NumberAfter(text, QStringLiteral("Absolute upper-left X:"));
    const std::optional<int> y = NumberAfter(text, QStringLiteral("Absolute upper-left Y:"));
    const std::optional<int> width = NumberAfter(text, QStringLiteral("Width:"));
    const std::optional<int> height = NumberAfter(text, QStringLiteral("Height:"));
    if (!ok || !x || !y || !width || !height) {
        return std::nullopt;
    }
    WindowInfo info;
    info.client = QRect(*x, *y, *width, *height);
    info.viewable = text.contains(QStringLiteral("Map State: IsViewable"));
    info.overrideRedirect = text.contains(QStringLiteral("Override Redirect State: yes"));
    return info;
}

std::optional<QString> XSession::Property(WindowId window, const QString &name) const
{
    const QString text = QString::fromUtf8(
        Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), name}));
    // "NAME(TYPE) = value", or "NAME(TYPE):" followed by indented lines for structured ones.
    const QRegularExpression pattern(u'^' + QRegularExpression::escape(name) +
                                         QStringLiteral(R"(\([^)]*\)(?: = |:)(.*)$)"),
                                     QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).trimmed();
}

QStringList XSession::Atoms(WindowId window, const QString &name) const
{
    const std::optional<QString> value = Property(window, name);
    if (!value || value->isEmpty()) {
        return {};
    }
    QStringList atoms = value->split(u',');
    for (QString &atom : atoms) {
        atom = atom.trimmed();
    }
    return atoms;
}

QString XSession::Title(WindowId window) const
{
    std::optional<QString> title = Property(window, QStringLiteral("_NET_WM_NAME"));
    if (!title || title->isEmpty()) {
        title = Property(window, QStringLiteral("WM_NAME"));
    }
    if (!title) {
        return {};
    }
    QString text = *title;
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) {
        text = text.mid(1, text.size() - 2);
    }
    return text;
}

QMargins XSession::FrameExtents(WindowId window) const
{
    const std::optional<QString> value = Property(window, QStringLiteral("_NET_FRAME_EXTENTS"));
    if (!value) {
        return {};
    }
    const QStringList parts = value->split(u',');
    if (parts.size() != 4) {
        return {};
    }
    // The property's order is left, right, top, bottom.
    return QMargins(parts[0].trimmed().toInt(), parts[2].trimmed().toInt(),
                    parts[1].trimmed().toInt(), parts[3].trimmed().toInt());
}

QList<WindowId> XSession::ClientList() const
{
    QList<WindowId> windows;
    const QString text = QString::fromLatin1(Tool(
        QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")}));
    const QRegularExpression id(QStringLiteral(R"(0x[0-9a-fA-F]+)"));
    for (const QRegularExpressionMatch &match : id.globalMatch(text)) {
        windows.append(match.captured(0).toUInt(nullptr, 16));
    }
    return windows;
}

bool XSession::MovePointer(QPoint screenPosition) const
{
    bool ok = false;
    Tool(QStringLiteral("xdotool"), MoveArguments(screenPosition), &ok);
    return ok;
}

bool XSession::ClickAt(QPoint screenPosition, int button) const
{
    bool ok = false;
    Tool(QStringLiteral("xdotool"),
         MoveArguments(screenPosition) << QStringLiteral("click") << QString::number(button), &ok);
    return ok;
}

bool XSession::Click(WindowId window, QPoint clientPosition, int button) const
{
    const std::optional<WindowInfo> info = Info(window);
    return info && ClickAt(info->client.topLeft() + clientPosition, button);
}

bool XSession::Drag(QPoint from, QPoint to) const
{
    QStringList arguments = MoveArguments(from)
                            << QStringLiteral("mousedown") << QStringLiteral("1");
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
        const QPoint at = from + (to - from) * step / kSteps;
        arguments << QStringLiteral("mousemove") << QStringLiteral("--sync") << Coordinate(at.x())
                  << Coordinate(at.y()) << QStringLiteral("sleep") << QStringLiteral("0.05");
    }
    arguments << QStringLiteral("mouseup") << QStringLiteral("1");
    bool ok = false;
    Tool(QStringLiteral("xdotool"), arguments, &ok);
    return ok;
}

bool XSession::Key(const QStringList &keys) const
{
    bool ok = false;
    Tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys, &ok);
    return ok;
}

bool XSession::Type(const QString &text) const
{
    bool ok = false;
    Tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--"), text}, &ok);
    return ok;
}

bool XSession::Activate(WindowId window) const
{
    bool ok = false;
    Tool(QStringLiteral("xdotool"),
         {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)},
         &ok);
    return ok;
}

bool XSession::Screenshot(const QString &path) const
{
    bool ok = false;
    Tool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, &ok);
    return ok;
}

QImage XSession::Capture(WindowId window) const
{
    bool ok = false;
    // Uncompressed, so that neither side spends time on compression.
    const QByteArray picture =
        Tool(QStringLiteral("import"),
             {QStringLiteral("-window"), QString::number(window), QStringLiteral("ppm:-")}, &ok);
    return ok ? QImage::fromData(picture, "PPM") : QImage();
}

} // namespace varnatel::e2e
