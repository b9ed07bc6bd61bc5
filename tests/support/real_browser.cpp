/*
 * Runs two child processes for tests, a Python web server and a Chromium, each usable once it has
 * reported a port. Each Start first requires the loopback-only network and returns an error text
 * when a step fails. The server prints its port as its first output line and request targets after
 * it, which are collected and searched through one shared position. Chromium runs through a script
 * in a temporary folder, next to the desktop entry and mimeapps.list that lead xdg-open to the
 * same script. A program that calls xdg-open needs the result of Environment to find them.
 */
#include "real_browser.h"

#include "child_process.h"
#include "loopback_network.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <unistd.h>

namespace varnatel::xtest {

namespace {

// The desktop entry's file name, which mimeapps.list repeats: the two must match, or the default
// names an entry that does not exist.
const QString kEntryName = QStringLiteral("varnatel-test-chromium.desktop");

bool WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // write gives -1 on an error, so comparing with the full size refuses an error and a short
    // write alike.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

LoggingWebServer::~LoggingWebServer()
{
    Stop();
}

QString LoggingWebServer::Start(int timeoutMs)
{
    if (QString error = LoopbackOnlyNetworkError(); !error.isEmpty()) {
        return error;
    }
    DieWithTestProgram(m_process);
    // Only standard output is kept for reading, so Python's error messages cannot be taken for a
    // port or a target.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("python3"), {QStringLiteral(VARNATEL_LOGGING_SERVER)});
    if (!m_process.waitForStarted(timeoutMs)) {
        return QStringLiteral("python3 could not be started: %1").arg(m_process.errorString());
    }
    bool isNumber = false;
    // The port line is taken off here, before ReadTargets treats all further output as targets.
    const QByteArray port = FirstLine(m_process, QDeadlineTimer(timeoutMs));
    // Text that is no number, or one above 65535 such as "70000", clears isNumber and gives 0.
    m_port = quint16(port.toUShort(&isNumber));
    if (!isNumber || m_port == 0) {
        Stop();
        return QStringLiteral("the web server gave no port");
    }
    return QString();
}

// Only the process ends: the port, the targets read so far and the position of NextTarget keep
// their values.
void LoggingWebServer::Stop()
{
    StopProcess(m_process);
}

QString LoggingWebServer::Origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void LoggingWebServer::ReadTargets()
{
    // A read can end in the middle of a line: "/a\n/b" adds "/a" to the targets and keeps "/b"
    // pending until its newline comes.
    m_pending += m_process.readAllStandardOutput();
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        m_targets.append(m_pending.left(end));
        m_pending.remove(0, end + 1);
    }
}

QList<QByteArray> LoggingWebServer::Targets()
{
    ReadTargets();
    return m_targets;
}

// Calls with different prefixes share m_taken, which moves past every target looked at. With "/a",
// "/s/1" and "/b" received, asking for "/s/" returns the second and leaves the position at "/b";
// asking for "/a" afterwards no longer finds the first. Targets does not move it.
std::optional<QByteArray> LoggingWebServer::NextTarget(const QByteArray &prefix, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        ReadTargets();
        while (m_taken < m_targets.size()) {
            const QByteArray &target = m_targets.at(m_taken++);
            if (target.startsWith(prefix)) {
                return target;
            }
        }
        // Checked after the scan, so a matching target that has already arrived is returned even
        // with a timeout of 0 or once the server has ended.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            return std::nullopt;
        }
        // Returns early when output comes; otherwise it waits at most 100 ms, or less near the
        // deadline, before looking again.
        m_process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 100)));
    }
}

QStringList RealBrowser::MissingPrograms()
{
    QStringList missing;
    for (const char *program : {"chromium", "xdg-open", "xdg-mime", "python3"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            missing.append(QString::fromLatin1(program));
        }
    }
    return missing;
}

RealBrowser::RealBrowser(const QStringList &extraArguments) : m_extraArguments(extraArguments) {}

RealBrowser::~RealBrowser()
{
    Stop();
}

QString RealBrowser::Folder(const QString &name) const
{
    return QDir(m_folder.path()).filePath(name);
}

QString RealBrowser::UserDataDir() const
{
    return Folder(QStringLiteral("profile"));
}

bool RealBrowser::WriteFiles()
{
    // Every start of the browser, the first and those of xdg-open, runs this one script, so
    // that all of them meet in one profile and hand their addresses to the first.
    QStringList arguments{QStringLiteral("--user-data-dir=") + UserDataDir(),
                          QStringLiteral("--remote-debugging-port=0"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--no-default-browser-check"),
                          QStringLiteral("--disable-gpu"),
                          QStringLiteral("--password-store=basic"),
                          QStringLiteral("--disable-component-update")};
    // Chromium refuses to start as root while its sandbox is on.
    if (::geteuid() == 0) {
        arguments.append(QStringLiteral("--no-sandbox"));
    }
    arguments.append(m_extraArguments);
    QByteArray quoted;
    for (const QString &argument : arguments) {
        // Single quotes keep the shell from reading anything in an argument. A quote inside closes
        // the text, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
        quoted += " '" + QFile::encodeName(argument).replace('\'', "'\\''") + '\'';
    }
    const QString script = Folder(QStringLiteral("browser"));
    const QDir root(m_folder.path());
    // The order matters, as the chain stops at the first failure and the folders must exist before
    // files go into them. In the script, exec replaces the shell, so the process id QProcess knows
    // is not that of a waiting shell, and "$@" passes on the address.
    if (!m_folder.isValid() || !root.mkpath(QStringLiteral("data/applications")) ||
        !root.mkpath(QStringLiteral("config")) ||
        !WriteFile(script, "#!/bin/sh\nexec chromium" + quoted + " \"$@\"\n") ||
        !QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        return false;
    }
    // xdg-open puts the address in place of %u, and it reaches Chromium as the script's argument.
    return WriteFile(Folder(QStringLiteral("data/applications/")) + kEntryName,
                     "[Desktop Entry]\nType=Application\nName=Test Chromium\nExec=" +
                         QFile::encodeName(script) +
                         " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n") &&
           MakeDefaultIn(Folder(QStringLiteral("config")));
}

// Creates the folder when it is missing and replaces a mimeapps.list already there.
bool RealBrowser::MakeDefaultIn(const QString &configFolder) const
{
    const QByteArray entry = kEntryName.toUtf8();
    return QDir().mkpath(configFolder) &&
           WriteFile(QDir(configFolder).filePath(QStringLiteral("mimeapps.list")),
                     "[Default Applications]\nx-scheme-handler/http=" + entry +
                         "\nx-scheme-handler/https=" + entry + "\n");
}

QProcessEnvironment RealBrowser::Environment(const QProcessEnvironment &base) const
{
    QProcessEnvironment environment = base;
    // BROWSER can name another browser to xdg-open, past the desktop entry.
    environment.remove(QStringLiteral("BROWSER"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), Folder(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("X-Generic"));
    return environment;
}

QString RealBrowser::Start(const QProcessEnvironment &displayEnvironment, int timeoutMs)
{
    if (QString error = LoopbackOnlyNetworkError(); !error.isEmpty()) {
        return error;
    }
    if (!WriteFiles()) {
        return QStringLiteral("the browser's files could not be written in %1")
            .arg(m_folder.path());
    }
    DieWithTestProgram(m_browser);
    m_browser.setProcessEnvironment(Environment(displayEnvironment));
    m_browser.setStandardOutputFile(Folder(QStringLiteral("browser.log")));
    m_browser.setStandardErrorFile(Folder(QStringLiteral("browser.log")), QIODevice::Append);
    m_browser.start(Folder(QStringLiteral("browser")), {QStringLiteral("about:blank")});
    // This only tells that the script was launched; whether the browser is ready is settled by the
    // port file below.
    if (!m_browser.waitForStarted(timeoutMs)) {
        return QStringLiteral("chromium could not be started: %1").arg(m_browser.errorString());
    }
    // Chromium writes the port it chose, then a path, once DevTools listen: by then it also
    // takes the addresses of later starts.
    const QDeadlineTimer deadline(timeoutMs);
    QFile portFile(QDir(UserDataDir()).filePath(QStringLiteral("DevToolsActivePort")));
    while (m_debuggingPort == 0) {
        if (portFile.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = portFile.readAll().split('\n');
            portFile.close();
            // Two parts mean that the newline after the port has been written. A half-written
            // "432" gives one part and is read again later, while "43217\n" gives two and is
            // taken.
            if (lines.size() >= 2) {
                m_debuggingPort = quint16(lines.first().toUShort());
            }
        }
        if (m_debuggingPort != 0) {
            break;
        }
        if (m_browser.state() == QProcess::NotRunning || deadline.hasExpired()) {
            // Stopping first lets the log also hold what Chromium writes while it ends.
            Stop();
            return QStringLiteral("chromium did not come up; its log ends with: ") + LogTail();
        }
        QThread::msleep(50);
    }
    return QString();
}

void RealBrowser::Stop()
{
    // SIGTERM is what a close of its window does; a loaded machine makes the end slow.
    StopProcess(m_browser, 15000);
    // Start waits for a port only while this is 0, so a value left over would end its wait at
    // once.
    m_debuggingPort = 0;
}

QString RealBrowser::LogTail() const
{
    QFile log(Folder(QStringLiteral("browser.log")));
    // At most the last 2000 bytes; when the log cannot be opened, the reason takes its place in
    // the message.
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(2000))
                                         : log.errorString();
}

} // namespace varnatel::xtest
