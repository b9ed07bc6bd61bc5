// The command line against the real program: --next, --back, --renew and an address, answered by
// the running instance on X11 and in a Wayland session (through Xwayland and natively), or
// carried out by a program that a start which finds none starts in the background (its terminal
// free at once, a closed terminal still ending the program); --help, --version and misuses;
// commands from a shortcut, which leave the window and the keyboard alone; a start-up error's
// box, which refuses commands, the one that started the program too; a hung instance, a command
// interrupted before and after it was carried out, a stale socket and the desktop entry's
// actions; an instance of another version on either side; and a channel that stray connections
// cannot clog (the commands in every state of the window: tst_e2e).

#include "child_process.h"
#include "message_frame.h"
#include "missing_tool.h"
#include "program_home.h"
#include "wall_clock_wait.h"
#include "wayland_session.h"
#include "x_session.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace varnatel;
using namespace varnatel::e2e;
using namespace varnatel::xtest;

namespace {

/// Deadline for a start: the splash alone takes 2.6 s.
constexpr int kStartMs = 30000;
/// How long a command waits for the running instance's answer: a search for a page that is
/// there (10 s), the browser's start (1 s) and room for a busy machine.
constexpr int kAnswerBoundMs = 13000;
/// Deadline for a command line to end: its own bound is about 13 s.
constexpr int kRunMs = 30000;

const QString kX11 = QStringLiteral("x11");
const QString kXwayland = QStringLiteral("wayland-xwayland");
const QString kWayland = QStringLiteral("wayland-native");

const QString kGallery = QStringLiteral("https://example.com/gallery/");
const QByteArray kStored =
    QByteArrayLiteral("[SYSTEM]\nWEB-ADDRESS=https://example.com/gallery/img007.jpg\n");

const QByteArray kStarting =
    QByteArrayLiteral("Varnatel is still starting; try again once its window shows.\n");
const QByteArray kNoAnswer =
    QByteArrayLiteral("Varnatel is running but did not answer within 13 seconds.\n");
const QByteArray kOtherVersion =
    QByteArrayLiteral("Another version of Varnatel is running and cannot read this request; "
                      "close it, then try again.");

QString Picture(const char *name)
{
    return kGallery + QString::fromLatin1(name);
}

QByteArray Line(const char *name)
{
    return Picture(name).toUtf8() + '\n';
}

/// Processor time the process has used so far, in clock ticks.
qint64 ProcessorTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The fields after the command's name, which ends with the last ")": utime is the 12th,
    // stime the 13th.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

/// Whether the process has a socket open: a later start that has connected to the channel.
bool HasSocket(qint64 pid)
{
    const QDir folder(QStringLiteral("/proc/%1/fd").arg(pid));
    const QStringList descriptors = folder.entryList(QDir::Files | QDir::System);
    return std::any_of(descriptors.begin(), descriptors.end(), [&folder](const QString &name) {
        char target[64] = {};
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        return ::readlink(path.constData(), target, sizeof target - 1) > 0 &&
               std::strncmp(target, "socket:", 7) == 0;
    });
}

/// What the process's descriptor refers to, as /proc names it ("/dev/null", "/dev/pts/3").
QString DescriptorTarget(qint64 pid, int descriptor)
{
    return QFileInfo(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(descriptor)).symLinkTarget();
}

int OpenDescriptors(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files).size());
}

/// A connection to the channel from this test, bypassing the program: it sends what it is told.
class ChannelConnection
{
public:
    /// Connects to the socket, waiting at most timeoutMs for a place in its queue.
    ChannelConnection(const QString &path, int timeoutMs)
        : m_descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (m_descriptor < 0 || std::size_t(name.size()) >= sizeof address.sun_path) {
            return;
        }
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        // A blocking connect waits for a place in a full queue at most this long.
        const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        m_connected =
            ::setsockopt(m_descriptor, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0 &&
            ::connect(m_descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) ==
                0;
    }
    ~ChannelConnection()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    ChannelConnection(const ChannelConnection &) = delete;
    ChannelConnection &operator=(const ChannelConnection &) = delete;

    bool IsConnected() const { return m_connected; }

    /// Sends all of the data.
    bool Write(const QByteArray &data) const
    {
        return ::send(m_descriptor, data.constData(), std::size_t(data.size()), MSG_NOSIGNAL) ==
               data.size();
    }

    /// Whether the program has closed its end; what it sent before is read away.
    bool IsClosedByPeer() const
    {
        char buffer[256];
        for (;;) {
            const ssize_t size = ::recv(m_descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
            if (size == 0 || (size < 0 && errno != EAGAIN && errno != EINTR)) {
                return true;
            }
            if (size < 0 && errno == EAGAIN) {
                return false;
            }
        }
    }

    /// The first line the program sends, "\n" included, within timeoutMs; what came when the
    /// time ran out or the program closed its end first.
    QByteArray ReadLine(int timeoutMs) const
    {
        QElapsedTimer clock;
        clock.start();
        QByteArray received;
        while (!received.contains('\n') && clock.elapsed() < timeoutMs) {
            pollfd readable{m_descriptor, POLLIN, 0};
            if (::poll(&readable, 1, int(timeoutMs - clock.elapsed())) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t size = ::recv(m_descriptor, buffer, sizeof buffer, 0);
            if (size <= 0) {
                break;
            }
            received.append(buffer, size);
        }
        return received;
    }

    /// The first message the program sends, within timeoutMs.
    std::optional<QJsonObject> ReadMessage(int timeoutMs) const
    {
        QElapsedTimer clock;
        clock.start();
        FrameReader reader(1024 * 1024);
        for (;;) {
            if (std::optional<QJsonObject> message = reader.Next()) {
                return message;
            }
            pollfd readable{m_descriptor, POLLIN, 0};
            if (reader.Broken() || clock.elapsed() >= timeoutMs ||
                (::poll(&readable, 1, int(timeoutMs - clock.elapsed())) > 0 &&
                 reader.ReadFrom(m_descriptor) != FrameReader::Read::Took)) {
                return std::nullopt;
            }
        }
    }

private:
    int m_descriptor;
    bool m_connected = false;
};

/// Holds the instance lock of the home in a process of its own, as an instance that a start cannot
/// reach would: flock itself holds the lock (-o: not the command it runs), so it ends with flock.
bool HoldLock(QProcess &holder, const ProgramHome &home)
{
    DieWithTestProgram(holder);
    holder.start(QStringLiteral("flock"),
                 {QStringLiteral("-x"), QStringLiteral("-o"), home.LockFile(),
                  QStringLiteral("sleep"), QStringLiteral("60")});
    return holder.waitForStarted(kRunMs);
}

/// The address of the home's channel socket.
sockaddr_un ChannelAddress(const ProgramHome &home)
{
    const QByteArray path = QFile::encodeName(home.SocketFile());
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(),
                std::min(std::size_t(path.size()), sizeof address.sun_path - 1));
    return address;
}

std::unique_ptr<ChannelConnection> Connect(const ProgramHome &home)
{
    auto connection = std::make_unique<ChannelConnection>(home.SocketFile(), kRunMs);
    return connection->IsConnected() ? std::move(connection) : nullptr;
}

} // namespace

class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void runningInstance_answersEachCommand_data();
    void runningInstance_answersEachCommand();
    void noInstance_startsInTheBackgroundAndCarriesOut_data();
    void noInstance_startsInTheBackgroundAndCarriesOut();
    void noInstance_closedTerminalEndsTheStartedProgram();
    void noInstance_unansweredCommandEndsAtItsBound();
    void noInstance_commandLeavesTheKeyboardWhereItIs_data();
    void noInstance_commandLeavesTheKeyboardWhereItIs();
    void printsAndEnds_withOrWithoutInstance_data();
    void printsAndEnds_withOrWithoutInstance();
    void commandFromShortcut_leavesTheWindowAndTheFocusAlone_data();
    void commandFromShortcut_leavesTheWindowAndTheFocusAlone();
    void startupError_refusesCommandsAtOnce_data();
    void startupError_refusesCommandsAtOnce();
    void hungInstance_answeredWithinDeadline();
    void interruptedCommand_endsBySignal_data();
    void interruptedCommand_endsBySignal();
    void staleSocket_deadlineThenFreshStart();
    void otherVersionInstance_toldAtOnce();
    void otherVersionStart_toldAtOnce();
    void desktopActions_stepTheRunningInstance();
    void silentConnections_closedAndRequestInPieces();
    void outOfDescriptors_noSpinAndStillHeard();
    void connectLoop_everyLaterStartHeard();

private:
    void AddSessionRows() const;
    ProgramHome &NewHome(const QString &session);
    QProcess &StartReady(ProgramHome &home, const QStringList &arguments = {});

    XSession m_x;
    WaylandSession m_wayland;
    bool m_haveWayland = false;
    std::unique_ptr<ProgramHome> m_home;
};

void TestCommands::initTestCase()
{
    const QStringList missing = XSession::MissingTools() + WaylandSession::MissingTools();
    if (!missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(
            QStringLiteral("Missing for the command-line tests: %1").arg(missing.join(u' ')));
    }
    QVERIFY2(QFileInfo(ProgramHome::Program()).isExecutable(), E2E_VARNATEL_PROGRAM);
    const QString error = m_x.Start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString waylandError = m_wayland.Start();
    QVERIFY2(waylandError.isEmpty(), qPrintable(waylandError));
}

void TestCommands::cleanupTestCase()
{
    m_wayland.Stop();
    m_x.Stop();
}

void TestCommands::cleanup()
{
    if (QTest::currentTestFailed() && m_home) {
        qWarning("Program output:\n%s", m_home->Log().constData());
    }
    m_home.reset();
}

void TestCommands::AddSessionRows() const
{
    QTest::addColumn<QString>("session");
    for (const QString &session : {kX11, kXwayland, kWayland}) {
        QTest::newRow(qPrintable(session)) << session;
    }
}

ProgramHome &TestCommands::NewHome(const QString &session)
{
    m_home = std::make_unique<ProgramHome>(
        session == kX11        ? m_x.Environment()
        : session == kXwayland ? m_wayland.ProgramEnvironment(WaylandSession::WithXwayland)
                               : m_wayland.ProgramEnvironment(WaylandSession::WithoutXwayland));
    m_home->WriteSettings(kStored);
    return *m_home;
}

// Starts the instance and returns once it takes commands: once it listens (before that, a
// command would start an instance of its own), an address sent again and again is refused
// while it starts and taken once its window shows (and opens nothing).
QProcess &TestCommands::StartReady(ProgramHome &home, const QStringList &arguments)
{
    QProcess &program = home.Start(ProgramHome::Program(), arguments);
    const bool ready =
        WaitUntil([&] { return QFileInfo::exists(home.SocketFile()); }, kStartMs) &&
        WaitUntil([&] { return home.RunToEnd({Picture("img007.jpg")}, kRunMs).exitCode == 0; },
                  kStartMs);
    if (!ready) {
        qWarning("The program did not become ready for commands");
    }
    return program;
}

void TestCommands::runningInstance_answersEachCommand_data()
{
    AddSessionRows();
}

// Each command as a later start sends it, in one run: what it prints, its exit status, what
// the browser receives and what the box holds at the end.
void TestCommands::runningInstance_answersEachCommand()
{
    QFETCH(QString, session);
    ProgramHome &home = NewHome(session);
    QProcess &program = home.Start();

    // Refused at once while the splash shows: never queued.
    TRY_VERIFY_WITHIN(QFileInfo::exists(home.SocketFile()), kStartMs);
    const ProgramHome::Run early = home.RunToEnd({QStringLiteral("--next")}, kRunMs);
    QCOMPARE(early.exitCode, 1);
    QCOMPARE(early.err, kStarting);
    QCOMPARE(early.out, QByteArray());
    TRY_VERIFY_WITHIN(home.RunToEnd({Picture("img007.jpg")}, kRunMs).exitCode == 0, kStartMs);

    const struct
    {
        QStringList arguments;
        int exitCode;
        QByteArray out;
        QByteArray err;
        QString opened;
    } steps[] = {
        {{QStringLiteral("--next")}, 0, Line("img008.jpg"), {}, Picture("img008.jpg")},
        {{QStringLiteral("--next")}, 0, Line("img009.jpg"), {}, Picture("img009.jpg")},
        {{QStringLiteral("--back")}, 0, Line("img008.jpg"), {}, Picture("img008.jpg")},
        {{QStringLiteral("--renew")}, 0, Line("img008.jpg"), {}, Picture("img008.jpg")},
        {{Picture("cover.jpg")}, 0, {}, {}, {}},
        {{QStringLiteral("--back")}, 1, {}, "This address has no number.\n", {}},
        {{QStringLiteral("--renew")}, 0, Line("cover.jpg"), {}, Picture("cover.jpg")},
        {{QStringLiteral("ftp://example.com/img1.jpg")}, 0, {}, {}, {}},
        {{QStringLiteral("--next")}, 1, {}, "Only http and https addresses can be opened.\n", {}},
        {{QString()}, 0, {}, {}, {}},
        {{QStringLiteral("--renew")}, 1, {}, "The address box is empty.\n", {}},
        {{QStringLiteral("--version")}, 0, "Varnatel 1.0\n", {}, {}},
        {{Picture("img010.jpg")}, 0, {}, {}, {}},
        {{}, 0, {}, {}, {}},
        {{QStringLiteral("--next")}, 0, Line("img011.jpg"), {}, Picture("img011.jpg")},
    };
    QList<QStringList> opened;
    for (const auto &step : steps) {
        const ProgramHome::Run run = home.RunToEnd(step.arguments, kRunMs);
        const QByteArray what = "varnatel " + step.arguments.join(u' ').toUtf8();
        QVERIFY2(run.exitCode == step.exitCode,
                 what + " ended with " + QByteArray::number(run.exitCode) + ": " + run.err);
        QVERIFY2(run.out == step.out, what + " printed " + run.out);
        QVERIFY2(run.err == step.err, what + " said " + run.err);
        if (!step.opened.isEmpty()) {
            opened.append({step.opened});
        }
        TRY_COMPARE_WITHIN(home.OpenedAddresses(), opened, kRunMs);
    }

    // The box holds what the commands left in it, as a click leaves it: stored at the close.
    ::kill(pid_t(program.processId()), SIGTERM);
    TRY_COMPARE_WITHIN(program.state(), QProcess::NotRunning, kRunMs);
    QCOMPARE(home.Setting(QStringLiteral("SYSTEM"), QStringLiteral("WEB-ADDRESS")),
             Picture("img011.jpg"));
}

void TestCommands::noInstance_startsInTheBackgroundAndCarriesOut_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("firstOpened");
    QTest::addColumn<QString>("inBox");
    for (const QString &session : {kX11, kXwayland, kWayland}) {
        QTest::addRow("%s --next", qPrintable(session))
            << session << QStringLiteral("--next") << Picture("img008.jpg")
            << Picture("img008.jpg");
        QTest::addRow("%s --back", qPrintable(session))
            << session << QStringLiteral("--back") << Picture("img006.jpg")
            << Picture("img006.jpg");
        QTest::addRow("%s ADDRESS", qPrintable(session))
            << session << Picture("img100.jpg") << QString() << Picture("img100.jpg");
    }
}

// With no Varnatel running, the command starts it in the background: the splash, then the main
// window and the command once the window shows (an address replaces the stored one from the
// start); the command then ends with the step's status, and the program runs on in a process
// group of its own in the command's session, with nothing to read, standard output on
// /dev/null and standard error where the command's went.
void TestCommands::noInstance_startsInTheBackgroundAndCarriesOut()
{
    QFETCH(QString, session);
    QFETCH(QString, argument);
    QFETCH(QString, firstOpened);
    QFETCH(QString, inBox);

    ProgramHome &home = NewHome(session);
    QProcess &command = home.Start(ProgramHome::Program(), {argument});
    TRY_VERIFY_WITHIN(QFileInfo::exists(home.SocketFile()), kStartMs);
    // While it starts, nothing is opened yet, and the command waits.
    QCOMPARE(home.RunToEnd({QStringLiteral("--renew")}, kRunMs).err, kStarting);
    QCOMPARE(home.OpenedAddresses(), QList<QStringList>());
    const qint64 instance = home.InstancePid();
    QVERIFY(instance > 0 && instance != command.processId());

    TRY_COMPARE_WITHIN(command.state(), QProcess::NotRunning, kStartMs);
    QCOMPARE(command.exitStatus(), QProcess::NormalExit);
    QCOMPARE(command.exitCode(), 0);
    QCOMPARE(home.OpenedAddresses(),
             firstOpened.isEmpty() ? QList<QStringList>() : QList<QStringList>{{firstOpened}});
    if (!firstOpened.isEmpty()) {
        QVERIFY2(home.Log().contains(firstOpened.toUtf8() + '\n'), home.Log().constData());
    }
    QCOMPARE(home.InstancePid(), instance);
    QCOMPARE(::getpgid(pid_t(instance)), pid_t(instance));
    QVERIFY(::getpgid(pid_t(instance)) != ::getpgid(0));
    QCOMPARE(::getsid(pid_t(instance)), ::getsid(0));
    QCOMPARE(DescriptorTarget(instance, STDIN_FILENO), QStringLiteral("/dev/null"));
    QCOMPARE(DescriptorTarget(instance, STDOUT_FILENO), QStringLiteral("/dev/null"));
    QVERIFY2(DescriptorTarget(instance, STDERR_FILENO).endsWith(QStringLiteral("/program.log")),
             qPrintable(DescriptorTarget(instance, STDERR_FILENO)));

    // The box holds it: RENEW opens it.
    TRY_VERIFY_WITHIN(home.RunToEnd({QStringLiteral("--renew")}, kRunMs).exitCode == 0, kStartMs);
    TRY_COMPARE_WITHIN(home.OpenedAddresses().value(firstOpened.isEmpty() ? 0 : 1),
                       QStringList{inBox}, kRunMs);
    ::kill(pid_t(instance), SIGTERM);
    TRY_COMPARE_WITHIN(home.InstancePid(), 0, kRunMs);
    QCOMPARE(home.Setting(QStringLiteral("SYSTEM"), QStringLiteral("WEB-ADDRESS")), inBox);
}

// A first start with a command from a terminal: the command gives the terminal back once it has
// stepped, the program it started keeps the terminal as its standard error and stays in its
// session, and closing the terminal ends the program the ordinary way, storing the box.
void TestCommands::noInstance_closedTerminalEndsTheStartedProgram()
{
    ProgramHome &home = NewHome(kX11);
    int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
    const auto closeTerminal = qScopeGuard([&terminal] {
        if (terminal >= 0) {
            ::close(terminal);
        }
    });
    const QByteArray side = ::ptsname(terminal);
    QVERIFY(::fcntl(terminal, F_SETFL, O_NONBLOCK) == 0);
    // The command runs as a shell runs it in a terminal: a session of its own, the terminal its
    // controlling one and its standard streams.
    QProcess inTerminal;
    DieWithTestProgram(inTerminal);
    inTerminal.setProcessEnvironment(home.Environment());
    inTerminal.setChildProcessModifier([side] {
        ::setsid();
        const int opened = ::open(side.constData(), O_RDWR);
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            ::dup2(opened, stream);
        }
    });
    inTerminal.start(ProgramHome::Program(), {QStringLiteral("--next")});
    QVERIFY(inTerminal.waitForStarted(kRunMs));
    // The command leads the terminal's session.
    const auto session = pid_t(inTerminal.processId());
    TRY_COMPARE_WITHIN(inTerminal.state(), QProcess::NotRunning, kStartMs);
    QCOMPARE(inTerminal.exitStatus(), QProcess::NormalExit);
    QCOMPARE(inTerminal.exitCode(), 0);
    QByteArray printed(4096, '\0');
    printed.truncate(std::max<ssize_t>(::read(terminal, printed.data(), printed.size()), 0));
    QVERIFY2(printed.startsWith(Picture("img008.jpg").toUtf8() + "\r\n"), printed.constData());

    const qint64 instance = home.InstancePid();
    QVERIFY(instance > 0);
    QCOMPARE(DescriptorTarget(instance, STDERR_FILENO), QString::fromLocal8Bit(side));
    QCOMPARE(::getsid(pid_t(instance)), session);
    QCOMPARE(::getpgid(pid_t(instance)), pid_t(instance));
    ::close(std::exchange(terminal, -1));
    TRY_COMPARE_WITHIN(home.InstancePid(), 0, kRunMs);
    QCOMPARE(home.Setting(QStringLiteral("SYSTEM"), QStringLiteral("WEB-ADDRESS")),
             Picture("img008.jpg"));
}

// The program that a command started stops before its window shows (as a hung start would): the
// command ends after the splash and a command's wait (room for a search of missing pages and the
// browser's start), 15.6 s, with status 1 and why, and nothing is opened.
void TestCommands::noInstance_unansweredCommandEndsAtItsBound()
{
    ProgramHome &home = NewHome(kX11);
    QElapsedTimer clock;
    clock.start();
    QProcess &command = home.Start(ProgramHome::Program(), {QStringLiteral("--next")});
    qint64 instance = 0;
    TRY_VERIFY_WITHIN((instance = home.InstancePid()) > 0 && instance != command.processId(),
                      kStartMs);
    ::kill(pid_t(instance), SIGSTOP);
    TRY_COMPARE_WITHIN(command.state(), QProcess::NotRunning, kStartMs);
    const qint64 waited = clock.elapsed();
    QCOMPARE(command.exitStatus(), QProcess::NormalExit);
    QCOMPARE(command.exitCode(), 1);
    QVERIFY2(home.Log().contains("Varnatel was started but did not answer within 15.6 seconds.\n"),
             home.Log().constData());
    QVERIFY2(waited >= 15500, qPrintable(QString::number(waited)));
    // The stopped program is left in a process group of its own that nobody waits for, which the
    // system ends with SIGHUP (and SIGCONT); it has stepped nothing.
    ::kill(pid_t(instance), SIGCONT);
    TRY_COMPARE_WITHIN(home.InstancePid(), 0, kStartMs);
    QCOMPARE(home.OpenedAddresses(), QList<QStringList>());
}

void TestCommands::printsAndEnds_withOrWithoutInstance_data()
{
    QTest::addColumn<QString>("language"); // LANGUAGE, "ja" for a Japanese session
    QTest::addColumn<bool>("running");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("usageOnOut");
    QTest::addColumn<QByteArray>("problem"); // a misuse's first line on standard error

    for (const bool running : {false, true}) {
        const char *where = running ? "running" : "alone";
        QTest::addRow("%s --help", where)
            << QString() << running << QStringList{"--help"} << 0 << true << QByteArray();
        QTest::addRow("%s -h", where)
            << QString() << running << QStringList{"-h"} << 0 << true << QByteArray();
        QTest::addRow("%s --version", where)
            << QString() << running << QStringList{"--version"} << 0 << false << QByteArray();
        QTest::addRow("%s unknown option", where)
            << QString() << running << QStringList{"--bogus"} << 2 << false
            << QByteArray("varnatel: unknown option '--bogus'");
        QTest::addRow("%s next without its dashes", where)
            << QString() << running << QStringList{"next"} << 2 << false
            << QByteArray("varnatel: 'next' is not an address; did you mean '--next'?");
        QTest::addRow("%s two addresses on two lines", where)
            << QString() << running << QStringList{Picture("a1.jpg") + u'\n' + Picture("a2.jpg")}
            << 2 << false
            << QByteArray("varnatel: an address cannot hold a line break; give one address");
        QTest::addRow("%s two addresses", where)
            << QString() << running << QStringList{Picture("a1.jpg"), Picture("a2.jpg")} << 2
            << false << QByteArray("varnatel: only one address can be given");
        QTest::addRow("%s two commands", where)
            << QString() << running << QStringList{"--next", "--back"} << 2 << false
            << QByteArray("varnatel: only one of --next, --back, --renew, --take and an address "
                          "can be given");
    }
    // In Japanese: "varnatel: " and the polite form, 。 between two sentences, none at the end.
    const QString ja = QStringLiteral("ja");
    QTest::newRow("Japanese --help")
        << ja << false << QStringList{"--help"} << 0 << true << QByteArray();
    QTest::newRow("Japanese running unknown option")
        << ja << true << QStringList{"--bogus"} << 2 << false
        << QByteArray("varnatel: 「--bogus」は不明なオプションです");
    QTest::newRow("Japanese next without its dashes")
        << ja << false << QStringList{"next"} << 2 << false
        << QByteArray("varnatel: 「next」はアドレスではありません。「--next」のことですか？");
    QTest::newRow("Japanese two addresses on two lines")
        << ja << false << QStringList{Picture("a1.jpg") + u'\n' + Picture("a2.jpg")} << 2 << false
        << QByteArray("varnatel: アドレスには改行を含められません。アドレスは一つだけ指定して"
                      "ください");
    QTest::newRow("Japanese two addresses")
        << ja << false << QStringList{Picture("a1.jpg"), Picture("a2.jpg")} << 2 << false
        << QByteArray("varnatel: 指定できるアドレスは一つだけです");
    QTest::newRow("Japanese two commands")
        << ja << false << QStringList{"--next", "--back"} << 2 << false
        << QByteArray("varnatel: --next、--back、--renew、--take とアドレスのうち、指定できるのは"
                      "一つだけです");
}

// The usage (every option on a line of its own) and the version, or a misuse told in one line
// with the way to the usage on standard error: nothing else happens, whether Varnatel runs or
// not.
void TestCommands::printsAndEnds_withOrWithoutInstance()
{
    QFETCH(QString, language);
    QFETCH(bool, running);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(bool, usageOnOut);
    QFETCH(QByteArray, problem);

    ProgramHome &home = NewHome(kX11);
    const bool japanese = language == u"ja";
    if (japanese) {
        home.SetVariable(QStringLiteral("LANGUAGE"), language);
        home.SetVariable(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    }
    if (running) {
        StartReady(home);
    }
    const QByteArray files = home.Snapshot();
    const ProgramHome::Run run = home.RunToEnd(arguments, kRunMs);
    QCOMPARE(run.exitCode, exitCode);
    const auto isUsage = [&](const QByteArray &text) {
        return text.startsWith(japanese ? "使い方: varnatel " : "Usage: varnatel ") &&
               text.contains("\n  --next[=N] ") && text.contains("\n  --back[=N] ") &&
               text.contains("\n  --renew ") && text.contains("\n  ADDRESS ") &&
               text.contains("--help ") && text.contains("--version ");
    };
    QCOMPARE(isUsage(run.out), usageOnOut);
    if (!problem.isEmpty()) {
        QCOMPARE(run.err, problem + (japanese ? QByteArray("\n詳しくは「varnatel --help」を実行して"
                                                           "ください。\n")
                                              : QByteArray("\nTry 'varnatel --help' for more "
                                                           "information.\n")));
        QCOMPARE(run.out, QByteArray());
    }
    if (arguments == QStringList{"--version"}) {
        QCOMPARE(run.out, QByteArray("Varnatel 1.0\n"));
    }
    QCOMPARE(home.Snapshot(), files);
    QCOMPARE(home.OpenedAddresses(), QList<QStringList>());
    QCOMPARE(m_x.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                         QStringLiteral("^Varnatel")})
                 .size(),
             running ? 1 : 0);
}

void TestCommands::commandFromShortcut_leavesTheWindowAndTheFocusAlone_data()
{
    QTest::addColumn<bool>("minimised");
    QTest::newRow("window behind another program's") << false;
    QTest::newRow("window minimised") << true;
}

// As a global shortcut runs it: another program's window (the browser's, here a stand-in) has
// the focus and keeps it while the commands step the series, fail (a browser that cannot be
// started, no browser link to take from) and show their message; the window is neither raised
// nor restored. Only an address brings Varnatel forward.
void TestCommands::commandFromShortcut_leavesTheWindowAndTheFocusAlone()
{
    QFETCH(bool, minimised);

    ProgramHome &home = NewHome(kX11);
    const qint64 pid = StartReady(home).processId();
    WindowId main = 0;
    TRY_VERIFY_WITHIN((main = m_x.MainWindowOf(pid)) != 0, kStartMs);

    QProcess browser;
    const WindowId other = m_x.ShowStandIn(browser, QStringLiteral("stand-in browser"), kRunMs);
    QVERIFY(other != 0);
    TRY_VERIFY_WITHIN(m_x.Activate(other), kRunMs);
    if (minimised) {
        m_x.Tool(QStringLiteral("xdotool"),
                 {QStringLiteral("windowminimize"), QString::number(main)});
        TRY_VERIFY_WITHIN(!m_x.Info(main) || !m_x.Info(main)->viewable, kRunMs);
    }
    const auto active = [&] {
        return m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
    };
    // Bottom to top, as the window manager stacks its clients.
    const auto stacking = [&] {
        return m_x.Tool(QStringLiteral("xprop"),
                        {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    };
    const auto above = [&](WindowId upper, WindowId lower) {
        const QByteArray list = stacking();
        const auto place = [&list](WindowId window) {
            return list.indexOf("0x" + QByteArray::number(qulonglong(window), 16));
        };
        return place(lower) >= 0 && place(upper) > place(lower);
    };
    TRY_COMPARE_WITHIN(active(), QByteArray::number(other), kRunMs);
    QVERIFY(above(other, main));

    for (const char *option : {"--next", "--next", "--back"}) {
        QCOMPARE(home.RunToEnd({QString::fromLatin1(option)}, kRunMs).exitCode, 0);
    }
    TRY_COMPARE_WITHIN(home.OpenedAddresses().size(), 3, kRunMs);
    QCOMPARE(home.OpenedAddresses().constLast(), QStringList{Picture("img008.jpg")});
    // Failures, each with its message in the window's bar.
    QCOMPARE(home.RunToEnd({QStringLiteral("--take")}, kRunMs).exitCode, 1);
    QVERIFY(home.SetOpenerEnd("3"));
    QCOMPARE(home.RunToEnd({QStringLiteral("--next")}, kRunMs).exitCode, 1);
    QTest::qWait(500);
    QCOMPARE(active(), QByteArray::number(other));
    QVERIFY(above(other, main));
    const std::optional<WindowInfo> info = m_x.Info(main);
    QCOMPARE(info && info->viewable, !minimised);

    QVERIFY(home.SetOpenerEnd({}));
    QCOMPARE(home.RunToEnd({Picture("img020.jpg")}, kRunMs).exitCode, 0);
    TRY_COMPARE_WITHIN(active(), QByteArray::number(main), kRunMs);
    KillProcess(browser);
}

void TestCommands::noInstance_commandLeavesTheKeyboardWhereItIs_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("windowTakesTheKeyboard");
    QTest::newRow("--next") << QStringLiteral("--next") << false;
    QTest::newRow("--renew") << QStringLiteral("--renew") << false;
    QTest::newRow("ADDRESS") << Picture("img100.jpg") << true;
}

// A global shortcut's command when no Varnatel runs yet: the window it starts shows, but the
// window the user is in (the browser's, here a stand-in) keeps the keyboard, so that the browser
// that gets the step comes forward as with a running Varnatel. An address brings the window up.
void TestCommands::noInstance_commandLeavesTheKeyboardWhereItIs()
{
    QFETCH(QString, argument);
    QFETCH(bool, windowTakesTheKeyboard);

    ProgramHome &home = NewHome(kX11);
    QProcess browser;
    const WindowId other = m_x.ShowStandIn(browser, QStringLiteral("stand-in browser"), kRunMs);
    QVERIFY(other != 0);
    TRY_VERIFY_WITHIN(m_x.Activate(other), kRunMs);
    const auto active = [&] {
        return m_x.Tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
    };
    TRY_COMPARE_WITHIN(active(), QByteArray::number(other), kRunMs);

    QProcess &command = home.Start(ProgramHome::Program(), {argument});
    TRY_COMPARE_WITHIN(command.state(), QProcess::NotRunning, kStartMs);
    QCOMPARE(command.exitCode(), 0);
    const qint64 instance = home.InstancePid();
    WindowId main = 0;
    TRY_VERIFY_WITHIN((main = m_x.MainWindowOf(instance)) != 0 && m_x.Info(main) &&
                          m_x.Info(main)->viewable,
                      kStartMs);
    if (windowTakesTheKeyboard) {
        TRY_COMPARE_WITHIN(active(), QByteArray::number(main), kRunMs);
    } else {
        QTest::qWait(500);
        QCOMPARE(active(), QByteArray::number(other));
        // Clicked on, the window takes the keyboard as any window does.
        QVERIFY(m_x.Activate(main));
        TRY_COMPARE_WITHIN(active(), QByteArray::number(main), kRunMs);
    }
    ::kill(pid_t(instance), SIGTERM);
    TRY_COMPARE_WITHIN(home.InstancePid(), 0, kRunMs);
    KillProcess(browser);
}

void TestCommands::startupError_refusesCommandsAtOnce_data()
{
    QTest::addColumn<bool>("commandStarts");
    QTest::newRow("a later command") << false;
    QTest::newRow("the command that starts it") << true;
}

// A start-up error's message box showing: a command is refused at once with the reason, also the
// one that started the program, which ends at once while the box stays.
void TestCommands::startupError_refusesCommandsAtOnce()
{
    QFETCH(bool, commandStarts);
    QTemporaryDir tree;
    const QString withoutLibrary =
        ProgramHome::CopyOfProgram(tree, QFileInfo(E2E_COMPONENT_LIBRARY).fileName(), QString());
    QVERIFY(!withoutLibrary.isEmpty());
    ProgramHome &home = NewHome(kX11);
    ProgramHome::Run run;
    if (commandStarts) {
        QProcess command;
        DieWithTestProgram(command);
        command.setProcessEnvironment(home.Environment());
        command.start(withoutLibrary, {QStringLiteral("--next")});
        // Ended at once, well before the splash and a command's wait would have passed.
        QVERIFY(command.waitForFinished(kStartMs));
        QCOMPARE(command.exitStatus(), QProcess::NormalExit);
        run.exitCode = command.exitCode();
        run.err = command.readAllStandardError();
    } else {
        home.Start(withoutLibrary);
        TRY_VERIFY_WITHIN(QFileInfo::exists(home.SocketFile()), kStartMs);
        TRY_VERIFY_WITHIN(
            (run = home.RunToEnd({QStringLiteral("--next")}, kRunMs)).err != kStarting, kStartMs);
    }
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QByteArray("Varnatel could not start; see its message.\n"));
    // The message box is still up.
    QVERIFY(home.InstancePid() > 0);
    TRY_VERIFY_WITHIN(!m_x.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                   QString::number(home.InstancePid())})
                           .isEmpty(),
                      kStartMs);
}

// A hung instance: the command says so and ends within about 13 s; its command is not carried
// out later when the instance comes back, and the next one is.
void TestCommands::hungInstance_answeredWithinDeadline()
{
    ProgramHome &home = NewHome(kX11);
    const qint64 pid = StartReady(home).processId();
    // The time an answered command takes in this run bounds the overhead of starting one.
    const ProgramHome::Run answered = home.RunToEnd({Picture("img007.jpg")}, kRunMs);
    QCOMPARE(answered.exitCode, 0);

    ::kill(pid_t(pid), SIGSTOP);
    const ProgramHome::Run hung = home.RunToEnd({QStringLiteral("--next")}, kRunMs);
    ::kill(pid_t(pid), SIGCONT);
    QCOMPARE(hung.exitCode, 1);
    QCOMPARE(hung.err, kNoAnswer);
    QVERIFY2(hung.milliseconds >= kAnswerBoundMs - 100 &&
                 hung.milliseconds <= kAnswerBoundMs + 3 * answered.milliseconds + 1000,
             qPrintable(QStringLiteral("ended after %1 ms; an answered command took %2 ms")
                            .arg(hung.milliseconds)
                            .arg(answered.milliseconds)));

    const ProgramHome::Run back = home.RunToEnd({QStringLiteral("--back")}, kRunMs);
    QCOMPARE(back.exitCode, 0);
    QCOMPARE(back.out, Line("img006.jpg"));
    TRY_COMPARE_WITHIN(home.OpenedAddresses(), QList<QStringList>{{Picture("img006.jpg")}}, kRunMs);
}

void TestCommands::interruptedCommand_endsBySignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("when");
    const QString hung = QStringLiteral("before the instance acts");
    const QString acted = QStringLiteral("after the step, while the browser starts");
    const QString splash = QStringLiteral("during the splash of the program it started");
    QTest::newRow("SIGINT (Ctrl+C), before the instance acts") << SIGINT << hung;
    QTest::newRow("SIGTERM, before the instance acts") << SIGTERM << hung;
    QTest::newRow("SIGHUP, before the instance acts") << SIGHUP << hung;
    QTest::newRow("SIGINT (Ctrl+C), after the step") << SIGINT << acted;
    QTest::newRow("SIGINT (Ctrl+C), during the splash of the program it started")
        << SIGINT << splash;
}

// A waiting command, interrupted: it ends by that very signal (a shell sees 128 + its number, 130
// for Ctrl+C), never as a success. Before the instance acted on it, nothing of it is done: a hung
// instance, once it runs again, carries out nothing of it, and a program that the command started
// in the background shows its window and steps nothing. Once the instance has stepped (it waits
// for the browser's start before it answers), the step stands.
void TestCommands::interruptedCommand_endsBySignal()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, when);
    ProgramHome &home = NewHome(kX11);
    const bool splash = when.startsWith(QStringLiteral("during the splash"));
    const bool acted = when.startsWith(QStringLiteral("after the step"));
    qint64 pid = 0;
    if (!splash) {
        pid = StartReady(home).processId();
    }
    if (acted) {
        QVERIFY(home.SetOpenerEnd("hang"));
    } else if (!splash) {
        ::kill(pid_t(pid), SIGSTOP);
    }
    QProcess &command = home.Start(ProgramHome::Program(), {QStringLiteral("--next")});
    if (splash) {
        TRY_VERIFY_WITHIN(QFileInfo::exists(home.SocketFile()), kStartMs);
        pid = home.InstancePid();
        QVERIFY(pid > 0 && pid != command.processId());
    } else if (acted) {
        TRY_COMPARE_WITHIN(home.OpenedAddresses().size(), 1, kRunMs);
    } else {
        TRY_VERIFY_WITHIN(HasSocket(command.processId()), kRunMs);
    }
    ::kill(pid_t(command.processId()), signalNumber);
    TRY_COMPARE_WITHIN(command.state(), QProcess::NotRunning, kRunMs);
    if (!splash && !acted) {
        ::kill(pid_t(pid), SIGCONT);
    }
    QCOMPARE(command.exitStatus(), QProcess::CrashExit);
    QCOMPARE(command.exitCode(), signalNumber);

    if (splash) {
        WindowId main = 0;
        TRY_VERIFY_WITHIN((main = m_x.MainWindowOf(pid)) != 0, kStartMs);
        QTest::qWait(500);
    }
    QCOMPARE(home.OpenedAddresses(),
             acted ? QList<QStringList>{{Picture("img008.jpg")}} : QList<QStringList>());
    QVERIFY(home.SetOpenerEnd({}));
    const char *next = acted ? "img009.jpg" : "img008.jpg";
    const ProgramHome::Run run = home.RunToEnd({QStringLiteral("--next")}, kRunMs);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, Line(next));
    QCOMPARE(home.OpenedAddresses().constLast(), QStringList{Picture(next)});
}

// A killed instance leaves its socket behind. While something else holds the lock, a command
// finds nobody listening and says so within about 13 s; once the lock is free, the command starts
// Varnatel as usual, which replaces the stale socket and carries the command out.
void TestCommands::staleSocket_deadlineThenFreshStart()
{
    ProgramHome &home = NewHome(kX11);
    QProcess &killed = StartReady(home);
    ::kill(pid_t(killed.processId()), SIGKILL);
    TRY_COMPARE_WITHIN(killed.state(), QProcess::NotRunning, kRunMs);
    QVERIFY(QFileInfo::exists(home.SocketFile()));

    QProcess holder;
    QVERIFY(HoldLock(holder, home));
    TRY_VERIFY_WITHIN(home.RunToEnd({}, kRunMs).exitCode == 0 &&
                          home.RunToEnd({QStringLiteral("--next")}, kRunMs).err == kNoAnswer,
                      kRunMs);
    KillProcess(holder);
    QCOMPARE(home.OpenedAddresses(), QList<QStringList>());

    home.Start(ProgramHome::Program(), {QStringLiteral("--next")});
    TRY_COMPARE_WITHIN(home.OpenedAddresses(), QList<QStringList>{{Picture("img008.jpg")}},
                       kStartMs);
    QVERIFY(home.InstancePid() > 0);
    QCOMPARE(home.RunToEnd({QStringLiteral("--next")}, kRunMs).out, Line("img009.jpg"));
}

// An instance of the channel of lines that came before this version reads a request as a line:
// the message is no request to it, so it closes the connection at once. A command, and a start
// without arguments too, then ends at once with status 1 and says why, instead of waiting out
// its deadline; nothing was carried out, and the instance was asked once.
void TestCommands::otherVersionInstance_toldAtOnce()
{
    ProgramHome &home = NewHome(kX11);
    QProcess holder;
    QVERIFY(HoldLock(holder, home));

    const sockaddr_un address = ChannelAddress(home);
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(::bind(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
    QVERIFY(::listen(server, 8) == 0);
    std::atomic<int> lines = 0;
    std::thread lineChannel([&] {
        for (;;) {
            const int connection = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                return;
            }
            QByteArray received;
            char buffer[4096];
            ssize_t size = 0;
            while (!received.contains('\n') &&
                   (size = ::recv(connection, buffer, sizeof buffer, 0)) > 0) {
                received.append(buffer, size);
            }
            lines += received.contains('\n') ? 1 : 0;
            ::close(connection);
        }
    });
    const auto stopLineChannel = qScopeGuard([&] {
        ::shutdown(server, SHUT_RDWR);
        lineChannel.join();
        ::close(server);
        ::unlink(address.sun_path);
    });

    for (const QStringList &arguments : {QStringList{QStringLiteral("--next")}, QStringList{}}) {
        const int before = lines;
        const ProgramHome::Run run = home.RunToEnd(arguments, kRunMs);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, kOtherVersion + '\n');
        QCOMPARE(lines - before, 1);
    }
    QCOMPARE(home.OpenedAddresses(), QList<QStringList>());
    KillProcess(holder);
}

// A start of the channel of lines before this version, and a message of a later version (a key
// this one does not know), are answered at once with the line the channel of lines reads as a
// failure and prints: the running instance of this version cannot read them, and carries out
// nothing.
void TestCommands::otherVersionStart_toldAtOnce()
{
    ProgramHome &home = NewHome(kX11);
    StartReady(home);
    const QByteArray answer = "failed " + kOtherVersion.toBase64() + '\n';
    for (const QByteArray &request :
         {QByteArray("next lang=en-US\n"),
          Frame({{QStringLiteral("type"), QStringLiteral("next")}, {QStringLiteral("id"), 2}})}) {
        std::unique_ptr<ChannelConnection> connection = Connect(home);
        QVERIFY(connection);
        QVERIFY(connection->Write(request));
        QCOMPARE(connection->ReadLine(kRunMs), answer);
    }
    QCOMPARE(home.OpenedAddresses(), QList<QStringList>());
}

// The desktop entry's actions, run as a dock runs them, step the running instance.
void TestCommands::desktopActions_stepTheRunningInstance()
{
    QFile entry(QStringLiteral(E2E_DESKTOP_ENTRY));
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(entry.readAll());
    const QRegularExpression actionsLine(QStringLiteral("^Actions=(.*)$"),
                                         QRegularExpression::MultilineOption);
    QStringList actions = actionsLine.match(text).captured(1).split(u';', Qt::SkipEmptyParts);
    QCOMPARE(actions, (QStringList{"Back", "Next", "Renew", "Take"}));
    // Take asks a browser with the link; tst_browser_link runs it there.
    actions.removeLast();

    ProgramHome &home = NewHome(kX11);
    StartReady(home);
    const QMap<QString, QString> expected{{QStringLiteral("Back"), Picture("img006.jpg")},
                                          {QStringLiteral("Next"), Picture("img007.jpg")},
                                          {QStringLiteral("Renew"), Picture("img007.jpg")}};
    QList<QStringList> opened;
    for (const QString &action : actions) {
        const QRegularExpression execLine(
            QStringLiteral(R"(^\[Desktop Action %1\]\n(?:[^[].*\n)*?Exec=(.*)$)").arg(action),
            QRegularExpression::MultilineOption);
        QStringList command = execLine.match(text).captured(1).split(u' ');
        QCOMPARE(command.takeFirst(), QStringLiteral("varnatel"));
        const ProgramHome::Run run = home.RunToEnd(command, kRunMs);
        QVERIFY2(run.exitCode == 0, qPrintable(action + u' ' + QString::fromUtf8(run.err)));
        opened.append({expected.value(action)});
        TRY_COMPARE_WITHIN(home.OpenedAddresses(), opened, kRunMs);
    }
}

// Connections that never send are closed after a short while and never block a later start;
// a request that comes in two pieces is heard.
void TestCommands::silentConnections_closedAndRequestInPieces()
{
    ProgramHome &home = NewHome(kX11);
    const qint64 pid = StartReady(home).processId();
    const int descriptors = OpenDescriptors(pid);

    std::vector<std::unique_ptr<ChannelConnection>> silent;
    for (int i = 0; i < 200; ++i) {
        if (auto socket = Connect(home)) {
            silent.push_back(std::move(socket));
        }
    }
    QVERIFY(!silent.empty());
    const ProgramHome::Run heard = home.RunToEnd({QStringLiteral("--renew")}, kRunMs);
    QCOMPARE(heard.exitCode, 0);
    const auto allClosed = [&] {
        return std::all_of(silent.begin(), silent.end(),
                           [](const auto &socket) { return socket->IsClosedByPeer(); });
    };
    TRY_VERIFY_WITHIN(allClosed(), kRunMs);
    TRY_VERIFY_WITHIN(OpenDescriptors(pid) <= descriptors, kRunMs);

    std::unique_ptr<ChannelConnection> pieces = Connect(home);
    QVERIFY(pieces);
    const QByteArray request = Frame({{QStringLiteral("type"), QStringLiteral("next")}});
    QVERIFY(pieces->Write(request.left(6)));
    QTest::qWait(100);
    QVERIFY(pieces->Write(request.mid(6)));
    QCOMPARE(pieces->ReadMessage(kRunMs),
             std::optional(QJsonObject{{QStringLiteral("result"), QStringLiteral("done")},
                                       {QStringLiteral("text"), Picture("img008.jpg")}}));
}

// The instance runs out of descriptors under a flood of silent connections: it does not spin,
// answers again once the flood is gone, and still stores its settings at the end.
void TestCommands::outOfDescriptors_noSpinAndStillHeard()
{
    ProgramHome &home = NewHome(kX11);
    QProcess &program = StartReady(home);
    const qint64 pid = program.processId();
    QVERIFY(home.RunToEnd({Picture("img020.jpg")}, kRunMs).exitCode == 0);
    const int limit = OpenDescriptors(pid) + 4;
    QProcess prlimit;
    prlimit.start(QStringLiteral("prlimit"), {QStringLiteral("--pid"), QString::number(pid),
                                              QStringLiteral("--nofile=%1:%1").arg(limit)});
    QVERIFY(prlimit.waitForFinished(kRunMs) && prlimit.exitCode() == 0);

    std::vector<std::unique_ptr<ChannelConnection>> flood;
    for (int i = 0; i < 60; ++i) {
        if (auto socket = Connect(home)) {
            flood.push_back(std::move(socket));
        }
    }
    // Over two seconds a spinning program uses all of one processor; this one hardly any.
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const qint64 before = ProcessorTicks(pid);
    QTest::qWait(2000);
    const qint64 used = ProcessorTicks(pid) - before;
    QVERIFY2(used < ticksPerSecond,
             qPrintable(QStringLiteral("%1 ticks of %2 per second").arg(used).arg(ticksPerSecond)));
    flood.clear();

    TRY_VERIFY_WITHIN(home.RunToEnd({QStringLiteral("--next")}, kRunMs).exitCode == 0, kRunMs);
    TRY_COMPARE_WITHIN(home.OpenedAddresses(), QList<QStringList>{{Picture("img021.jpg")}}, kRunMs);
    ::kill(pid_t(pid), SIGTERM);
    TRY_COMPARE_WITHIN(program.state(), QProcess::NotRunning, kRunMs);
    QCOMPARE(home.Setting(QStringLiteral("SYSTEM"), QStringLiteral("WEB-ADDRESS")),
             Picture("img021.jpg"));
}

// While another process connects and closes in a loop, every later start is still heard.
void TestCommands::connectLoop_everyLaterStartHeard()
{
    ProgramHome &home = NewHome(kX11);
    StartReady(home);

    const sockaddr_un address = ChannelAddress(home);
    std::atomic<bool> stop = false;
    std::thread hammer([&] {
        while (!stop) {
            const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address);
            close(descriptor);
        }
    });
    int answered = 0;
    constexpr int kStarts = 20;
    for (int i = 0; i < kStarts; ++i) {
        answered += home.RunToEnd({QStringLiteral("--renew")}, kRunMs).exitCode == 0 ? 1 : 0;
    }
    stop = true;
    hammer.join();
    QCOMPARE(answered, kStarts);
    TRY_COMPARE_WITHIN(home.OpenedAddresses().size(), kStarts, kRunMs);
}

QTEST_GUILESS_MAIN(TestCommands)

#include "tst_commands.moc"
