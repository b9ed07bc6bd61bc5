/*
 * Holds two helpers for browser tests: a Python web server whose output lists the requests it got,
 * and a Chromium with its own profile that launches the link's host through the loaded extension.
 * The server's Start reads the port from the first output line and builds the base address from
 * it; Requests then collects the later output. The browser's Start writes the host manifest into
 * the profile, launches Chromium and waits for both its debugging port file and the host's socket.
 * PageAddresses depends on the port read at the end of that Start.
 */
#include "linked_chromium.h"

#include "child_process.h"
#include "wall_clock_wait.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <unistd.h>

namespace varnatel::linktest {

namespace {

/// A browser start costs seconds, far more on a loaded machine.
constexpr int kBrowserStartMs = 90000;

} // namespace

LoggingServer::~LoggingServer()
{
    xtest::StopProcess(m_process);
}

QString LoggingServer::Start()
{
    xtest::DieWithTestProgram(m_process);
    m_process.start(QStringLiteral("python3"), {QStringLiteral(LINK_LOGGING_SERVER)});
    // The server prints its port as the first line, so receiving that line also shows that it has
    // started. An empty line means failure, and the error output is then added to the message.
    const QByteArray port = xtest::FirstLine(m_process, QDeadlineTimer(30000));
    if (port.isEmpty()) {
        return QStringLiteral("the logging web server did not start: ") +
               QString::fromLocal8Bit(m_process.readAllStandardError());
    }
    m_base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port);
    return {};
}

// Returns the complete lines gathered so far, not just those new since the last call, because
// m_output keeps growing. With "GET /a\nGET /b\nGE" read, two lines come back; once "T /c\n" has
// followed, there are three.
QList<QByteArray> LoggingServer::Requests()
{
    m_output += m_process.readAllStandardOutput();
    QList<QByteArray> lines = m_output.split('\n');
    // split gives at least one part even for empty output, so there is always a last element to
    // remove.
    lines.removeLast(); // the line still being written, or the empty rest after the last
    return lines;
}

LinkedChromium::~LinkedChromium()
{
    Stop();
}

bool LinkedChromium::Installed()
{
    return !QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty();
}

QString LinkedChromium::Start(const QProcessEnvironment &environment, const QString &runtimeFolder)
{
    // HostSockets reads this folder, both in the wait below and in Stop.
    m_runtimeFolder = runtimeFolder;
    const QDir profile(m_profile.path());
    if (!profile.mkpath(QStringLiteral("NativeMessagingHosts"))) {
        return QStringLiteral("no browser profile");
    }
    QProcess manifest;
    manifest.start(QStringLiteral(LINK_HOST_PROGRAM),
                   {QStringLiteral("--print-chromium-manifest"), QStringLiteral(LINK_HOST_PROGRAM)});
    QFile file(profile.filePath(QStringLiteral("NativeMessagingHosts/com.tovrane.varnatel.json")));
    if (!manifest.waitForFinished(30000) || manifest.exitCode() != 0 ||
        !file.open(QIODevice::WriteOnly) || file.write(manifest.readAllStandardOutput()) < 0) {
        return QStringLiteral("the host manifest could not be written");
    }
    // Closing flushes the manifest to disk before Chromium can look for it.
    file.close();

    QProcessEnvironment browserEnvironment = environment;
    browserEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    browserEnvironment.insert(QStringLiteral("HOME"), profile.path());
    m_process.setProcessEnvironment(browserEnvironment);
    m_process.setStandardOutputFile(profile.filePath(QStringLiteral("browser.log")));
    m_process.setStandardErrorFile(profile.filePath(QStringLiteral("browser.log")));
    xtest::DieWithTestProgram(m_process);
    // Port 0 lets Chromium choose a free debugging port, which it writes to DevToolsActivePort in
    // the profile. The basic password store keeps it away from the desktop's keyring, and the
    // first-run and default-browser switches suppress start-up questions.
    QStringList arguments{QStringLiteral("--user-data-dir=") + profile.path(),
                          QStringLiteral("--load-extension=") + QStringLiteral(LINK_EXTENSION),
                          QStringLiteral("--remote-debugging-port=0"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--no-default-browser-check"),
                          QStringLiteral("--disable-gpu"),
                          QStringLiteral("--password-store=basic"),
                          QStringLiteral("--disable-component-update"),
                          QStringLiteral("about:blank")};
    // Chromium refuses to run as root with its sandbox on, as happens when tests run as root in a
    // container.
    if (::geteuid() == 0) {
        arguments.prepend(QStringLiteral("--no-sandbox"));
    }
    m_process.start(QStringLiteral("chromium"), arguments);
    if (!m_process.waitForStarted(30000)) {
        return QStringLiteral("chromium did not start");
    }
    const QString portFile = profile.filePath(QStringLiteral("DevToolsActivePort"));
    // Both signs are needed: the port file makes the tabs listable, and the socket shows that the
    // extension has launched the host. Either may appear first.
    const bool ready = xtest::WaitUntil(
        [&] { return QFile::exists(portFile) && !HostSockets().isEmpty(); }, kBrowserStartMs, 200);
    if (!ready) {
        QFile log(profile.filePath(QStringLiteral("browser.log")));
        log.open(QIODevice::ReadOnly);
        return QStringLiteral("the browser did not start its link's host; its log ends with: ") +
               QString::fromLocal8Bit(log.readAll().right(2000));
    }
    QFile port(portFile);
    port.open(QIODevice::ReadOnly);
    // The port is the file's first line; trimming removes the line break, which would otherwise
    // end up in the script's argument.
    m_devToolsPort = QString::fromLatin1(port.readLine().trimmed());
    return {};
}

// Also run by the destructor, so it may be called a second time after a test has stopped the
// browser itself.
void LinkedChromium::Stop()
{
    xtest::StopProcess(m_process, 15000);
    // The host ends once the browser has closed its input, and takes its socket with it.
    xtest::WaitUntil([&] { return HostSockets().isEmpty(); }, 15000);
}

QStringList LinkedChromium::PageAddresses() const
{
    QByteArray output;
    if (!xtest::RunTool(QStringLiteral("python3"),
                        {QStringLiteral(LINK_PAGE_TABS), m_devToolsPort},
                        QProcessEnvironment::systemEnvironment(), 30000, &output)) {
        // A failure is returned as a list entry rather than an empty list, so it cannot be
        // mistaken for a browser without tabs.
        return {QStringLiteral("(the browser's tabs could not be listed)")};
    }
    QStringList addresses = QString::fromUtf8(output).split(u'\n');
    addresses.removeAll(QString());
    return addresses;
}

QStringList LinkedChromium::HostSockets() const
{
    // The System filter is what makes QDir list sockets; the pattern leaves other entries of the
    // runtime folder out.
    return QDir(m_runtimeFolder)
        .entryList({QStringLiteral("varnatel-link-*.socket")}, QDir::System);
}

} // namespace varnatel::linktest
