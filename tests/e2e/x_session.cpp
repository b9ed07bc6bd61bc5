/*
 * Drives and reads an X display by running command-line tools as child processes and turning their
 * printed text into Qt values. Reading calls parse what search, xwininfo or xprop print, while
 * acting calls build one xdotool command and report whether it ended well. No window state is kept
 * between calls, so positions, titles and ids are read anew each time. Failures come back as
 * values: false, 0, an empty result, or a text in angle brackets for the clipboard.
 */
#include "x_session.h"

#include "child_process.h"
#include "wall_clock_wait.h"

#include <QProcess>
#include <QRegularExpression>

namespace varnatel::e2e {

using xtest::RunTool;
using xtest::XdotoolMoveArguments;

namespace {

// Bounds one tool run and, separately, the wait in CopyText, so a call that runs several tools can
// take a multiple of this.
constexpr int kToolMs = 10000;

// Takes the first match of the label, which is escaped so that it is matched literally. The sign
// is optional because a window may start left of or above the screen: "Absolute upper-left X:  -5"
// gives -5.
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

} // namespace

QString XSession::ClipboardText(const QString &reader) const
{
    QByteArray text;
    // A failed read gives a marker text, so that it can't be mistaken for a clipboard that was
    // read and is empty.
    if (!RunTool(reader, {}, Environment(), kToolMs, &text)) {
        return QStringLiteral("<the clipboard could not be read>");
    }
    return QString::fromUtf8(text);
}

QString XSession::CopyText(WindowId window, QPoint clientPosition, const QString &reader) const
{
    // xdotool prints the id in decimal with a line end, hence the trim and the comparison as text.
    const auto active = [&] {
        return Tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed() ==
               QByteArray::number(window);
    };
    // The order matters: keys go to whichever window has the focus, so sending them before this
    // one is active could copy another program's text. Each step runs only if the one before it
    // succeeded.
    if (!Click(window, clientPosition, 1) || !xtest::WaitUntil(active, kToolMs) ||
        !Key({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")})) {
        return QStringLiteral("<the text could not be copied>");
    }
    return ClipboardText(reader);
}

QStringList XSession::MissingTools()
{
    return MissingPrograms({QStringLiteral("xdotool"), QStringLiteral("xwininfo"),
                            QStringLiteral("xprop"), QStringLiteral("import")});
}

QByteArray XSession::Tool(const QString &program, const QStringList &arguments, bool *ok) const
{
    QByteArray output;
    const bool succeeded = RunTool(program, arguments, Environment(), kToolMs, &output);
    if (ok) {
        *ok = succeeded;
    }
    // The output is returned after a failed run too, so a caller that must tell failure from an
    // empty answer has to pass ok.
    return output;
}

bool XSession::Succeeds(const QString &program, const QStringList &arguments) const
{
    bool ok = false;
    Tool(program, arguments, &ok);
    return ok;
}

QList<WindowId> XSession::Search(const QStringList &criteria) const
{
    QList<WindowId> windows;
    const QByteArray output =
        Tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + criteria);
    for (const QByteArray &line : output.split('\n')) {
        bool ok = false;
        const WindowId window = line.trimmed().toUInt(&ok);
        // Drops pieces that are not a number, such as the empty one after the last line end. A
        // failed search and one without matches both give an empty list.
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

WindowId XSession::MainWindowOf(qint64 pid) const
{
    // Without --all, xdotool accepts a window that meets either the process or the name condition.
    const QList<WindowId> windows = Search(
        {QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
         QString::number(pid), QStringLiteral("--name"), QStringLiteral("^Varnatel Ver:1\\.0$")});
    return windows.isEmpty() ? 0 : windows.first();
}

WindowId XSession::LogoWindowOf(qint64 pid) const
{
    for (const WindowId window : VisibleWindowsOf(pid)) {
        if (Atoms(window, QStringLiteral("_NET_WM_WINDOW_TYPE"))
                .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_SPLASH"))) {
            return window;
        }
    }
    return 0;
}

std::optional<WindowInfo> XSession::Info(WindowId window) const
{
    bool ok = false;
    const QString text = QString::fromLatin1(
        Tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}, &ok));
    const std::optional<int> x = NumberAfter(text, QStringLiteral("Absolute upper-left X:"));
    const std::optional<int> y = NumberAfter(text, QStringLiteral("Absolute upper-left Y:"));
    // The match is case-sensitive, so xwininfo's "Border width:" line is not taken for this one.
    const std::optional<int> width = NumberAfter(text, QStringLiteral("Width:"));
    const std::optional<int> height = NumberAfter(text, QStringLiteral("Height:"));
    // All four numbers and a clean exit are required, so a half-read answer never becomes a
    // WindowInfo.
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
    // For an unset property xprop prints "NAME:  not found.", which has no type in parentheses and
    // so does not match.
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).trimmed();
}

QStringList XSession::Atoms(WindowId window, const QString &name) const
{
    const std::optional<QString> value = Property(window, name);
    // Splitting an empty text would give a list with one empty atom, so that case returns early.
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
    // The size check keeps a lone quote from counting as both ends; a title printed as two quotes
    // becomes empty.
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
    // For example "1, 2, 24, 5" becomes left 1, top 24, right 2 and bottom 5, since QMargins takes
    // left, top, right, bottom.
    const QStringList parts = value->split(u',');
    if (parts.size() != 4) {
        return {};
    }
    // The property's order is left, right, top, bottom.
    return QMargins(parts[0].trimmed().toInt(), parts[2].trimmed().toInt(),
                    parts[1].trimmed().toInt(), parts[3].trimmed().toInt());
}

bool XSession::MovePointer(QPoint screenPosition) const
{
    return Succeeds(QStringLiteral("xdotool"), XdotoolMoveArguments(screenPosition));
}

bool XSession::ClickAt(QPoint screenPosition, int button) const
{
    return Succeeds(QStringLiteral("xdotool"), XdotoolMoveArguments(screenPosition)
                                                   << QStringLiteral("click")
                                                   << QString::number(button));
}

bool XSession::Click(WindowId window, QPoint clientPosition, int button) const
{
    // The position is looked up at each click, so a window that has moved is still hit. With the
    // client area at (100, 50), {190, 42} clicks at (290, 92).
    const std::optional<WindowInfo> info = Info(window);
    return info && ClickAt(info->client.topLeft() + clientPosition, button);
}

bool XSession::Drag(QPoint from, QPoint to) const
{
    QStringList arguments = XdotoolMoveArguments(from)
                            << QStringLiteral("mousedown") << QStringLiteral("1");
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
        // Multiplying before dividing makes the last step land exactly on the target. From (100,
        // 100) to (180, 140), step 1 is (110, 105) and step 8 is (180, 140).
        const QPoint at = from + (to - from) * step / kSteps;
        arguments << QStringLiteral("mousemove") << QStringLiteral("--sync") << Coordinate(at.x())
                  << Coordinate(at.y()) << QStringLiteral("sleep") << QStringLiteral("0.05");
    }
    arguments << QStringLiteral("mouseup") << QStringLiteral("1");
    return Succeeds(QStringLiteral("xdotool"), arguments);
}

bool XSession::Key(const QStringList &keys) const
{
    return Succeeds(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
}

bool XSession::Type(const QString &text) const
{
    // The "--" ends the options, so a text that starts with a hyphen is typed and not parsed.
    return Succeeds(QStringLiteral("xdotool"),
                    {QStringLiteral("type"), QStringLiteral("--"), text});
}

bool XSession::Activate(WindowId window) const
{
    return Succeeds(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"),
                                                QStringLiteral("--sync"), QString::number(window)});
}

WindowId XSession::ShowStandIn(QProcess &process, const QString &title, int timeoutMs) const
{
    xtest::DieWithTestProgram(process);
    // The environment must be set before the start, as it has no effect on a program already
    // running.
    process.setProcessEnvironment(Environment());
    process.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), title, title});
    if (!process.waitForStarted(timeoutMs)) {
        return 0;
    }
    // The title becomes part of a regular expression, anchored so that longer titles containing it
    // don't match.
    const QStringList search{QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             u'^' + title + u'$'};
    WindowId window = 0;
    // value(0) gives 0 for an empty list, which keeps the wait going and is the result on timeout.
    // This wait gets the full timeoutMs again after the one for the start.
    xtest::WaitUntil([&] { return (window = Search(search).value(0)) != 0; }, timeoutMs);
    return window;
}

bool XSession::Screenshot(const QString &path) const
{
    // import chooses the image format by the suffix of path.
    return Succeeds(QStringLiteral("import"),
                    {QStringLiteral("-window"), QStringLiteral("root"), path});
}

} // namespace varnatel::e2e
