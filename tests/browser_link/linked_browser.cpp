#include "linked_browser.h"

#include "child_process.h"
#include "wall_clock_wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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
    const QByteArray port = xtest::FirstLine(m_process, QDeadlineTimer(30000));
    if (port.isEmpty()) {
        return QStringLiteral("the logging web server did not start: ") +
               QString::fromLocal8Bit(m_process.readAllStandardError());
    }
    m_base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port);
    return {};
}

QList<QByteArray> LoggingServer::Requests()
{
    m_output += m_process.readAllStandardOutput();
    QList<QByteArray> lines = m_output.split('\n');
    lines.removeLast(); // the line still being written, or the empty rest after the last
    return lines;
}

LinkedBrowser::~LinkedBrowser()
{
    Stop();
}

QString LinkedBrowser::Program() const
{
    return m_kind == Kind::Chromium ? QStringLiteral("chromium") : QStringLiteral("firefox-esr");
}

QString LinkedBrowser::WindowClass() const
{
    return m_kind == Kind::Chromium ? QStringLiteral("chromium") : QStringLiteral("firefox");
}

bool LinkedBrowser::Installed() const
{
    return !QStandardPaths::findExecutable(Program()).isEmpty();
}

namespace {

/// Writes the host manifest that the host prints with the option into the file.
bool WriteManifest(const QString &option, const QString &path)
{
    QProcess manifest;
    manifest.start(QStringLiteral(LINK_HOST_PROGRAM), {option, QStringLiteral(LINK_HOST_PROGRAM)});
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && manifest.waitForFinished(30000) &&
           manifest.exitCode() == 0 && file.open(QIODevice::WriteOnly) &&
           file.write(manifest.readAllStandardOutput()) > 0;
}

/// A TCP port on 127.0.0.1 that is free now.
QString FreePort()
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    QString port;
    if (::bind(descriptor, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
        ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &size) == 0) {
        port = QString::number(ntohs(address.sin_port));
    }
    ::close(descriptor);
    return port;
}

} // namespace

QString LinkedBrowser::WriteChromiumProfile(QStringList &arguments) const
{
    const QDir profile(m_profile.path());
    if (!WriteManifest(QStringLiteral("--print-chromium-manifest"),
                       profile.filePath(QStringLiteral(
                           "NativeMessagingHosts/com.tovrane.varnatel.json")))) {
        return QStringLiteral("the host manifest could not be written");
    }
    arguments = QStringList{QStringLiteral("--user-data-dir=") + profile.path(),
                            QStringLiteral("--load-extension=") + QStringLiteral(LINK_EXTENSION),
                            QStringLiteral("--remote-debugging-port=0"),
                            QStringLiteral("--no-first-run"),
                            QStringLiteral("--no-default-browser-check"),
                            QStringLiteral("--disable-gpu"),
                            QStringLiteral("--password-store=basic"),
                            QStringLiteral("--disable-component-update"),
                            QStringLiteral("about:blank")};
    if (::geteuid() == 0) {
        arguments.prepend(QStringLiteral("--no-sandbox"));
    }
    return {};
}

QString LinkedBrowser::WriteFirefoxProfile(QStringList &arguments)
{
    const QDir profile(m_profile.path());
    if (!WriteManifest(QStringLiteral("--print-firefox-manifest"),
                       profile.filePath(QStringLiteral(
                           ".mozilla/native-messaging-hosts/com.tovrane.varnatel.json")))) {
        return QStringLiteral("the host manifest could not be written");
    }
    QFile preferences(profile.filePath(QStringLiteral("user.js")));
    if (!preferences.open(QIODevice::WriteOnly) ||
        preferences.write("user_pref(\"xpinstall.signatures.required\", false);\n"
                          "user_pref(\"extensions.autoDisableScopes\", 0);\n"
                          "user_pref(\"extensions.enabledScopes\", 15);\n"
                          "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                          "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                          "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                          "user_pref(\"browser.aboutwelcome.enabled\", false);\n") < 0) {
        return QStringLiteral("the profile's preferences could not be written");
    }
    preferences.close();
    // An unsigned add-on in the profile's extensions folder, named by its ID.
    const QString addOn = profile.filePath(QStringLiteral("extensions/" LINK_FIREFOX_ID ".xpi"));
    QDir().mkpath(QFileInfo(addOn).path());
    if (!xtest::RunTool(QStringLiteral("python3"),
                        {QStringLiteral("-c"),
                         QStringLiteral("import shutil, sys; "
                                        "shutil.make_archive(sys.argv[1], 'zip', sys.argv[2])"),
                         addOn.chopped(4), QStringLiteral(LINK_EXTENSION)},
                        QProcessEnvironment::systemEnvironment(), 30000) ||
        !QFile::rename(addOn.chopped(4) + QStringLiteral(".zip"), addOn)) {
        return QStringLiteral("the extension could not be packed");
    }
    m_devToolsPort = FreePort();
    arguments = QStringList{QStringLiteral("--no-remote"), QStringLiteral("--profile"),
                            profile.path(), QStringLiteral("--remote-debugging-port"),
                            m_devToolsPort, QStringLiteral("about:blank")};
    return {};
}

QString LinkedBrowser::Start(const QProcessEnvironment &environment, const QString &runtimeFolder)
{
    m_runtimeFolder = runtimeFolder;
    const QDir profile(m_profile.path());
    QStringList arguments;
    const QString error = m_kind == Kind::Chromium ? WriteChromiumProfile(arguments)
                                                   : WriteFirefoxProfile(arguments);
    if (!error.isEmpty()) {
        return error;
    }

    QProcessEnvironment browserEnvironment = environment;
    browserEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    browserEnvironment.insert(QStringLiteral("HOME"), profile.path());
    m_process.setProcessEnvironment(browserEnvironment);
    m_process.setStandardOutputFile(profile.filePath(QStringLiteral("browser.log")));
    m_process.setStandardErrorFile(profile.filePath(QStringLiteral("browser.log")));
    xtest::DieWithTestProgram(m_process);
    m_process.start(Program(), arguments);
    if (!m_process.waitForStarted(30000)) {
        return Program() + QStringLiteral(" did not start");
    }
    const QString portFile = profile.filePath(QStringLiteral("DevToolsActivePort"));
    const bool ready = xtest::WaitUntil(
        [&] {
            return (m_kind == Kind::Firefox || QFile::exists(portFile)) &&
                   !HostSockets().isEmpty();
        },
        kBrowserStartMs, 200);
    if (!ready) {
        QFile log(profile.filePath(QStringLiteral("browser.log")));
        log.open(QIODevice::ReadOnly);
        return QStringLiteral("the browser did not start its link's host; its log ends with: ") +
               QString::fromLocal8Bit(log.readAll().right(2000));
    }
    if (m_kind == Kind::Chromium) {
        QFile port(portFile);
        port.open(QIODevice::ReadOnly);
        m_devToolsPort = QString::fromLatin1(port.readLine().trimmed());
    }
    return {};
}

void LinkedBrowser::Stop()
{
    xtest::StopProcess(m_process, 15000);
    // The host ends once the browser has closed its input, and takes its socket with it.
    xtest::WaitUntil([&] { return HostSockets().isEmpty(); }, 15000);
}

QStringList LinkedBrowser::PageAddresses() const
{
    QByteArray output;
    if (!xtest::RunTool(QStringLiteral("python3"),
                        {m_kind == Kind::Chromium ? QStringLiteral(LINK_PAGE_TABS)
                                                  : QStringLiteral(LINK_FIREFOX_TABS),
                         m_devToolsPort},
                        QProcessEnvironment::systemEnvironment(), 30000, &output)) {
        return {QStringLiteral("(the browser's tabs could not be listed)")};
    }
    QStringList addresses = QString::fromUtf8(output).split(u'\n');
    addresses.removeAll(QString());
    return addresses;
}

QStringList LinkedBrowser::HostSockets() const
{
    return QDir(m_runtimeFolder)
        .entryList({QStringLiteral("varnatel-link-*.socket")}, QDir::System);
}

} // namespace varnatel::linktest
