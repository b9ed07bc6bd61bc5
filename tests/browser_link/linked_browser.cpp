/*
 * Launches Chromium or Firefox with a throwaway profile, so that a test can drive the link between
 * browser and host. Start() prepares the profile for the chosen kind, with the host manifest
 * written before the browser runs, then waits until a host socket shows up in the runtime folder.
 * That folder and the debugging port are kept as state: HostSockets() looks in the one,
 * PageAddresses() passes the other to a Python script. Errors travel as texts, an empty one
 * meaning success. Stop() ends the browser first and then waits for the sockets to vanish.
 */
#include "linked_browser.h"

#include "child_process.h"
#include "loopback_network.h"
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

LinkedBrowser::~LinkedBrowser()
{
    // Runs before the members are destroyed, so the browser is asked to end while its temporary
    // profile folder still exists.
    Stop();
}

QString LinkedBrowser::Program() const
{
    return m_kind == Kind::Chromium ? QStringLiteral("chromium") : QStringLiteral("firefox-esr");
}

// Differs from Program() for Firefox, whose program is firefox-esr but whose window class is
// firefox, so neither can stand in for the other.
QString LinkedBrowser::WindowClass() const
{
    return m_kind == Kind::Chromium ? QStringLiteral("chromium") : QStringLiteral("firefox");
}

bool LinkedBrowser::Installed() const
{
    // findExecutable() searches the test program's own PATH and gives an empty text when nothing
    // matches.
    return !QStandardPaths::findExecutable(Program()).isEmpty();
}

namespace {

/// Writes the host manifest that the host prints with the option into the file.
bool WriteManifest(const QString &option, const QString &path)
{
    QProcess manifest;
    manifest.start(QStringLiteral(LINK_HOST_PROGRAM), {option, QStringLiteral(LINK_HOST_PROGRAM)});
    QFile file(path);
    // The order matters: the folder must exist before the file is opened, and the file is opened
    // only after the host has exited with 0, so a failed or hanging host leaves no empty manifest
    // behind. A host that prints nothing counts as a failure too, since write() then returns 0.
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
    // The port in the address is still zero, which makes the kernel pick a free one; getsockname()
    // then reads back which it was.
    if (::bind(descriptor, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
        ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &size) == 0) {
        // The port arrives in network byte order: 8080 is stored as the bytes 1F 90, which a
        // little-endian machine would read as 36895 without ntohs().
        port = QString::number(ntohs(address.sin_port));
    }
    ::close(descriptor);
    // Null if no port could be bound. The socket is closed by now, so the port is not reserved for
    // the caller.
    return port;
}

} // namespace

QString LinkedBrowser::StartChromium(QProcessEnvironment environment)
{
    // Constructed first because the manifest has to go into this object's user data folder before
    // Start() launches the browser.
    m_chromium.emplace(QStringList{QStringLiteral("--load-extension=" LINK_EXTENSION)});
    const QString profile = m_chromium->UserDataDir();
    if (!WriteManifest(QStringLiteral("--print-chromium-manifest"),
                       QDir(profile).filePath(
                           QStringLiteral("NativeMessagingHosts/com.tovrane.varnatel.json")))) {
        return QStringLiteral("the host manifest could not be written");
    }
    // The environment was passed by value, so the caller's copy keeps its own HOME.
    environment.insert(QStringLiteral("HOME"), profile);
    const QString error = m_chromium->Start(environment, kBrowserStartMs);
    m_devToolsPort = QString::number(m_chromium->DebuggingPort());
    return error;
}

// Fills the arguments only on success; on an error they stay as they were.
QString LinkedBrowser::WriteFirefoxProfile(QStringList &arguments)
{
    const QDir profile(m_firefoxProfile.path());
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
    // make_archive() appends .zip to the name it is given, so the .xpi ending (4 characters) is
    // cut off first: x.xpi is packed as x.zip and then renamed to x.xpi.
    if (!xtest::RunTool(QStringLiteral("python3"),
                        {QStringLiteral("-c"),
                         QStringLiteral("import shutil, sys; "
                                        "shutil.make_archive(sys.argv[1], 'zip', sys.argv[2])"),
                         addOn.chopped(4), QStringLiteral(LINK_EXTENSION)},
                        QProcessEnvironment::systemEnvironment(), 30000) ||
        !QFile::rename(addOn.chopped(4) + QStringLiteral(".zip"), addOn)) {
        return QStringLiteral("the extension could not be packed");
    }
    // Chosen here because the browser's arguments and PageAddresses() must use the same port.
    m_devToolsPort = FreePort();
    arguments = QStringList{QStringLiteral("--no-remote"), QStringLiteral("--profile"),
                            profile.path(), QStringLiteral("--remote-debugging-port"),
                            m_devToolsPort, QStringLiteral("about:blank")};
    return {};
}

QString LinkedBrowser::StartFirefox(QProcessEnvironment environment)
{
    QStringList arguments;
    if (const QString error = WriteFirefoxProfile(arguments); !error.isEmpty()) {
        return error;
    }
    const QDir profile(m_firefoxProfile.path());
    // Firefox looks for .mozilla/native-messaging-hosts below HOME, which is where
    // WriteFirefoxProfile() put the manifest.
    environment.insert(QStringLiteral("HOME"), profile.path());
    m_firefox.setProcessEnvironment(environment);
    m_firefox.setStandardOutputFile(profile.filePath(QStringLiteral("browser.log")));
    m_firefox.setStandardErrorFile(profile.filePath(QStringLiteral("browser.log")));
    xtest::DieWithTestProgram(m_firefox);
    m_firefox.start(Program(), arguments);
    // Confirms just that the process was launched; Start() does the waiting for the extension and
    // its host.
    if (!m_firefox.waitForStarted(30000)) {
        return Program() + QStringLiteral(" did not start");
    }
    return {};
}

QString LinkedBrowser::Start(const QProcessEnvironment &environment, const QString &runtimeFolder)
{
    if (QString error = xtest::LoopbackOnlyNetworkError(); !error.isEmpty()) {
        return error;
    }
    // Must be set before the wait below, as HostSockets() searches this folder.
    m_runtimeFolder = runtimeFolder;
    QProcessEnvironment browserEnvironment = environment;
    browserEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    const QString error = m_kind == Kind::Chromium ? StartChromium(browserEnvironment)
                                                   : StartFirefox(browserEnvironment);
    if (!error.isEmpty()) {
        return error;
    }
    // Any matching socket ends the wait, so the folder should hold none from an earlier host when
    // Start() is called.
    if (!xtest::WaitUntil([&] { return !HostSockets().isEmpty(); }, kBrowserStartMs, 200)) {
        QString log;
        if (m_chromium) {
            log = m_chromium->LogTail();
        } else {
            // If the log cannot be opened, the message simply ends without one; otherwise its last
            // 2000 bytes are quoted.
            QFile file(QDir(m_firefoxProfile.path()).filePath(QStringLiteral("browser.log")));
            file.open(QIODevice::ReadOnly);
            log = QString::fromLocal8Bit(file.readAll().right(2000));
        }
        return QStringLiteral("the browser did not start its link's host; its log ends with: ") +
               log;
    }
    return {};
}

void LinkedBrowser::Stop()
{
    // Empty for Firefox, and for Chromium until StartChromium() has run.
    if (m_chromium) {
        m_chromium->Stop();
    }
    xtest::StopProcess(m_firefox, 15000);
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
        // A failure yields one readable entry instead of an empty list, so it cannot be mistaken
        // for a browser without tabs.
        return {QStringLiteral("(the browser's tabs could not be listed)")};
    }
    QStringList addresses = QString::fromUtf8(output).split(u'\n');
    // A closing line break leaves an empty last piece: two lines, each with its line break, split
    // into three texts, of which two remain.
    addresses.removeAll(QString());
    return addresses;
}

QStringList LinkedBrowser::HostSockets() const
{
    // QDir::System is what makes Qt list sockets on Unix; regular files of the same name are left
    // out. An entry shows that the socket file exists, not that a host is listening on it.
    return QDir(m_runtimeFolder)
        .entryList({QStringLiteral("varnatel-link-*.socket")}, QDir::System);
}

} // namespace varnatel::linktest
