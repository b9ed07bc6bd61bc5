// The room's local sockets: what a question to a socket finds, every way it can go; its bound in
// total; the one rule for a dead socket; a listener's name that appears only once it listens,
// also under a concurrent probe; one request and one whole answer a connection, and what is
// closed unanswered; the peer of another user; the cap on connections; the pause when the
// process runs out of descriptors.

#include "frame_listener.h"
#include "local_socket.h"
#include "message_frame.h"
#include "missing_tool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace varnatel;
using Status = SocketResult::Status;

Q_DECLARE_METATYPE(varnatel::SocketResult::Status)

namespace {

/// Runs inside this program's listen(), which stands in for the C library's, so that a test can
/// act between a socket's bind and its listen.
std::function<void()> g_beforeListen;

} // namespace

extern "C" int listen(int descriptor, int backlog) noexcept
{
    if (g_beforeListen) {
        g_beforeListen();
    }
    return int(::syscall(SYS_listen, descriptor, backlog));
}

namespace {

const QJsonObject kRequest{{QStringLiteral("type"), QStringLiteral("next")}};
const QJsonObject kAnswer{{QStringLiteral("ok"), true}};
constexpr qsizetype kLimit = 8 * 1024 * 1024;
/// A bound that a working exchange never reaches, however slow the machine.
constexpr int kLongMilliseconds = 20000;

sockaddr_un AddressOf(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    return address;
}

/// A plain socket bound at the path; listening unless asked not to.
int Bind(const QString &path, bool listening = true, int backlog = 8)
{
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = AddressOf(path);
    if (::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        (listening && ::listen(descriptor, backlog) != 0)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

/// A client's end, connected to the socket at the path (blocking).
int Connect(const QString &path)
{
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = AddressOf(path);
    if (::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

/// Puts what a case names at the path: "dead" (a socket its listener left), "bound" (bound and
/// not listened on yet), "live" (listened on), "full" (listened on, its queue full), "link" (a
/// link to a dead socket), "file" (a regular file), or "nothing". Returns the descriptors to
/// keep open while it stands there.
std::vector<int> Put(const QString &there, const QString &path)
{
    std::vector<int> held;
    if (there == u"dead") {
        ::close(Bind(path));
    } else if (there == u"bound") {
        held.push_back(Bind(path, false));
    } else if (there == u"live") {
        held.push_back(Bind(path));
    } else if (there == u"full") {
        held.push_back(Bind(path, true, 0));
        const sockaddr_un address = AddressOf(path);
        for (;;) {
            const int waiting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(waiting, reinterpret_cast<const sockaddr *>(&address),
                          sizeof address) != 0) {
                ::close(waiting);
                break;
            }
            held.push_back(waiting);
        }
    } else if (there == u"link") {
        ::close(Bind(path + QStringLiteral(".target")));
        QFile::link(path + QStringLiteral(".target"), path);
    } else if (there == u"file") {
        QFile file(path);
        static_cast<void>(file.open(QIODevice::WriteOnly));
    }
    return held;
}

/// Whether the peer has closed the connection: an end of the stream (or a reset) can be read.
bool ClosedByPeer(int descriptor)
{
    char byte = 0;
    const ssize_t got = ::recv(descriptor, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return got == 0 || (got < 0 && errno != EAGAIN);
}

/// All that the peer sends until it closes, while the event loop runs.
QByteArray ReadToEnd(int descriptor)
{
    QByteArray received;
    const bool ended = QTest::qWaitFor(
        [&] {
            char buffer[65536];
            const ssize_t got = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                received.append(buffer, got);
            }
            return got == 0 || (got < 0 && errno != EAGAIN);
        },
        kLongMilliseconds);
    if (!ended) {
        qWarning("the peer did not close the connection");
    }
    return received;
}

/// A socket at the path that does one thing with each connection it takes, on a thread of its
/// own: a stand-in for listeners that misbehave.
class OddListener
{
public:
    enum class Behaviour
    {
        ClosesUnread,    ///< closes each connection without reading it
        ReadsAndCloses,  ///< reads the request and closes without a word
        AnswersALine,    ///< reads the request and answers with a line of base64
        AnswersHalf,     ///< reads the request and sends half a frame
        Trickles,        ///< reads the request and sends a long frame a byte at a time
    };

    OddListener(const QString &path, Behaviour behaviour) : m_server(Bind(path))
    {
        m_thread = std::thread([this, behaviour] {
            for (;;) {
                const int connection = ::accept4(m_server, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0) {
                    return;
                }
                if (behaviour != Behaviour::ClosesUnread) {
                    FrameReader reader(kLimit);
                    while (!reader.Next() && !reader.Broken() &&
                           reader.ReadFrom(connection) == FrameReader::Read::Took) {
                    }
                }
                Answer(connection, behaviour);
                ::close(connection);
            }
        });
    }
    ~OddListener()
    {
        m_stopping = true;
        ::shutdown(m_server, SHUT_RDWR);
        m_thread.join();
        ::close(m_server);
    }
    OddListener(const OddListener &) = delete;
    OddListener &operator=(const OddListener &) = delete;

    bool Ready() const { return m_server >= 0; }

private:
    void Answer(int connection, Behaviour behaviour) const
    {
        const QByteArray frame = Frame(kAnswer);
        switch (behaviour) {
        case Behaviour::ClosesUnread:
        case Behaviour::ReadsAndCloses:
            break;
        case Behaviour::AnswersALine:
            WriteSome(connection, "failed eA==\n", 12);
            break;
        case Behaviour::AnswersHalf:
            WriteSome(connection, frame.constData(), frame.size() / 2);
            break;
        case Behaviour::Trickles: {
            const std::uint32_t length = 1000;
            WriteSome(connection, reinterpret_cast<const char *>(&length), sizeof length);
            while (!m_stopping && WriteSome(connection, " ", 1) == 1) {
                ::usleep(20000);
            }
            break;
        }
        }
    }

    int m_server;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
};

/// Asks on another thread while this one runs the event loop for a listener, and waits.
LocalAnswer AskWhileServing(const QString &path, const QByteArray &request,
                            int boundMilliseconds = kLongMilliseconds)
{
    std::future<LocalAnswer> asked = std::async(std::launch::async, [&] {
        return AskLocal(path, request, kLimit, QDeadlineTimer(boundMilliseconds));
    });
    // The question's own bound ends the wait; the event loop runs meanwhile.
    while (asked.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        QTest::qWait(5);
    }
    return asked.get();
}

/// A listener that answers every request with kAnswer, or with what the test sets.
struct Answering
{
    explicit Answering(FrameListener::Rules rules = {kLimit, kLongMilliseconds, kLongMilliseconds,
                                                     {}})
        : listener(std::move(rules))
    {
        QObject::connect(&listener, &FrameListener::Requested,
                         [this](FrameConnection *connection, const QJsonObject &request) {
                             requests.append(request);
                             connection->Answer(answer);
                         });
    }

    FrameListener listener;
    QJsonObject answer = kAnswer;
    QList<QJsonObject> requests;
};

bool IsSocketOfMode(const QString &path, mode_t mode)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 &&
           S_ISSOCK(status.st_mode) && (status.st_mode & 0777) == mode;
}

ino_t InodeOf(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

class TestLocalSocket : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void ask_findsWhatIsThere_data();
    void ask_findsWhatIsThere();
    void ask_boundInTotal();
    void deadSocket_onlyOneThatRefusesIsRemoved_data();
    void deadSocket_onlyOneThatRefusesIsRemoved();
    void listen_nameAppearsOnlyOnceItListens();
    void listen_replacesADeadSocketAndLeavesALiveOne();
    void connection_requestInPiecesAndAWholeLongAnswer();
    void connection_closesWhatItNeedNotAnswer_data();
    void connection_closesWhatItNeedNotAnswer();
    void listener_hearsNoOtherUser();
    void listener_capsItsConnections();
    void listener_pausesWhileOutOfDescriptors();

private:
    QString Path(const char *name) const { return m_folder->filePath(QString::fromLatin1(name)); }

    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestLocalSocket::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void TestLocalSocket::ask_findsWhatIsThere_data()
{
    QTest::addColumn<QString>("there");
    QTest::addColumn<Status>("status");
    QTest::addColumn<int>("error");

    QTest::newRow("nothing") << "nothing" << Status::NobodyListens << ENOENT;
    QTest::newRow("a socket its listener left") << "dead" << Status::NobodyListens
                                                << ECONNREFUSED;
    QTest::newRow("a regular file") << "file" << Status::NotOurs << 0;
    QTest::newRow("a full queue") << "full" << Status::Busy << EAGAIN;
    QTest::newRow("a listener that answers") << "answers" << Status::Done << 0;
    QTest::newRow("one that closes unread") << "closes unread" << Status::Dropped << -1;
    QTest::newRow("one that reads and closes") << "reads and closes" << Status::Unanswered << 0;
    QTest::newRow("one that answers a line") << "answers a line" << Status::Unreadable << 0;
    QTest::newRow("one that answers half a frame") << "answers half" << Status::Unreadable << 0;
}

// One question finds what stands at the path, and says so as a status with the system's error
// number. A connection closed unread (ECONNRESET or EPIPE, whichever comes first) did nothing.
void TestLocalSocket::ask_findsWhatIsThere()
{
    QFETCH(QString, there);
    QFETCH(Status, status);
    QFETCH(int, error);

    const QString path = Path("question.socket");
    using Behaviour = OddListener::Behaviour;
    static const std::map<QString, Behaviour> kOdd{
        {QStringLiteral("closes unread"), Behaviour::ClosesUnread},
        {QStringLiteral("reads and closes"), Behaviour::ReadsAndCloses},
        {QStringLiteral("answers a line"), Behaviour::AnswersALine},
        {QStringLiteral("answers half"), Behaviour::AnswersHalf},
    };
    std::unique_ptr<OddListener> misbehaving;
    std::unique_ptr<Answering> answering;
    const std::vector<int> held = Put(there, path);
    if (there == u"answers") {
        answering = std::make_unique<Answering>();
        QCOMPARE(answering->listener.Listen(path).status, Status::Done);
    } else if (const auto odd = kOdd.find(there); odd != kOdd.end()) {
        misbehaving = std::make_unique<OddListener>(path, odd->second);
        QVERIFY(misbehaving->Ready());
    }

    const LocalAnswer answer = AskWhileServing(path, Frame(kRequest));
    for (const int descriptor : held) {
        ::close(descriptor);
    }
    QCOMPARE(answer.result.status, status);
    if (error >= 0) {
        QCOMPARE(answer.result.error, error);
    } else {
        QVERIFY2(answer.result.error == ECONNRESET || answer.result.error == EPIPE,
                 qPrintable(QString::number(answer.result.error)));
    }
    QCOMPARE(answer.message, status == Status::Done ? kAnswer : QJsonObject());
    if (answering) {
        QCOMPARE(answering->requests, QList<QJsonObject>{kRequest});
    }
}

// A listener that keeps sending, a byte at a time, never lets a question outlast its bound:
// the bound holds for the whole question, not for each wait.
void TestLocalSocket::ask_boundInTotal()
{
    const QString path = Path("trickle.socket");
    const OddListener trickle(path, OddListener::Behaviour::Trickles);
    QVERIFY(trickle.Ready());
    const LocalAnswer answer = AskLocal(path, Frame(kRequest), kLimit, QDeadlineTimer(300));
    QCOMPARE(answer.result.status, Status::OutOfTime);
}

void TestLocalSocket::deadSocket_onlyOneThatRefusesIsRemoved_data()
{
    QTest::addColumn<QString>("there");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("removed");
    QTest::newRow("a socket its listener left") << "dead" << false << true;
    QTest::newRow("a socket bound and not listened on yet") << "bound" << false << true;
    QTest::newRow("a listening socket") << "live" << true << false;
    QTest::newRow("a listening socket with a full queue") << "full" << true << false;
    QTest::newRow("a link to a dead socket") << "link" << false << false;
    QTest::newRow("a regular file") << "file" << false << false;
}

// The one rule: a socket counts as dead, and is removed, only when a connection to it is
// refused; anything else at the path stays. (Bound but not listened on yet is refused too:
// hence a listener names its socket only once it listens.)
void TestLocalSocket::deadSocket_onlyOneThatRefusesIsRemoved()
{
    QFETCH(QString, there);
    QFETCH(bool, listening);
    QFETCH(bool, removed);

    const QString path = Path("rule.socket");
    const std::vector<int> held = Put(there, path);

    QCOMPARE(IsListening(path), listening);
    QCOMPARE(RemoveIfDead(path), removed);
    QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
    for (const int descriptor : held) {
        ::close(descriptor);
    }
}

// A client that probes the name while the listener has bound its socket but not yet listened on
// it (this program's listen() lets it in then) finds nothing there to take for dead: the name
// appears only once the socket listens, and the socket then answers under it. No temporary
// name is left behind.
void TestLocalSocket::listen_nameAppearsOnlyOnceItListens()
{
    const QString path = Path("setup.socket");
    std::optional<bool> removedMeanwhile;
    g_beforeListen = [&] {
        g_beforeListen = nullptr;
        removedMeanwhile = RemoveIfDead(path);
    };
    {
        Answering answering;
        QCOMPARE(answering.listener.Listen(path).status, Status::Done);
        QCOMPARE(removedMeanwhile, std::optional(false));
        QCOMPARE(AskWhileServing(path, Frame(kRequest)).result.status, Status::Done);
    }
    QCOMPARE(QDir(m_folder->path())
                 .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// A socket that its listener left is replaced; one that answers is not, and stays its
// listener's until that listener goes. A listener's socket is for its user alone.
void TestLocalSocket::listen_replacesADeadSocketAndLeavesALiveOne()
{
    const QString path = Path("place.socket");
    ::close(Bind(path));
    auto first = std::make_unique<FrameListener>(
        FrameListener::Rules{kLimit, kLongMilliseconds, kLongMilliseconds, {}});
    QCOMPARE(first->Listen(path).status, Status::Done);
    QVERIFY(IsSocketOfMode(path, 0600));
    const ino_t listening = InodeOf(path);
    {
        FrameListener second({kLimit, kLongMilliseconds, kLongMilliseconds, {}});
        const SocketResult refused = second.Listen(path);
        QCOMPARE(refused.status, Status::InUse);
        QCOMPARE(refused.error, EADDRINUSE);
    }
    QCOMPARE(InodeOf(path), listening);
    QVERIFY(IsListening(path));
    first.reset();
    QVERIFY(!QFileInfo::exists(path));

    FrameListener tooLong({kLimit, kLongMilliseconds, kLongMilliseconds, {}});
    const SocketResult result = tooLong.Listen(m_folder->filePath(QString(200, u'x')));
    QCOMPARE(result.status, Status::Failed);
    QCOMPARE(result.error, ENAMETOOLONG);
}

// A request that comes in pieces is heard whole; an answer many times longer than a socket's
// buffer reaches the asker whole.
void TestLocalSocket::connection_requestInPiecesAndAWholeLongAnswer()
{
    const QString path = Path("pieces.socket");
    Answering answering;
    answering.answer = {{QStringLiteral("address"), QString(4 * 1024 * 1024, u'a')}};
    QCOMPARE(answering.listener.Listen(path).status, Status::Done);

    const int client = Connect(path);
    QVERIFY(client >= 0);
    const QByteArray request = Frame(kRequest);
    for (const QByteArray &piece : {request.left(2), request.mid(2, 5), request.mid(7)}) {
        QCOMPARE(WriteSome(client, piece.constData(), piece.size()), piece.size());
        QTest::qWait(50);
    }
    const QByteArray received = ReadToEnd(client);
    ::close(client);
    QCOMPARE(answering.requests, QList<QJsonObject>{kRequest});
    QCOMPARE(received, Frame(answering.answer));

    const LocalAnswer asked = AskWhileServing(path, Frame(kRequest));
    QCOMPARE(asked.result.status, Status::Done);
    QCOMPARE(asked.message, answering.answer);
}

void TestLocalSocket::connection_closesWhatItNeedNotAnswer_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("hangsUp");
    QTest::addColumn<QByteArray>("unreadableAnswer");
    QTest::addColumn<QByteArray>("received");

    const QByteArray line = QByteArrayLiteral("failed eA==\n");
    QTest::newRow("nothing within its time") << QByteArray() << false << line << QByteArray();
    QTest::newRow("half a request within its time")
        << Frame(kRequest).left(6) << false << line << QByteArray();
    QTest::newRow("a request whose asker has gone") << Frame(kRequest) << true << line
                                                    << QByteArray();
    QTest::newRow("a line, answered as what cannot be read")
        << QByteArray("next lang=ja\n") << false << line << line;
    QTest::newRow("a message longer than the limit, answered so")
        << Frame({{QStringLiteral("long"), QString(100, u'x')}}) << false << line << line;
    QTest::newRow("no JSON, closed where nothing answers it")
        << QByteArray("\x03\0\0\0{x}", 7) << false << QByteArray() << QByteArray();
}

// A connection that sends no whole request in time, one whose asker has hung up by the time its
// request is read, and a request that cannot be read are never handed on; the last gets the
// listener's answer to what it cannot read, where it has one.
void TestLocalSocket::connection_closesWhatItNeedNotAnswer()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, hangsUp);
    QFETCH(QByteArray, unreadableAnswer);
    QFETCH(QByteArray, received);

    const QString path = Path("strict.socket");
    Answering answering({64, 200, kLongMilliseconds, unreadableAnswer});
    QCOMPARE(answering.listener.Listen(path).status, Status::Done);
    const int client = Connect(path);
    QVERIFY(client >= 0);
    QCOMPARE(WriteSome(client, sent.constData(), sent.size()), sent.size());
    if (hangsUp) {
        ::close(client);
        QTest::qWait(400);
    } else {
        QCOMPARE(ReadToEnd(client), received);
        ::close(client);
    }
    QCOMPARE(answering.requests, QList<QJsonObject>());
}

// A process of another user that reaches the socket (its mode opened on purpose) is closed
// unheard; and a socket of another user is never spoken to.
void TestLocalSocket::listener_hearsNoOtherUser()
{
    if (::getuid() != 0) {
        QSKIP("needs root to run a process as nobody");
    }
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    // Debian's own Python, which every user may run (another python3 may come first on PATH).
    const QString python = QStringLiteral("/usr/bin/python3");
    if (setpriv.isEmpty() || !QFileInfo(python).isExecutable()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(QStringLiteral("setpriv and /usr/bin/python3 are needed"));
    }
    QVERIFY(QFile::setPermissions(m_folder->path(), QFileDevice::ReadOwner |
                                                        QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner |
                                                        QFileDevice::ExeOther));
    const auto asNobody = [&](const QString &script, const QStringList &arguments) {
        auto process = std::make_unique<QProcess>();
        process->start(setpriv, QStringList{QStringLiteral("--reuid=nobody"),
                                            QStringLiteral("--regid=nogroup"),
                                            QStringLiteral("--clear-groups"), python,
                                            QStringLiteral("-c"), script} +
                                    arguments);
        return process;
    };

    const QString path = Path("ours.socket");
    Answering answering;
    QCOMPARE(answering.listener.Listen(path).status, Status::Done);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
    const std::unique_ptr<QProcess> knocking =
        asNobody(QStringLiteral("import socket, sys\n"
                                "s = socket.socket(socket.AF_UNIX)\n"
                                "s.connect(sys.argv[1])\n"
                                "try:\n"
                                "    s.sendall(bytes.fromhex(sys.argv[2]))\n"
                                "    print(len(s.recv(1024)))\n"
                                "except (BrokenPipeError, ConnectionResetError):\n"
                                "    print(0)\n"),
                 {path, QString::fromLatin1(Frame(kRequest).toHex())});
    QVERIFY(QTest::qWaitFor([&] { return knocking->state() == QProcess::NotRunning; },
                            kLongMilliseconds));
    QCOMPARE(knocking->exitCode(), 0);
    QCOMPARE(knocking->readAllStandardOutput().trimmed(), QByteArray("0"));
    QCOMPARE(answering.requests, QList<QJsonObject>());

    const QString theirs = Path("theirs.socket");
    QVERIFY(QFile::setPermissions(m_folder->path(), QFileDevice::ReadOwner |
                                                        QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner |
                                                        QFileDevice::WriteOther |
                                                        QFileDevice::ExeOther));
    const std::unique_ptr<QProcess> listening =
        asNobody(QStringLiteral("import os, socket, sys\n"
                                "s = socket.socket(socket.AF_UNIX)\n"
                                "s.bind(sys.argv[1])\n"
                                "os.chmod(sys.argv[1], 0o666)\n"
                                "s.listen(8)\n"
                                "print('ready', flush=True)\n"
                                "sys.stdin.read()\n"),
                 {theirs});
    QVERIFY(listening->waitForReadyRead(kLongMilliseconds));
    QCOMPARE(AskLocal(theirs, Frame(kRequest), kLimit, QDeadlineTimer(kLongMilliseconds))
                 .result.status,
             Status::NotOurs);
    QCOMPARE(RemoveIfDead(theirs), false);
    listening->closeWriteChannel();
    QVERIFY(listening->waitForFinished(kLongMilliseconds));
}

// At most kMaxConnections are open at a time; the one more is closed at once, the others stay,
// and once one has gone a new one is heard.
void TestLocalSocket::listener_capsItsConnections()
{
    const QString path = Path("capped.socket");
    Answering answering;
    QCOMPARE(answering.listener.Listen(path).status, Status::Done);
    std::vector<int> silent;
    for (int i = 0; i <= FrameListener::kMaxConnections; ++i) {
        silent.push_back(Connect(path));
        QVERIFY(silent.back() >= 0);
    }
    QVERIFY(QTest::qWaitFor([&] { return ClosedByPeer(silent.back()); }, kLongMilliseconds));
    QTest::qWait(100);
    for (int i = 0; i < FrameListener::kMaxConnections; ++i) {
        QVERIFY2(!ClosedByPeer(silent[std::size_t(i)]), qPrintable(QString::number(i)));
    }
    ::close(silent.front());
    QTest::qWait(100);
    QCOMPARE(AskWhileServing(path, Frame(kRequest)).result.status, Status::Done);
    for (std::size_t i = 1; i < silent.size(); ++i) {
        ::close(silent[i]);
    }
}

// Out of descriptors, the listener leaves its waiting connection alone for a while instead of
// being woken for it again at once (it does not spin), and hears it once descriptors are free.
void TestLocalSocket::listener_pausesWhileOutOfDescriptors()
{
    const QString path = Path("starved.socket");
    Answering answering;
    QCOMPARE(answering.listener.Listen(path).status, Status::Done);
    const int client = Connect(path);
    QVERIFY(client >= 0);
    const QByteArray request = Frame(kRequest);
    QCOMPARE(WriteSome(client, request.constData(), request.size()), request.size());

    // The next descriptor would be the lowest free one: none may be made.
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    QVERIFY(lowest >= 0);
    ::close(lowest);
    rlimit limits = {};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &limits) == 0);
    const rlimit starved{rlim_t(lowest), limits.rlim_max};
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &starved) == 0);
    rusage before = {};
    ::getrusage(RUSAGE_SELF, &before);
    QTest::qWait(1000);
    rusage after = {};
    ::getrusage(RUSAGE_SELF, &after);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &limits) == 0);
    const auto microseconds = [](const timeval &time) {
        return qint64(time.tv_sec) * 1000000 + time.tv_usec;
    };
    const qint64 used = microseconds(after.ru_utime) + microseconds(after.ru_stime) -
                        microseconds(before.ru_utime) - microseconds(before.ru_stime);
    // A spinning listener takes all of the second it is given; a paused one next to nothing.
    QVERIFY2(used < 500000, qPrintable(QStringLiteral("%1 us of processor time").arg(used)));
    QCOMPARE(answering.requests, QList<QJsonObject>());

    QCOMPARE(ReadToEnd(client), Frame(kAnswer));
    ::close(client);
    QCOMPARE(answering.requests, QList<QJsonObject>{kRequest});
}

QTEST_GUILESS_MAIN(TestLocalSocket)
#include "tst_local_socket.moc"
