// Settings survive crashes: the real program, started again and again on a private X display
// with a settings file that changes from cycle to cycle, is ended at random moments: closed
// the ordinary way (SIGTERM or the window manager's close), or killed with SIGKILL, also while
// it saves. After every cycle the file must still be one that the program wrote whole, and
// each key must hold either the value it had before the start or the one the close stores.
//
// Several programs run at once, each with its own settings and runtime folders, so that the
// 2.6-second splash does not make the test long. The plan of the cycles comes from a fixed
// seed; the moments at which the signals land still vary from run to run.

#include "built_in_settings.h"
#include "display_test_case.h"
#include "program_run.h"
#include "settings_text.h"
#include "user_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <tuple>

using namespace varnatel;
using namespace varnatel::reliability;
using namespace varnatel::xtest;

namespace {

constexpr int kCycles = 200;
constexpr int kLanes = 8;
constexpr quint32 kSeed = 20041211;

/// Random moments are drawn up to here: most fall into the 2.6-second splash, the rest into
/// the first moments of the main window.
constexpr int kLatestRandomMomentMs = 3400;
/// A kill after a close request lands within this time, which a save of the test's file
/// takes: before the save, part-way through it, or after it.
constexpr int kLatestKillAfterCloseMs = 60;
/// Deadlines that only a hung program reaches.
constexpr int kMainWindowMs = 20000;
constexpr int kEndMs = 15000;
constexpr int kPollMs = 5;
/// Whether the process blocks or catches SIGTERM now (its SigBlk and SigCgt masks in
/// /proc/PID/status). Once the program's main() has begun, it always does one or the other;
/// before that (while the dynamic loader still loads Qt, which takes over a second on a busy
/// machine) SIGTERM meets its default action and ends the process the default way.
bool HandlesTermination(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    const quint64 bit = quint64(1) << (SIGTERM - 1);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigBlk:") || line.startsWith("SigCgt:")) {
            bool ok = false;
            const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            if (ok && (mask & bit)) {
                return true;
            }
        }
    }
    return false;
}

/// Keys of a section that the program does not know: they must come through every save.
constexpr int kForeignKeys = 1500;

enum class Ending
{
    /// SIGKILL at a random moment.
    KillAtRandom,
    /// SIGTERM at a random moment: during the splash it ends the program without storing,
    /// later it closes the window, which stores.
    TerminateAtRandom,
    /// SIGTERM once the main window shows, then SIGKILL a random moment later.
    TerminateThenKill,
    /// The window manager's close once the main window shows, sometimes followed by SIGKILL.
    CloseByWindowManager,
};

const char *NameOf(Ending ending)
{
    switch (ending) {
    case Ending::KillAtRandom:
        return "SIGKILL at a random moment";
    case Ending::TerminateAtRandom:
        return "SIGTERM at a random moment";
    case Ending::TerminateThenKill:
        return "SIGTERM, then SIGKILL";
    case Ending::CloseByWindowManager:
        return "window manager's close";
    }
    return "";
}

/// What one key may hold after a cycle: its value before the start (nothing: absent), or the
/// value that a close stores (nothing: any whole number, for a placement the window manager
/// chooses).
struct KeyOutcome
{
    std::optional<QByteArray> before;
    std::optional<QByteArray> stored;
};

/// One cycle: the file it starts with, how it ends and what each key may hold afterwards.
struct Cycle
{
    int number = 0;
    Ending ending = Ending::KillAtRandom;
    int momentMs = 0;
    /// For the endings after the main window: the delay of the SIGKILL; nothing for none.
    std::optional<int> killDelayMs;
    QByteArray fileBefore;
    QMap<QString, KeyOutcome> keys;
};

/// A width as the user might have edited it, and the text the program stores for it.
std::pair<QByteArray, QByteArray> WidthTexts(QRandomGenerator &random)
{
    const int whole = random.bounded(5000, 9000);
    const int tenth = random.bounded(10);
    const QByteArray edited = QByteArray::number(whole) + '.' + QByteArray::number(tenth) + '0';
    if (whole < 5500) {
        return {edited, "5500"};
    }
    return {edited, tenth == 0 ? QByteArray::number(whole)
                               : QByteArray::number(whole) + '.' + QByteArray::number(tenth)};
}

/// A position as the user might have edited it, with a leading zero that the program drops.
QByteArray EditedPosition(QRandomGenerator &random)
{
    return '0' + QByteArray::number(random.bounded(1, 800));
}

Cycle PlanCycle(int number, QRandomGenerator &random)
{
    Cycle cycle;
    cycle.number = number;
    const int kind = random.bounded(100);
    cycle.ending = kind < 30   ? Ending::KillAtRandom
                   : kind < 60 ? Ending::TerminateAtRandom
                   : kind < 85 ? Ending::TerminateThenKill
                               : Ending::CloseByWindowManager;
    cycle.momentMs = random.bounded(kLatestRandomMomentMs);
    if (cycle.ending == Ending::TerminateThenKill ||
        (cycle.ending == Ending::CloseByWindowManager && random.bounded(2) == 0)) {
        cycle.killDelayMs = random.bounded(kLatestKillAfterCloseMs);
    }

    SettingsValues file;
    // Each key is missing now and then: the close then stores the default.
    if (random.bounded(4) != 0) {
        const QByteArray address = "http://example.com/cycle" + QByteArray::number(number) +
                                   "/img" + QByteArray::number(random.bounded(1000, 9999)) + ".jpg";
        file.insert(kAddressKey, address);
        cycle.keys.insert(kAddressKey, {address, address});
    } else {
        cycle.keys.insert(kAddressKey, {std::nullopt, HomePageAddress().toUtf8()});
    }
    if (random.bounded(4) != 0) {
        const auto [edited, stored] = WidthTexts(random);
        file.insert(kWidthKey, edited);
        cycle.keys.insert(kWidthKey, {edited, stored});
    } else {
        cycle.keys.insert(kWidthKey, {std::nullopt, QByteArray("5500")});
    }
    // The step settings, as the user may have written them: a close stores them as they were
    // read, and a missing one with its default.
    const QByteArray size = '0' + QByteArray::number(random.bounded(1, 100));
    const QByteArray skip = random.bounded(2) != 0 ? "1" : "yes";
    for (const auto &[key, value, fallback] :
         {std::tuple{kStepSizeKey, size, QByteArray("1")},
          std::tuple{kSkipMissingKey, skip, QByteArray("0")}}) {
        if (random.bounded(4) != 0) {
            file.insert(key, value);
            cycle.keys.insert(key, {value, value});
        } else {
            cycle.keys.insert(key, {std::nullopt, fallback});
        }
    }
    if (random.bounded(4) != 0) {
        // The close stores where the window is: there, or moved fully onto the screen when
        // the window no longer fits there at its new width.
        const QByteArray left = EditedPosition(random);
        const QByteArray top = EditedPosition(random);
        file.insert(kLeftKey, left);
        file.insert(kTopKey, top);
        cycle.keys.insert(kLeftKey, {left, std::nullopt});
        cycle.keys.insert(kTopKey, {top, std::nullopt});
    } else {
        cycle.keys.insert(kLeftKey, {});
        cycle.keys.insert(kTopKey, {});
    }
    // A section the program does not know, large enough that a save takes a while.
    const QByteArray filler(60, char('a' + number % 26));
    for (int key = 0; key < kForeignKeys; ++key) {
        const QString name = QStringLiteral("NOTES/K%1").arg(key, 4, 10, QChar(u'0'));
        const QByteArray value = QByteArray::number(number) + filler;
        file.insert(name, value);
        cycle.keys.insert(name, {value, value});
    }
    cycle.fileBefore = WriteSettingsText(file);
    return cycle;
}

bool MatchesStored(const KeyOutcome &outcome, const std::optional<QByteArray> &value)
{
    if (!value) {
        return false;
    }
    return outcome.stored ? *value == *outcome.stored : IsWholeNumber(*value);
}

/// What a cycle left in the file, for the tallies.
enum class FileState
{
    Unchanged,
    PartlyStored,
    Stored
};

/// One program at a time, in a home of its own.
struct Lane
{
    std::unique_ptr<UserHome> home;
    std::unique_ptr<ProgramRun> program;
    Cycle cycle;
    QElapsedTimer clock;
    /// When the program was asked to end; -1 before that.
    qint64 endAskedAtMs = -1;
    /// Whether the program blocked or caught SIGTERM just before a random SIGTERM was sent.
    bool handledTermination = true;
    /// When the SIGKILL that follows a close is due; -1 for none.
    qint64 killDueAtMs = -1;
    bool sawMainWindow = false;
};

} // namespace

class TestSettingsCrashStress : public DisplayTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void settingsSurviveEveryEnding();

private:
    bool StartCycle(Lane &lane, const Cycle &cycle);
    bool DriveLane(Lane &lane, const QMap<qint64, WindowId> &mainWindows);
    bool FinishCycle(Lane &lane);
    bool CheckFile(const Lane &lane, FileState &state);

    QString m_failure;

    // Tallies for the summary.
    QMap<QString, int> m_endings;
    int m_unchanged = 0;
    int m_partlyStored = 0;
    int m_stored = 0;
    int m_endedBeforeHandlers = 0;
    int m_reachedMainWindow = 0;
    QList<qint64> m_closeDurationsMs;
    QSet<QString> m_leftovers;
};

bool TestSettingsCrashStress::StartCycle(Lane &lane, const Cycle &cycle)
{
    lane.cycle = cycle;
    lane.endAskedAtMs = -1;
    lane.killDueAtMs = -1;
    lane.sawMainWindow = false;
    lane.handledTermination = true;
    if (!lane.home->WriteSettings(cycle.fileBefore)) {
        m_failure = QStringLiteral("cycle %1: cannot write the settings file").arg(cycle.number);
        return false;
    }
    lane.program = std::make_unique<ProgramRun>(m_display, *lane.home);
    lane.clock.start();
    if (lane.program->Pid() == 0) {
        m_failure = QStringLiteral("cycle %1: the program did not start").arg(cycle.number);
        return false;
    }
    return true;
}

// Moves one lane on by what is due now; false when the cycle failed (m_failure says why).
bool TestSettingsCrashStress::DriveLane(Lane &lane, const QMap<qint64, WindowId> &mainWindows)
{
    ProgramRun &program = *lane.program;
    const Cycle &cycle = lane.cycle;
    const qint64 now = lane.clock.elapsed();
    const std::optional<WindowId> window = mainWindows.contains(program.Pid())
                                               ? std::optional(mainWindows.value(program.Pid()))
                                               : std::nullopt;
    const bool running = program.IsRunning();

    if (lane.endAskedAtMs < 0) {
        if (!running) {
            m_failure = QStringLiteral("cycle %1: the program ended by itself (%2) after %3 ms")
                            .arg(cycle.number)
                            .arg(program.Ending())
                            .arg(now);
            return false;
        }
        const bool atRandom =
            cycle.ending == Ending::KillAtRandom || cycle.ending == Ending::TerminateAtRandom;
        if (atRandom && now >= cycle.momentMs) {
            lane.sawMainWindow = window.has_value();
            lane.handledTermination = HandlesTermination(program.Pid());
            program.Signal(cycle.ending == Ending::KillAtRandom ? SIGKILL : SIGTERM);
            lane.endAskedAtMs = now;
        } else if (!atRandom && window) {
            lane.sawMainWindow = true;
            if (cycle.ending == Ending::TerminateThenKill) {
                program.Signal(SIGTERM);
            } else if (!m_display.RequestClose(*window)) {
                m_failure = QStringLiteral("cycle %1: the close request failed").arg(cycle.number);
                return false;
            }
            lane.endAskedAtMs = now;
            lane.killDueAtMs = cycle.killDelayMs ? now + *cycle.killDelayMs : -1;
        } else if (!atRandom && now > kMainWindowMs) {
            m_failure =
                QStringLiteral("cycle %1: no main window after %2 ms").arg(cycle.number).arg(now);
            return false;
        }
        return true;
    }

    if (running && lane.killDueAtMs >= 0 && now >= lane.killDueAtMs) {
        program.Signal(SIGKILL);
        lane.killDueAtMs = -1;
    }
    if (running && now - lane.endAskedAtMs > kEndMs) {
        m_failure = QStringLiteral("cycle %1 (%2): the program still runs %3 ms after it was "
                                   "asked to end")
                        .arg(cycle.number)
                        .arg(QString::fromLatin1(NameOf(cycle.ending)))
                        .arg(now - lane.endAskedAtMs);
        return false;
    }
    if (!running) {
        const bool ok = FinishCycle(lane);
        lane.program.reset();
        return ok;
    }
    return true;
}

bool TestSettingsCrashStress::FinishCycle(Lane &lane)
{
    const Cycle &cycle = lane.cycle;
    ProgramRun &program = *lane.program;
    const qint64 endedAfterMs = lane.clock.elapsed() - lane.endAskedAtMs;
    ++m_endings[QString::fromLatin1(NameOf(cycle.ending))];
    m_reachedMainWindow += lane.sawMainWindow ? 1 : 0;

    const bool closed = cycle.ending == Ending::TerminateAtRandom ||
                        ((cycle.ending == Ending::TerminateThenKill ||
                          cycle.ending == Ending::CloseByWindowManager) &&
                         !cycle.killDelayMs);
    if (closed) {
        // A termination signal before the program's main() has begun (while the dynamic
        // loader runs) ends it the default way; it stores nothing then either.
        if (!program.Exited() && cycle.ending == Ending::TerminateAtRandom &&
            !lane.handledTermination) {
            ++m_endedBeforeHandlers;
        } else if (!program.Exited() || program.ExitCode() != 0) {
            m_failure = QStringLiteral("cycle %1 (%2): the program ended with %3, not exit 0")
                            .arg(cycle.number)
                            .arg(QString::fromLatin1(NameOf(cycle.ending)))
                            .arg(program.Ending());
            return false;
        }
    }

    FileState state = FileState::Unchanged;
    if (!CheckFile(lane, state)) {
        return false;
    }
    if (closed && lane.sawMainWindow) {
        // A close of the shown window stores every key.
        if (state != FileState::Stored) {
            m_failure = QStringLiteral("cycle %1 (%2): the close did not store every key")
                            .arg(cycle.number)
                            .arg(QString::fromLatin1(NameOf(cycle.ending)));
            return false;
        }
        m_closeDurationsMs.append(endedAfterMs);
    }
    if (closed && !lane.sawMainWindow && state != FileState::Unchanged &&
        lane.endAskedAtMs < 2000) {
        // Well inside the splash: nothing may be stored.
        m_failure = QStringLiteral("cycle %1: SIGTERM after %2 ms, in the splash, stored settings")
                        .arg(cycle.number)
                        .arg(lane.endAskedAtMs);
        return false;
    }
    m_unchanged += state == FileState::Unchanged ? 1 : 0;
    m_partlyStored += state == FileState::PartlyStored ? 1 : 0;
    m_stored += state == FileState::Stored ? 1 : 0;
    return true;
}

bool TestSettingsCrashStress::CheckFile(const Lane &lane, FileState &state)
{
    const Cycle &cycle = lane.cycle;
    const QString context = QStringLiteral("cycle %1 (%2, %3 ms after the start)")
                                .arg(cycle.number)
                                .arg(QString::fromLatin1(NameOf(cycle.ending)))
                                .arg(lane.endAskedAtMs);
    for (const QString &name :
         QDir(lane.home->SettingsFolder()).entryList(QDir::Files | QDir::Hidden)) {
        if (name != u"Varnatel.ini" && name != u"Varnatel.ini.lock") {
            m_leftovers.insert(name);
        }
    }
    const std::optional<QByteArray> bytes = lane.home->ReadSettings();
    if (!bytes) {
        m_failure = context + QStringLiteral(": the settings file is gone");
        return false;
    }
    if (*bytes == cycle.fileBefore) {
        state = FileState::Unchanged;
        return true;
    }
    const std::optional<SettingsValues> values = ReadWrittenSettings(*bytes);
    if (!values) {
        m_failure = context + QStringLiteral(": the file is not whole (%1 bytes): %2")
                                  .arg(bytes->size())
                                  .arg(QString::fromUtf8(bytes->right(200)));
        return false;
    }
    bool allStored = true;
    for (auto key = cycle.keys.cbegin(); key != cycle.keys.cend(); ++key) {
        const std::optional<QByteArray> value =
            values->contains(key.key()) ? std::optional(values->value(key.key())) : std::nullopt;
        const bool stored = MatchesStored(key.value(), value);
        if (value != key.value().before && !stored) {
            m_failure = context + QStringLiteral(": %1 holds \"%2\", neither its old value \"%3\" "
                                                 "nor the one a close stores")
                                      .arg(key.key(),
                                           value ? QString::fromUtf8(*value) : QStringLiteral("-"),
                                           QString::fromUtf8(key.value().before.value_or("-")));
            return false;
        }
        allStored = allStored && stored;
    }
    for (const QString &key : values->keys()) {
        if (!cycle.keys.contains(key)) {
            m_failure = context + QStringLiteral(": a key appeared from nowhere: %1").arg(key);
            return false;
        }
    }
    state = allStored ? FileState::Stored : FileState::PartlyStored;
    return true;
}

void TestSettingsCrashStress::settingsSurviveEveryEnding()
{
    QRandomGenerator random(kSeed);
    std::vector<Lane> lanes(kLanes);
    for (Lane &lane : lanes) {
        lane.home = std::make_unique<UserHome>();
        QVERIFY(lane.home->IsValid());
    }
    QElapsedTimer total;
    total.start();
    int planned = 0;
    int finished = 0;
    while (finished < kCycles) {
        // One look at the display serves every lane.
        QMap<qint64, WindowId> mainWindows;
        for (const ClientWindow &window : m_display.ClientWindows()) {
            if (window.viewable && window.title == ProgramRun::kMainWindowTitle) {
                mainWindows.insert(window.pid, window.id);
            }
        }
        for (Lane &lane : lanes) {
            if (!lane.program && planned < kCycles) {
                QVERIFY2(StartCycle(lane, PlanCycle(++planned, random)), qPrintable(m_failure));
            } else if (lane.program) {
                QVERIFY2(DriveLane(lane, mainWindows), qPrintable(m_failure));
                finished += lane.program ? 0 : 1;
            }
        }
        QTest::qWait(kPollMs);
    }

    std::sort(m_closeDurationsMs.begin(), m_closeDurationsMs.end());
    QStringList endings;
    for (auto ending = m_endings.cbegin(); ending != m_endings.cend(); ++ending) {
        endings.append(QStringLiteral("%1: %2").arg(ending.key()).arg(ending.value()));
    }
    qInfo("%d cycles in %.1f s, %d programs at a time; %s", kCycles, total.elapsed() / 1000.0,
          kLanes, qPrintable(endings.join(QStringLiteral(", "))));
    qInfo("files afterwards: %d unchanged, %d partly stored, %d fully stored; %d cycles reached "
          "the main window; %d SIGTERMs came before the program's handlers",
          m_unchanged, m_partlyStored, m_stored, m_reachedMainWindow, m_endedBeforeHandlers);
    if (!m_closeDurationsMs.isEmpty()) {
        qInfo("a close that stores took %lld ms (median), %lld ms at most",
              m_closeDurationsMs[m_closeDurationsMs.size() / 2], m_closeDurationsMs.last());
    }
    if (!m_leftovers.isEmpty()) {
        qInfo("files left beside the settings file: %s",
              qPrintable(QStringList(m_leftovers.values()).join(QStringLiteral(", "))));
    }
}

QTEST_GUILESS_MAIN(TestSettingsCrashStress)
#include "tst_settings_crash_stress.moc"
