// Leftovers of earlier runs change nothing: lock files that killed or crashed runs left behind
// (empty, naming a dead owner or a live process named like the program, with the ".rmlock" of
// an interrupted clean-up beside them), a start right after the running instance was killed,
// and a browser of the last run that still runs. With each, the real program on a private X
// display shows its main window, a close through the window manager ends it about as fast as
// one without leftovers and stores the settings, and the next start works as well. The browser
// holds no descriptor of the program's.
//
// A settings lock that cannot be had (held by another process, or a FIFO, socket, device,
// folder or link in its place) costs a close one wait of at most 2 s in all, however many
// values it stores, and one line on standard error; the close never hangs and stores
// everything.

#include "child_process.h"
#include "display_test_case.h"
#include "missing_tool.h"
#include "program_run.h"
#include "settings_text.h"
#include "socket_file.h"
#include "user_home.h"
#include "wall_clock_wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace varnatel::reliability;
using namespace varnatel::xtest;

namespace {

/// Deadline for the main window: the splash alone takes 2.6 s.
constexpr int kMainWindowMs = 30000;
/// Deadline for an end; only a hung program reaches it.
constexpr int kEndMs = 30000;
/// A close with leftovers may take a second more than this many times the slowest close
/// without leftovers measured in the same run: a close ends within a second on a quiet
/// machine, and the sum still holds on a busy one or under the sanitizers, where single closes
/// vary by hundreds of milliseconds. Each row measures a close without leftovers just before
/// its own, so that the bound follows the machine's load as it changes during the run. A wait
/// for a lock is far longer (2 s) and is also caught by the line it leaves in the program's
/// output.
constexpr int kCloseMs = 1000;
/// The longest a close waits for a settings lock that cannot be had.
constexpr int kLockWaitMs = 2000;
constexpr int kCloseMargin = 3;
const QByteArray kAddress = "http://example.com/leftovers/img01.jpg";

/// What the earlier runs left behind.
enum class Leftover
{
    Nothing,
    SettingsLockOfDeadOwnerWithRmlock,
    SettingsLockOfLiveNamesake,
    FreshEmptyInstanceLock,
    InstanceLockOfDeadOwnerWithRmlock,
    InstanceKilledJustBefore,
    LingeringBrowser,
    SettingsLockHeld,
    FifoForSettingsLock,
    SocketForSettingsLock,
    DeviceForSettingsLock,
    FolderForSettingsLock,
    LinkForSettingsLock,
};

/// Whether the leftover makes the settings lock one that cannot be had.
bool BlocksSettingsLock(Leftover leftover)
{
    return leftover >= Leftover::SettingsLockHeld;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

/// A lock file as the old lock files held it: the owner's process id, name and host.
QByteArray LockNaming(qint64 pid)
{
    return QByteArray::number(pid) + "\nvarnatel\n" + QSysInfo::machineHostName().toUtf8() + '\n';
}

/// The process id of a process that has ended.
qint64 DeadProcessId()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    const qint64 pid = process.waitForStarted() ? process.processId() : 0;
    process.waitForFinished();
    return pid;
}

/// The processes a row leaves running beside the program, ended with the row: a live process
/// named like the program, and the browser of an earlier run (no child of the test's: it is
/// ended by its id).
struct Bystanders
{
    QTemporaryDir folder;
    QProcess namesake;
    qint64 browserPid = 0;
    /// A settings lock that the test holds, as another process would.
    int heldLock = -1;

    ~Bystanders()
    {
        if (heldLock >= 0) {
            ::close(heldLock);
        }
        KillProcess(namesake);
        if (browserPid > 0) {
            ::kill(pid_t(browserPid), SIGKILL);
        }
    }
};

/// Marks every descriptor of the test program beyond the standard three close-on-exec, so that
/// the programs it starts get no more than a desktop's launcher gives them: whatever more the
/// browser holds came from the program.
void PassOnNoDescriptor()
{
    const QStringList numbers =
        QDir(QStringLiteral("/proc/self/fd"))
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &number : numbers) {
        const int fd = number.toInt();
        if (fd > 2) {
            ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
        }
    }
}

bool IsAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

class TestLeftoverLocks : public DisplayTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void leftoverChangesNothing_data();
    void leftoverChangesNothing();

private:
    void ShowAndClose(const UserHome &home, qint64 &closeMs, bool bySignal = false);
    void LeaveBehind(UserHome &home, Leftover leftover, Bystanders &bystanders);
    void OpenBrowser(UserHome &home, Bystanders &bystanders);
    int CloseBoundMs();

    qint64 m_slowestReferenceMs = 0;
};

// One start in the home: the main window shows, the window manager's close ends the program
// with status 0; closeMs is the time from the close request to the end.
void TestLeftoverLocks::ShowAndClose(const UserHome &home, qint64 &closeMs, bool bySignal)
{
    ProgramRun program(m_display, home);
    QVERIFY2(program.Pid() != 0, "the program did not start");
    const std::optional<WindowId> window = program.WaitForMainWindow(kMainWindowMs);
    QVERIFY2(window.has_value(),
             qPrintable(QStringLiteral("no main window (%1)").arg(program.Ending())));
    QElapsedTimer clock;
    clock.start();
    if (bySignal) {
        program.Signal(SIGTERM);
    } else {
        QVERIFY(m_display.RequestClose(*window));
    }
    QVERIFY2(program.WaitForEnd(kEndMs),
             qPrintable(QStringLiteral("still running %1 ms after the close").arg(kEndMs)));
    closeMs = clock.elapsed();
    QVERIFY2(program.Exited() && program.ExitCode() == 0, qPrintable(program.Ending()));
}

// The bound for a close: one close without leftovers is measured now, on this display, and
// the bound follows from the slowest of those measured so far in this run.
int TestLeftoverLocks::CloseBoundMs()
{
    UserHome home;
    if (!home.IsValid() || !home.WriteSettings("[SYSTEM]\nWEB-ADDRESS=" + kAddress + '\n')) {
        return 0;
    }
    qint64 closeMs = 0;
    ShowAndClose(home, closeMs);
    if (QTest::currentTestFailed()) {
        return 0;
    }
    m_slowestReferenceMs = std::max(m_slowestReferenceMs, closeMs);
    const int boundMs = kCloseMs + int(kCloseMargin * m_slowestReferenceMs);
    qInfo("a close without leftovers took %lld ms, the slowest %lld ms; the bound is %d ms",
          closeMs, m_slowestReferenceMs, boundMs);
    return boundMs;
}

// Runs the program and has it open its address (RENEW, F5); the browser it starts lingers
// after the program has closed.
void TestLeftoverLocks::OpenBrowser(UserHome &home, Bystanders &bystanders)
{
    QVERIFY(home.AddLingeringBrowser());
    PassOnNoDescriptor();
    ProgramRun program(m_display, home);
    const std::optional<WindowId> window = program.WaitForMainWindow(kMainWindowMs);
    QVERIFY2(window.has_value(), qPrintable(program.Ending()));
    QVERIFY(PressKey(m_display, *window, QStringLiteral("F5")));
    TRY_VERIFY_WITHIN(home.ReadBrowserRecord().has_value(), kMainWindowMs);
    bystanders.browserPid = home.ReadBrowserRecord()->pid;
    QVERIFY(m_display.RequestClose(*window));
    QVERIFY(program.WaitForEnd(kEndMs));
    QVERIFY2(program.Exited() && program.ExitCode() == 0, qPrintable(program.Ending()));
}

void TestLeftoverLocks::LeaveBehind(UserHome &home, Leftover leftover, Bystanders &bystanders)
{
    const QString settingsLock = home.SettingsFile() + QStringLiteral(".lock");
    const QString instanceLock = home.RuntimeFolder() + QStringLiteral("/varnatel.lock");
    switch (leftover) {
    case Leftover::Nothing:
        break;
    case Leftover::SettingsLockOfDeadOwnerWithRmlock:
        QVERIFY(WriteFile(settingsLock, LockNaming(DeadProcessId())));
        QVERIFY(WriteFile(settingsLock + QStringLiteral(".rmlock"), QByteArray()));
        break;
    case Leftover::SettingsLockOfLiveNamesake: {
        // A live process named "varnatel", as a reused process id would name one.
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        const QString namesake = bystanders.folder.filePath(QStringLiteral("varnatel"));
        QVERIFY(!sleep.isEmpty() && QFile::copy(sleep, namesake));
        bystanders.namesake.start(namesake, {QStringLiteral("600")});
        QVERIFY(bystanders.namesake.waitForStarted());
        QVERIFY(WriteFile(settingsLock, LockNaming(bystanders.namesake.processId())));
        break;
    }
    case Leftover::FreshEmptyInstanceLock:
        QVERIFY(WriteFile(instanceLock, QByteArray()));
        break;
    case Leftover::InstanceLockOfDeadOwnerWithRmlock:
        QVERIFY(WriteFile(instanceLock, LockNaming(DeadProcessId())));
        QVERIFY(WriteFile(instanceLock + QStringLiteral(".rmlock"), QByteArray()));
        break;
    case Leftover::InstanceKilledJustBefore: {
        ProgramRun program(m_display, home);
        QVERIFY2(program.WaitForMainWindow(kMainWindowMs).has_value(),
                 qPrintable(program.Ending()));
        program.Signal(SIGKILL);
        QVERIFY(program.WaitForEnd(kEndMs));
        break;
    }
    case Leftover::LingeringBrowser:
        OpenBrowser(home, bystanders);
        break;
    case Leftover::SettingsLockHeld:
        bystanders.heldLock = ::open(QFile::encodeName(settingsLock).constData(),
                                     O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(bystanders.heldLock >= 0 && ::flock(bystanders.heldLock, LOCK_EX) == 0);
        break;
    case Leftover::FifoForSettingsLock:
        QVERIFY(::mkfifo(QFile::encodeName(settingsLock).constData(), 0600) == 0);
        break;
    case Leftover::SocketForSettingsLock:
        QVERIFY(varnatel::testing::BindSocketFile(settingsLock));
        break;
    case Leftover::DeviceForSettingsLock:
        if (::getuid() != 0) {
            QSKIP("needs root to make a device node");
        }
        QVERIFY(::mknod(QFile::encodeName(settingsLock).constData(), S_IFCHR | 0600,
                        makedev(1, 3)) == 0);
        break;
    case Leftover::FolderForSettingsLock:
        QVERIFY(QDir().mkdir(settingsLock));
        break;
    case Leftover::LinkForSettingsLock:
        QVERIFY(WriteFile(bystanders.folder.filePath(QStringLiteral("target")), QByteArray()));
        QVERIFY(QFile::link(bystanders.folder.filePath(QStringLiteral("target")), settingsLock));
        break;
    }
}

void TestLeftoverLocks::leftoverChangesNothing_data()
{
    QTest::addColumn<int>("leftover");

    QTest::newRow("nothing") << int(Leftover::Nothing);
    QTest::newRow("a settings lock naming a dead owner, an empty .rmlock beside it")
        << int(Leftover::SettingsLockOfDeadOwnerWithRmlock);
    QTest::newRow("a settings lock naming a live process named varnatel")
        << int(Leftover::SettingsLockOfLiveNamesake);
    QTest::newRow("an empty varnatel.lock, made just now") << int(Leftover::FreshEmptyInstanceLock);
    QTest::newRow("a varnatel.lock naming a dead owner, an empty .rmlock beside it")
        << int(Leftover::InstanceLockOfDeadOwnerWithRmlock);
    QTest::newRow("the running instance SIGKILLed just before")
        << int(Leftover::InstanceKilledJustBefore);
    QTest::newRow("a browser of the last run still runs") << int(Leftover::LingeringBrowser);
    QTest::newRow("flock -x held on the settings lock by another process, then SIGTERM")
        << int(Leftover::SettingsLockHeld);
    QTest::newRow("a FIFO in place of the settings lock") << int(Leftover::FifoForSettingsLock);
    QTest::newRow("a socket in place of the settings lock") << int(Leftover::SocketForSettingsLock);
    QTest::newRow("a device in place of the settings lock") << int(Leftover::DeviceForSettingsLock);
    QTest::newRow("a folder in place of the settings lock") << int(Leftover::FolderForSettingsLock);
    QTest::newRow("a link in place of the settings lock") << int(Leftover::LinkForSettingsLock);
}

void TestLeftoverLocks::leftoverChangesNothing()
{
    QFETCH(int, leftover);
    const int boundMs = CloseBoundMs();
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(boundMs > 0);
    if (const QStringList missing = XDisplay::MissingPrograms({QStringLiteral("xdotool")});
        Leftover(leftover) == Leftover::LingeringBrowser && !missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(
            QStringLiteral("needs %1").arg(missing.join(QStringLiteral(", "))));
    }
    UserHome home;
    QVERIFY(home.IsValid());
    QVERIFY(home.WriteSettings("[SYSTEM]\nWEB-ADDRESS=" + kAddress + '\n'));
    Bystanders bystanders;
    LeaveBehind(home, Leftover(leftover), bystanders);
    if (QTest::currentTestFailed()) {
        return;
    }

    const bool lockBlocked = BlocksSettingsLock(Leftover(leftover));
    qint64 closeMs = 0;
    ShowAndClose(home, closeMs, Leftover(leftover) == Leftover::SettingsLockHeld);
    if (QTest::currentTestFailed()) {
        return;
    }
    // The close stored every key: the placement and the width were not in the file before.
    const std::optional<SettingsValues> stored =
        ReadWrittenSettings(home.ReadSettings().value_or("no file"));
    QVERIFY2(stored.has_value(), "the settings file is not one the program wrote whole");
    QCOMPARE(stored->value(kAddressKey), kAddress);
    QCOMPARE(stored->value(kWidthKey), QByteArray("5500"));
    QVERIFY(IsWholeNumber(stored->value(kLeftKey)) && IsWholeNumber(stored->value(kTopKey)));
    // No write waited for a lock and went ahead without it; with a lock that cannot be had,
    // the close said so once, however many values it stored.
    QFile log(home.LogFile());
    const QByteArray said = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    QVERIFY2(said.count(".ini.lock: ") == (lockBlocked ? 1 : 0), said.constData());

    if (Leftover(leftover) == Leftover::LingeringBrowser) {
        const std::optional<BrowserRecord> browser = home.ReadBrowserRecord();
        QVERIFY2(IsAlive(browser->pid), "the browser ended with the program");
        QVERIFY2(browser->foreignDescriptors.isEmpty(),
                 qPrintable(QStringLiteral("the browser inherited: %1")
                                .arg(browser->foreignDescriptors.join(QStringLiteral(", ")))));
    }

    // Checked after what the close left behind, so that a slow close is told apart from one
    // that waited for a lock.
    const int closeBoundMs = boundMs + (lockBlocked ? kLockWaitMs : 0);
    QVERIFY2(closeMs <= closeBoundMs,
             qPrintable(QStringLiteral("the close took %1 ms, more than %2 ms")
                            .arg(closeMs)
                            .arg(closeBoundMs)));

    // The next start works as well.
    ShowAndClose(home, closeMs);
}

QTEST_GUILESS_MAIN(TestLeftoverLocks)
#include "tst_leftover_locks.moc"
