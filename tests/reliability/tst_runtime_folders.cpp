// Nothing in the runtime folder wedges a start, and nothing of another user's stops one: with
// something odd in place of the lock file (a FIFO, a socket, a device, a folder, a link), a
// runtime folder that is missing, another user's, open to everyone or given as a relative
// path, or a lock file that root left behind, the real program still shows its main window,
// a second start still ends at once with status 0 and brings that window back, and SIGTERM
// still closes it. Another user's process that holds a lock file of that name runs on
// untouched and stops nothing. A start that waits for a display that never answers ends when
// a termination signal asks it to. A start that cannot meet the running instance's lock never
// takes its channel.

#include "child_process.h"
#include "display_test_case.h"
#include "missing_tool.h"
#include "program_run.h"
#include "user_home.h"
#include "wall_clock_wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace varnatel::reliability;
using namespace varnatel::xtest;

namespace {

/// Deadline for the main window: the splash alone takes 2.6 s.
constexpr int kMainWindowMs = 30000;
/// Deadline for a second start, which ends within milliseconds, and for what it asks.
constexpr int kAnswerMs = 10000;
/// Deadline for an end; only a hung program reaches it.
constexpr int kEndMs = 30000;
/// What a start says when it runs without the single-instance check.
constexpr char kCheckOff[] = "without the single-instance check";

/// What is odd about the runtime folder before the first start.
enum class Setup
{
    FifoInPlaceOfLock,
    SocketInPlaceOfLock,
    DeviceInPlaceOfLock,
    FolderInPlaceOfLock,
    LinkInPlaceOfLock,
    MissingFolder,
    FolderThatCannotBeMade,
    AnotherUsersFolder,
    FolderOpenToAll,
    RelativePath,
    RootsLeftoverLock,
};

/// Whether the row needs root and the account nobody.
bool NeedsAnotherUser(Setup setup)
{
    return setup == Setup::AnotherUsersFolder || setup == Setup::FolderOpenToAll ||
           setup == Setup::RootsLeftoverLock;
}

/// Whether the row needs root (a device file).
bool NeedsRoot(Setup setup)
{
    return NeedsAnotherUser(setup) || setup == Setup::DeviceInPlaceOfLock;
}

/// A listening local socket at the path, closed with the object.
class ListeningSocket
{
public:
    explicit ListeningSocket(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (std::size_t(name.size()) >= sizeof address.sun_path) {
            return;
        }
        std::copy(name.begin(), name.end(), address.sun_path);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd >= 0 &&
            (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
             ::listen(m_fd, 1) != 0)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~ListeningSocket()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool IsValid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

/// Whether some process holds an flock on the file.
bool IsLockedElsewhere(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool SetMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool GiveTo(const QString &path, const Account &account)
{
    return ::chown(QFile::encodeName(path).constData(), account.uid, account.gid) == 0;
}

} // namespace

class TestRuntimeFolders : public DisplayTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void oneInstanceWhateverTheFolderHolds_data();
    void oneInstanceWhateverTheFolderHolds();
    void aStartThatWaitsEndsWhenAsked_data();
    void aStartThatWaitsEndsWhenAsked();
    void aStartWithoutTheLockLeavesTheChannel_data();
    void aStartWithoutTheLockLeavesTheChannel();
    void cleanup();

private:
    void Prepare(const UserHome &home, Setup setup, ProgramRun::Options &first,
                 ProgramRun::Options &second);
    void HoldLockAsNobody(const QString &lockPath);
    bool Minimise(WindowId window);
    bool IsViewable(qint64 pid);

    std::optional<ListeningSocket> m_socket;
    QProcess m_otherUsersHolder;
};

// Another user's process that holds an flock on the lock file, as another user's instance
// does: one process (the shell becomes sleep) that keeps the locked descriptor.
void TestRuntimeFolders::HoldLockAsNobody(const QString &lockPath)
{
    const std::optional<Account> nobody = Account::Nobody();
    m_otherUsersHolder.start(
        QStringLiteral("setpriv"),
        {QStringLiteral("--reuid=%1").arg(nobody->uid),
         QStringLiteral("--regid=%1").arg(nobody->gid), QStringLiteral("--clear-groups"),
         QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral(R"(exec 9<>"$0" && flock 9 && exec sleep 600)"), lockPath});
    QVERIFY(m_otherUsersHolder.waitForStarted());
    TRY_VERIFY_WITHIN(IsLockedElsewhere(lockPath), kAnswerMs);
}

void TestRuntimeFolders::cleanup()
{
    KillProcess(m_otherUsersHolder);
    m_socket.reset();
}

void TestRuntimeFolders::Prepare(const UserHome &home, Setup setup, ProgramRun::Options &first,
                                 ProgramRun::Options &second)
{
    const QString lock = home.RuntimeFolder() + QStringLiteral("/varnatel.lock");
    const QByteArray lockName = QFile::encodeName(lock);
    const QDir folder(QFileInfo(home.RuntimeFolder()).path());
    const auto runtimeAt = [&](const QString &path) {
        first.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path);
        second.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path);
    };
    switch (setup) {
    case Setup::FifoInPlaceOfLock:
        QVERIFY(::mkfifo(lockName.constData(), 0600) == 0);
        break;
    case Setup::SocketInPlaceOfLock:
        m_socket.emplace(lock);
        QVERIFY(m_socket->IsValid());
        break;
    case Setup::DeviceInPlaceOfLock:
        // The numbers of /dev/tty: a device that a program without a terminal cannot open.
        QVERIFY(::mknod(lockName.constData(), S_IFCHR | 0600, makedev(5, 0)) == 0);
        break;
    case Setup::FolderInPlaceOfLock:
        QVERIFY(QDir().mkdir(lock));
        break;
    case Setup::LinkInPlaceOfLock: {
        const QString target = folder.filePath(QStringLiteral("elsewhere.lock"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(target, lock));
        break;
    }
    case Setup::MissingFolder:
        runtimeAt(folder.filePath(QStringLiteral("gone")));
        break;
    case Setup::FolderThatCannotBeMade:
        runtimeAt(folder.filePath(QStringLiteral("gone/deeper")));
        break;
    case Setup::AnotherUsersFolder: {
        const QString foreign = folder.filePath(QStringLiteral("foreign"));
        QVERIFY(QDir().mkdir(foreign) && SetMode(foreign, 0700) && SetMode(folder.path(), 0755));
        QVERIFY(GiveTo(foreign, *Account::Nobody()));
        HoldLockAsNobody(foreign + QStringLiteral("/varnatel.lock"));
        runtimeAt(foreign);
        break;
    }
    case Setup::FolderOpenToAll: {
        const QString open = folder.filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkdir(open) && SetMode(open, 0777) && SetMode(folder.path(), 0755));
        HoldLockAsNobody(open + QStringLiteral("/varnatel.lock"));
        runtimeAt(open);
        break;
    }
    case Setup::RelativePath:
        // Each start's current folder has a private "run" of its own.
        for (const QString &name : {QStringLiteral("here"), QStringLiteral("there")}) {
            QVERIFY(QDir().mkpath(folder.filePath(name + QStringLiteral("/run"))));
            QVERIFY(SetMode(folder.filePath(name + QStringLiteral("/run")), 0700));
        }
        runtimeAt(QStringLiteral("run"));
        first.workingFolder = folder.filePath(QStringLiteral("here"));
        second.workingFolder = folder.filePath(QStringLiteral("there"));
        break;
    case Setup::RootsLeftoverLock: {
        // As a run of the program under su leaves it: root's, for root alone.
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(SetMode(lock, 0600));
        break;
    }
    }
}

bool TestRuntimeFolders::Minimise(WindowId window)
{
    return RunTool(
        QStringLiteral("xdotool"),
        {QStringLiteral("windowminimize"), QStringLiteral("--sync"), QString::number(window)},
        m_display.Environment(), kAnswerMs);
}

bool TestRuntimeFolders::IsViewable(qint64 pid)
{
    const QList<ClientWindow> windows = m_display.ClientWindows();
    return std::any_of(windows.begin(), windows.end(), [pid](const ClientWindow &window) {
        return window.pid == pid && window.viewable && window.title == ProgramRun::kMainWindowTitle;
    });
}

void TestRuntimeFolders::oneInstanceWhateverTheFolderHolds_data()
{
    QTest::addColumn<int>("setup");

    QTest::newRow("a FIFO in place of varnatel.lock") << int(Setup::FifoInPlaceOfLock);
    QTest::newRow("a socket in place of varnatel.lock") << int(Setup::SocketInPlaceOfLock);
    QTest::newRow("a device in place of varnatel.lock") << int(Setup::DeviceInPlaceOfLock);
    QTest::newRow("a folder in place of varnatel.lock") << int(Setup::FolderInPlaceOfLock);
    QTest::newRow("a link in place of varnatel.lock") << int(Setup::LinkInPlaceOfLock);
    QTest::newRow("a missing runtime folder") << int(Setup::MissingFolder);
    QTest::newRow("a missing runtime folder that cannot be made")
        << int(Setup::FolderThatCannotBeMade);
    QTest::newRow("another user's runtime folder, their lock held")
        << int(Setup::AnotherUsersFolder);
    QTest::newRow("a runtime folder of mode 0777, another user's lock held in it")
        << int(Setup::FolderOpenToAll);
    QTest::newRow("a relative XDG_RUNTIME_DIR, two current folders") << int(Setup::RelativePath);
    QTest::newRow("a varnatel.lock that root left behind") << int(Setup::RootsLeftoverLock);
}

void TestRuntimeFolders::oneInstanceWhateverTheFolderHolds()
{
    QFETCH(int, setup);
    if (const QStringList missing = XDisplay::MissingPrograms({QStringLiteral("xdotool")});
        !missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(
            QStringLiteral("needs %1").arg(missing.join(QStringLiteral(", "))));
    }
    std::optional<Account> owner;
    if (NeedsRoot(Setup(setup)) && (::getuid() != 0 || !Account::Nobody())) {
        QSKIP("needs root and the user nobody to make devices, file owners and permissions");
    }
    if (NeedsAnotherUser(Setup(setup))) {
        if (Setup(setup) == Setup::RootsLeftoverLock) {
            owner = Account::Nobody();
            if (const QString why = CheckAccountCanRunProgram(*owner); !why.isEmpty()) {
                QSKIP(qPrintable(why));
            }
        }
    }
    const UserHome home(owner);
    QVERIFY(home.IsValid());
    ProgramRun::Options firstOptions;
    ProgramRun::Options secondOptions;
    secondOptions.logFile = home.LogFile() + QStringLiteral(".second");
    Prepare(home, Setup(setup), firstOptions, secondOptions);
    if (QTest::currentTestFailed()) {
        return;
    }

    ProgramRun first(m_display, home, firstOptions);
    const std::optional<WindowId> window = first.WaitForMainWindow(kMainWindowMs);
    QVERIFY2(window.has_value(),
             qPrintable(QStringLiteral("no main window (%1)").arg(first.Ending())));
    QVERIFY(Minimise(*window));
    TRY_VERIFY_WITHIN(!IsViewable(first.Pid()), kAnswerMs);

    // The second start ends at once and brings the first one's window back.
    ProgramRun second(m_display, home, secondOptions);
    QVERIFY2(second.WaitForEnd(kAnswerMs), "the second start did not end at once");
    QVERIFY2(second.Exited() && second.ExitCode() == 0, qPrintable(second.Ending()));
    TRY_VERIFY_WITHIN(IsViewable(first.Pid()), kAnswerMs);

    // Neither ran without the check; another user's process that holds a lock runs on.
    for (const QString &log : {home.LogFile(), secondOptions.logFile}) {
        QFile file(log);
        const QByteArray said = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        QVERIFY2(!said.contains(kCheckOff), said.constData());
    }
    if (NeedsAnotherUser(Setup(setup)) && Setup(setup) != Setup::RootsLeftoverLock) {
        QVERIFY2(m_otherUsersHolder.state() == QProcess::Running, "the other user's process ended");
    }

    first.Signal(SIGTERM);
    QVERIFY2(first.WaitForEnd(kEndMs), "still running after SIGTERM");
    QVERIFY2(first.Exited() && first.ExitCode() == 0, qPrintable(first.Ending()));
}

void TestRuntimeFolders::aStartThatWaitsEndsWhenAsked_data()
{
    QTest::addColumn<int>("signalNumber");

    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// The program's display is a TCP port that accepts the connection and never answers, so the
// start waits inside the toolkit's set-up, before any window or event loop; a termination
// signal must end it there, at once and with status 0.
void TestRuntimeFolders::aStartThatWaitsEndsWhenAsked()
{
    QFETCH(int, signalNumber);
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(server >= 0);
    const auto closeServer = qScopeGuard([server] { ::close(server); });
    // Display numbers from 50 on, as far from the usual ones as the test's own.
    int displayNumber = 50;
    for (;; ++displayNumber) {
        QVERIFY2(displayNumber < 200, "no free port for a display");
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(6000 + displayNumber));
        if (::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            break;
        }
    }
    QVERIFY(::listen(server, 4) == 0);

    const UserHome home;
    QVERIFY(home.IsValid());
    ProgramRun::Options options;
    options.environment.insert(QStringLiteral("DISPLAY"),
                               QStringLiteral("127.0.0.1:%1").arg(displayNumber));
    ProgramRun program(m_display, home, options);
    QVERIFY(program.Pid() != 0);
    pollfd incoming = {server, POLLIN, 0};
    QVERIFY2(::poll(&incoming, 1, kMainWindowMs) == 1, "the program never reached its display");
    const int connection = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    QVERIFY(connection >= 0);
    const auto closeConnection = qScopeGuard([connection] { ::close(connection); });

    program.Signal(signalNumber);
    QVERIFY2(program.WaitForEnd(kAnswerMs), "the waiting start did not end when asked");
    QVERIFY2(program.Exited() && program.ExitCode() == 0, qPrintable(program.Ending()));
}

void TestRuntimeFolders::aStartWithoutTheLockLeavesTheChannel_data()
{
    QTest::addColumn<bool>("privateLockUsable");

    QTest::newRow("no lock at all: a start without the check") << false;
    QTest::newRow("a lock of its own in the private folder") << true;
}

// The running instance's lock file is moved aside (the instance keeps its lock on it) and a
// FIFO stands in its place, so that a later start cannot meet that lock: it runs as an instance
// of its own, with the private folder's lock or without any. Neither listens in the running
// instance's place: the socket stays the running instance's while the other runs and after it
// has ended, and once the lock file is back, a later start brings the running window forward.
void TestRuntimeFolders::aStartWithoutTheLockLeavesTheChannel()
{
    QFETCH(bool, privateLockUsable);
    if (const QStringList missing = XDisplay::MissingPrograms({QStringLiteral("xdotool")});
        !missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(
            QStringLiteral("needs %1").arg(missing.join(QStringLiteral(", "))));
    }
    const UserHome home;
    QVERIFY(home.IsValid());
    ProgramRun first(m_display, home);
    const std::optional<WindowId> window = first.WaitForMainWindow(kMainWindowMs);
    QVERIFY2(window.has_value(),
             qPrintable(QStringLiteral("no main window (%1)").arg(first.Ending())));
    const QString socketPath = home.RuntimeFolder() + QStringLiteral("/varnatel.socket");
    const auto socketFile = [&socketPath]() -> std::optional<ino_t> {
        struct stat status = {};
        return ::lstat(QFile::encodeName(socketPath).constData(), &status) == 0 &&
                       S_ISSOCK(status.st_mode)
                   ? std::optional<ino_t>(status.st_ino)
                   : std::nullopt;
    };
    const std::optional<ino_t> listening = socketFile();
    QVERIFY2(listening.has_value(), "the first start does not listen");

    const QString lock = home.RuntimeFolder() + QStringLiteral("/varnatel.lock");
    const QString movedLock = home.RuntimeFolder() + QStringLiteral("/moved.lock");
    QVERIFY(QFile::rename(lock, movedLock));
    QVERIFY(IsLockedElsewhere(movedLock));
    QVERIFY(::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0);
    if (!privateLockUsable) {
        const QString privateFolder =
            home.TemporaryFolder() + QStringLiteral("/varnatel-%1").arg(::getuid());
        QVERIFY(QDir().mkdir(privateFolder) && SetMode(privateFolder, 0700));
        QVERIFY(::mkfifo(QFile::encodeName(privateFolder + QStringLiteral("/varnatel.lock"))
                             .constData(),
                         0600) == 0);
    }

    ProgramRun::Options secondOptions;
    secondOptions.logFile = home.LogFile() + QStringLiteral(".second");
    {
        ProgramRun second(m_display, home, secondOptions);
        QVERIFY2(second.WaitForMainWindow(kMainWindowMs).has_value(), qPrintable(second.Ending()));
        QCOMPARE(socketFile(), listening);
        second.Signal(SIGTERM);
        QVERIFY2(second.WaitForEnd(kEndMs), "still running after SIGTERM");
        QVERIFY2(second.Exited() && second.ExitCode() == 0, qPrintable(second.Ending()));
    }
    QCOMPARE(socketFile(), listening);
    QFile said(secondOptions.logFile);
    QVERIFY(said.open(QIODevice::ReadOnly));
    // Whatever it passed over, it said so.
    QCOMPARE(said.readAll().contains(kCheckOff), !privateLockUsable);

    QVERIFY(QFile::remove(lock) && QFile::rename(movedLock, lock));
    QVERIFY(Minimise(*window));
    TRY_VERIFY_WITHIN(!IsViewable(first.Pid()), kAnswerMs);
    ProgramRun third(m_display, home, secondOptions);
    QVERIFY2(third.WaitForEnd(kAnswerMs), "the later start did not end at once");
    QVERIFY2(third.Exited() && third.ExitCode() == 0, qPrintable(third.Ending()));
    TRY_VERIFY_WITHIN(IsViewable(first.Pid()), kAnswerMs);

    first.Signal(SIGTERM);
    QVERIFY2(first.WaitForEnd(kEndMs), "still running after SIGTERM");
    QVERIFY2(first.Exited() && first.ExitCode() == 0, qPrintable(first.Ending()));
}

QTEST_GUILESS_MAIN(TestRuntimeFolders)
#include "tst_runtime_folders.moc"
