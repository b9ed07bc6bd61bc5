// One instance under a race: ten starts of the real program by the same user at the same
// moment leave exactly one running instance; the other nine end at once, with exit status 0
// and without a word on their standard output or error. The one closes the ordinary way, and
// a later start runs again. Done with a fresh runtime folder and with the lock files that killed
// instances and starts leave behind, which mean nothing.

#include "display_test_case.h"
#include "program_run.h"
#include "user_home.h"
#include "wall_clock_wait.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/file.h>
#include <vector>

using namespace varnatel::reliability;
using namespace varnatel::xtest;

namespace {

constexpr int kStarts = 10;
/// Deadline for the nine that must end at once (they end within milliseconds).
constexpr int kSecondStartsEndMs = 10000;
/// Deadline for the main window: the splash alone takes 2.6 s.
constexpr int kMainWindowMs = 30000;
constexpr int kCloseMs = 10000;
/// Time for every waiting start to reach the gate before it opens.
constexpr int kGateSettleMs = 500;

/// What the runtime folder holds before the race.
enum class LockBefore
{
    /// Nothing.
    None,
    /// The lock of an instance that was killed while it ran.
    OfKilledInstance,
    /// An empty lock made just now, as a start killed while it created its lock leaves it.
    Empty,
    /// A lock naming a dead owner, with the empty ".rmlock" of an interrupted clean-up.
    OfDeadOwnerWithRmlock,
};

QString LockFileOf(const UserHome &home)
{
    return home.RuntimeFolder() + QStringLiteral("/varnatel.lock");
}

/// Holds a file locked; programs started through it wait until Open.
class StartGate
{
public:
    StartGate() : m_file(m_folder.filePath(QStringLiteral("gate")))
    {
        m_locked = m_file.open(QIODevice::WriteOnly) && flock(m_file.handle(), LOCK_EX) == 0;
    }
    bool IsLocked() const { return m_locked; }
    QString Path() const { return m_file.fileName(); }
    void Open()
    {
        flock(m_file.handle(), LOCK_UN);
        m_locked = false;
    }

private:
    QTemporaryDir m_folder;
    QFile m_file;
    bool m_locked = false;
};

} // namespace

class TestSingleInstanceRace : public DisplayTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void tenStartsLeaveOne_data();
    void tenStartsLeaveOne();

private:
    void LeaveLock(const UserHome &home, LockBefore lock);
};

void TestSingleInstanceRace::LeaveLock(const UserHome &home, LockBefore lock)
{
    if (lock == LockBefore::Empty) {
        QFile file(LockFileOf(home));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (lock == LockBefore::OfDeadOwnerWithRmlock) {
        QFile file(LockFileOf(home));
        QVERIFY(file.open(QIODevice::WriteOnly) &&
                file.write("2999999\nvarnatel\nlocalhost\n") > 0);
        QFile rmlock(LockFileOf(home) + QStringLiteral(".rmlock"));
        QVERIFY(rmlock.open(QIODevice::WriteOnly));
    } else if (lock == LockBefore::OfKilledInstance) {
        ProgramRun program(m_display, home);
        QVERIFY(program.WaitForMainWindow(kMainWindowMs).has_value());
        program.Signal(SIGKILL);
        QVERIFY(program.WaitForEnd(kCloseMs));
        QVERIFY(QFile::exists(LockFileOf(home)));
    }
}

void TestSingleInstanceRace::tenStartsLeaveOne_data()
{
    QTest::addColumn<int>("lockBefore");

    QTest::newRow("a fresh runtime folder, round 1") << int(LockBefore::None);
    QTest::newRow("a fresh runtime folder, round 2") << int(LockBefore::None);
    QTest::newRow("a fresh runtime folder, round 3") << int(LockBefore::None);
    QTest::newRow("the lock of a killed instance") << int(LockBefore::OfKilledInstance);
    QTest::newRow("an empty lock of a start killed just now") << int(LockBefore::Empty);
    QTest::newRow("a lock naming a dead owner, an empty .rmlock beside it")
        << int(LockBefore::OfDeadOwnerWithRmlock);
}

void TestSingleInstanceRace::tenStartsLeaveOne()
{
    QFETCH(int, lockBefore);

    const UserHome home;
    QVERIFY(home.IsValid());
    LeaveLock(home, LockBefore(lockBefore));
    if (QTest::currentTestFailed()) {
        return;
    }

    StartGate gate;
    QVERIFY(gate.IsLocked());
    QTemporaryDir logs;
    std::vector<std::unique_ptr<ProgramRun>> starts;
    for (int i = 0; i < kStarts; ++i) {
        ProgramRun::Options options;
        options.logFile = logs.filePath(QStringLiteral("start%1.log").arg(i));
        options.startGate = gate.Path();
        starts.push_back(std::make_unique<ProgramRun>(m_display, home, options));
        QVERIFY(starts.back()->Pid() != 0);
    }
    QTest::qWait(kGateSettleMs);
    for (const auto &start : starts) {
        QVERIFY2(start->IsRunning(), "a start ended before the gate opened");
    }
    gate.Open();

    // All but one end at once; the one that is left runs on.
    TRY_VERIFY_WITHIN(std::count_if(starts.begin(), starts.end(),
                                    [](const auto &start) { return start->IsRunning(); }) <= 1,
                      kSecondStartsEndMs);
    std::vector<ProgramRun *> running;
    for (int i = 0; i < kStarts; ++i) {
        ProgramRun &start = *starts[i];
        if (start.IsRunning()) {
            running.push_back(&start);
            continue;
        }
        QVERIFY2(start.Exited() && start.ExitCode() == 0,
                 qPrintable(QStringLiteral("start %1 ended with %2").arg(i).arg(start.Ending())));
        QFile log(logs.filePath(QStringLiteral("start%1.log").arg(i)));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY2(log.size() == 0,
                 qPrintable(QStringLiteral("start %1 said: %2").arg(i).arg(log.readAll())));
    }
    // The one left shows its window (a start still on its way to ending would not).
    std::optional<WindowId> window;
    if (running.size() == 1) {
        window = running.front()->WaitForMainWindow(kMainWindowMs);
    }
    QVERIFY2(running.size() == 1 && window.has_value(),
             qPrintable(QStringLiteral("%1 starts ran on; the one left shows %2 main window")
                            .arg(running.size())
                            .arg(window ? QStringLiteral("a") : QStringLiteral("no"))));

    // It is the only main window of these starts.
    ProgramRun &survivor = *running.front();
    QSet<qint64> pids;
    for (const auto &start : starts) {
        pids.insert(start->Pid());
    }
    int mainWindows = 0;
    for (const ClientWindow &client : m_display.ClientWindows()) {
        mainWindows += pids.contains(client.pid) && client.title == ProgramRun::kMainWindowTitle;
    }
    QCOMPARE(mainWindows, 1);

    // It closes the ordinary way; then the next start is the one instance again.
    QVERIFY(m_display.RequestClose(*window));
    QVERIFY(survivor.WaitForEnd(kCloseMs));
    QVERIFY2(survivor.Exited() && survivor.ExitCode() == 0, qPrintable(survivor.Ending()));
    ProgramRun next(m_display, home);
    QVERIFY2(next.WaitForMainWindow(kMainWindowMs).has_value(),
             qPrintable(QStringLiteral("the start after the race shows no main window (%1)")
                            .arg(next.Ending())));
    next.Signal(SIGTERM);
    QVERIFY(next.WaitForEnd(kCloseMs));
    QCOMPARE(next.ExitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSingleInstanceRace)
#include "tst_single_instance_race.moc"
