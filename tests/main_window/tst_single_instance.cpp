// The single-instance lock: what the runtime folder holds before a start, and whether the start
// may run. Only a lock that another process holds stops a start; a file left behind, whatever
// it holds, means nothing; something that is no regular file of this user's in the lock's
// place never hangs a start. The folder of the lock: $XDG_RUNTIME_DIR only where it is this
// user's alone, otherwise (and where its lock file cannot be used) the private folder of the
// temporary folder, so that every start of the user meets the same lock.

#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace varnatel;

namespace {

/// What the lock's place holds before the start.
enum class Before
{
    Nothing,
    EmptyFile,
    DeadOwnerWithEmptyRmlock,
    HeldByAnotherInstance,
    NoSuchFolder,
    FolderInPlaceOfTheFile,
    FifoInPlaceOfTheFile,
    SocketInPlaceOfTheFile,
    LinkInPlaceOfTheFile,
};

// Opening creates the file, or empties one that is there, before anything is written. Empty bytes
// therefore still leave an empty file, and count as success because write returns 0, the size
// asked for.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// What $XDG_RUNTIME_DIR names, or what its folder holds, before the start.
enum class Runtime
{
    Private,
    Unset,
    Relative,
    Missing,
    MissingParent,
    Link,
    OpenToOthers,
    AnotherUsers,
    FifoInPlaceOfLock,
    AnotherUsersLock,
};

/// What stands where the private folder of the temporary folder belongs.
enum class PrivateFolder
{
    Missing,
    OpenToOthers,
    Link,
    AnotherUsers,
    FifoInPlaceOfLock,
};

/// Where the start holds its lock.
enum class Where
{
    RuntimeFolder,
    PrivateFolder,
    Nowhere,
};

/// The permission bits of a file or folder.
int Mode(const QString &path)
{
    // stat follows a link to its target. The mask drops the file type and keeps the permission,
    // set-id and sticky bits: a regular file with st_mode 0100600 gives 0600. A failed stat gives
    // -1, which no real mode equals.
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

/// Leaves a socket file at the path, as a program that bound one and ended does.
bool BindSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The address was zeroed, so refusing a name as long as sun_path keeps at least one zero byte
    // behind the copied name. With a sun_path of 108 bytes, a name of 107 still fits.
    if (std::size_t(name.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::copy(name.begin(), name.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    // bind made the file, and closing the descriptor doesn't take its name out of the folder, so
    // the socket file outlives this function with nobody listening on it.
    return bound;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void onlyAHeldLockStopsAStart_data();
    void onlyAHeldLockStopsAStart();
    void lockFolder_data();
    void lockFolder();
};

// "first" is whether the start may run, "problem" whether it must give a text saying why it runs
// without the check. A held lock sets neither: it stops the start, but is no problem to report.
// The enum travels as an int and is cast back in the test.
void TestSingleInstance::onlyAHeldLockStopsAStart_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("problem");

    QTest::newRow("nothing") << int(Before::Nothing) << true << false;
    QTest::newRow("an empty lock file") << int(Before::EmptyFile) << true << false;
    QTest::newRow("a lock naming a dead owner, an empty .rmlock beside it")
        << int(Before::DeadOwnerWithEmptyRmlock) << true << false;
    QTest::newRow("the lock held by another instance")
        << int(Before::HeldByAnotherInstance) << false << false;
    QTest::newRow("no such folder") << int(Before::NoSuchFolder) << true << true;
    QTest::newRow("a folder in place of the lock file")
        << int(Before::FolderInPlaceOfTheFile) << true << true;
    QTest::newRow("a FIFO in place of the lock file")
        << int(Before::FifoInPlaceOfTheFile) << true << true;
    QTest::newRow("a socket in place of the lock file")
        << int(Before::SocketInPlaceOfTheFile) << true << true;
    // The start must run without the check here although the link leads to an ordinary empty file:
    // it is the link itself that is refused.
    QTest::newRow("a link to a regular file in place of the lock file")
        << int(Before::LinkInPlaceOfTheFile) << true << true;
}

void TestSingleInstance::onlyAHeldLockStopsAStart()
{
    QFETCH(int, before);
    QFETCH(bool, first);
    QFETCH(bool, problem);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QString path = runtime.filePath(QStringLiteral("varnatel.lock"));

    // Declared outside the switch, so that the other instance still holds its lock while the start
    // below is tried.
    std::unique_ptr<SingleInstance> other;
    switch (Before(before)) {
    case Before::Nothing:
        break;
    case Before::EmptyFile:
        QVERIFY(WriteFile(path, QByteArray()));
        break;
    case Before::DeadOwnerWithEmptyRmlock:
        QVERIFY(WriteFile(path, "2999999\nvarnatel\nlocalhost\n"));
        QVERIFY(WriteFile(path + QStringLiteral(".rmlock"), QByteArray()));
        break;
    case Before::HeldByAnotherInstance:
        // The other instance lives in this same process, so the lock has to conflict between two
        // objects and not just between two processes. A classic fcntl record lock, which belongs
        // to the process, would let the second one through.
        other = std::make_unique<SingleInstance>(path);
        QVERIFY(other->IsFirst());
        break;
    case Before::NoSuchFolder:
        // Nothing creates "gone", so there is no folder in which a lock file could be made at this
        // path.
        path = runtime.filePath(QStringLiteral("gone/varnatel.lock"));
        break;
    case Before::FolderInPlaceOfTheFile:
        QVERIFY(QDir(runtime.path()).mkdir(QStringLiteral("varnatel.lock")));
        break;
    case Before::FifoInPlaceOfTheFile:
        // Opening a FIFO just for reading or just for writing waits for the other end, and nobody
        // opens it here. A start that did so without the non-blocking flag would hang the test
        // instead of failing it.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        break;
    case Before::SocketInPlaceOfTheFile:
        QVERIFY(BindSocket(path));
        break;
    case Before::LinkInPlaceOfTheFile:
        QVERIFY(WriteFile(runtime.filePath(QStringLiteral("elsewhere")), QByteArray()));
        QVERIFY(QFile::link(runtime.filePath(QStringLiteral("elsewhere")), path));
        break;
    }

    {
        // The inner block ends this instance, and with it its hold on the lock, before the last
        // check asks whether a further start may run.
        const SingleInstance instance(path);
        QCOMPARE(instance.IsFirst(), first);
        // The text must be empty exactly when no problem is expected: with problem false an empty
        // text gives true != false and passes, with problem true it gives true != true and fails.
        QVERIFY2(instance.ProblemText().isEmpty() != problem, qPrintable(instance.ProblemText()));
        // Left out for a start that was stopped, because it holds nothing, and for one with a
        // problem, because it runs without a lock and couldn't stop the next.
        if (first && !problem) {
            // The lock is this start's now: the next start must end.
            QVERIFY(!SingleInstance(path).IsFirst());
        }
        // In this row the start itself creates the lock file, so its mode can be checked. A file
        // from WriteFile has whatever mode the umask left it.
        if (Before(before) == Before::Nothing) {
            QCOMPARE(Mode(path), 0600);
        }
    }
    // An instance that ends leaves its file, and the next start runs.
    if (other) {
        // The object lives until the function returns, so without this call its lock would still
        // be held when the last line expects a start to be first.
        other->Release();
    }
    if (!problem) {
        QVERIFY(QFileInfo(path).isFile());
        QVERIFY(SingleInstance(path).IsFirst());
    }
}

// Each row sets up the two candidate folders and says where the lock must end up. Nowhere means
// that the start runs all the same, holds no lock and gives a reason.
void TestSingleInstance::lockFolder_data()
{
    QTest::addColumn<int>("runtime");
    QTest::addColumn<int>("privateSetup");
    QTest::addColumn<int>("where");

    QTest::newRow("a runtime folder of this user's alone")
        << int(Runtime::Private) << int(PrivateFolder::Missing) << int(Where::RuntimeFolder);
    QTest::newRow("no XDG_RUNTIME_DIR: the private folder is made")
        << int(Runtime::Unset) << int(PrivateFolder::Missing) << int(Where::PrivateFolder);
    QTest::newRow("a relative XDG_RUNTIME_DIR")
        << int(Runtime::Relative) << int(PrivateFolder::Missing) << int(Where::PrivateFolder);
    // One missing folder is made, since its parent exists. The next row's path lacks two levels,
    // "gone" and "gone/deeper", and falls through to the private folder.
    QTest::newRow("a missing runtime folder is made")
        << int(Runtime::Missing) << int(PrivateFolder::Missing) << int(Where::RuntimeFolder);
    QTest::newRow("a missing runtime folder that cannot be made")
        << int(Runtime::MissingParent) << int(PrivateFolder::Missing) << int(Where::PrivateFolder);
    QTest::newRow("a link to a private folder")
        << int(Runtime::Link) << int(PrivateFolder::Missing) << int(Where::PrivateFolder);
    QTest::newRow("a runtime folder open to others")
        << int(Runtime::OpenToOthers) << int(PrivateFolder::Missing) << int(Where::PrivateFolder);
    QTest::newRow("another user's runtime folder")
        << int(Runtime::AnotherUsers) << int(PrivateFolder::Missing) << int(Where::PrivateFolder);
    QTest::newRow("a FIFO in place of the runtime folder's lock file")
        << int(Runtime::FifoInPlaceOfLock) << int(PrivateFolder::Missing)
        << int(Where::PrivateFolder);
    QTest::newRow("another user's lock file in the runtime folder")
        << int(Runtime::AnotherUsersLock) << int(PrivateFolder::Missing)
        << int(Where::PrivateFolder);
    // The two folders are treated differently when others may enter them: the runtime folder is
    // passed over as it is, while the private folder has its mode put right and is then used.
    QTest::newRow("the private folder open to others is closed and used")
        << int(Runtime::Unset) << int(PrivateFolder::OpenToOthers) << int(Where::PrivateFolder);
    QTest::newRow("the private folder is a link: no check")
        << int(Runtime::Unset) << int(PrivateFolder::Link) << int(Where::Nowhere);
    QTest::newRow("the private folder is another user's: no check")
        << int(Runtime::Unset) << int(PrivateFolder::AnotherUsers) << int(Where::Nowhere);
    QTest::newRow("a FIFO in both places: no check")
        << int(Runtime::FifoInPlaceOfLock) << int(PrivateFolder::FifoInPlaceOfLock)
        << int(Where::Nowhere);
}

void TestSingleInstance::lockFolder()
{
    QFETCH(int, runtime);
    QFETCH(int, privateSetup);
    QFETCH(int, where);
    const bool needsAnotherUser = Runtime(runtime) == Runtime::AnotherUsers ||
                                  Runtime(runtime) == Runtime::AnotherUsersLock ||
                                  PrivateFolder(privateSetup) == PrivateFolder::AnotherUsers;
    const passwd *nobody = ::getpwnam("nobody");
    // Giving a file away with chown takes root, and getpwnam returns null where there is no such
    // user. The skip comes before the switches, so they can use nobody without a check in the rows
    // that need it.
    if (needsAnotherUser && (::getuid() != 0 || !nobody)) {
        QSKIP("needs root and the user nobody to give a file to another user");
    }
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString runtimeFolder = temporary.filePath(QStringLiteral("runtime"));
    // The name must match the one that the start builds for itself. For user id 1000 it is
    // "tmp/varnatel-1000" inside the test's own folder.
    const QString privateFolder =
        temporary.filePath(QStringLiteral("tmp/varnatel-%1").arg(qulonglong(::getuid())));
    const QByteArray runtimeName = QFile::encodeName(runtimeFolder);
    QVERIFY(QDir().mkpath(temporary.filePath(QStringLiteral("tmp"))));
    // The mode that mkdir gives depends on the umask, often 0755, so chmod sets 0700 outright.
    // Every row starts from this good folder and spoils one thing about it.
    QVERIFY(QDir().mkdir(runtimeFolder) && ::chmod(runtimeName.constData(), 0700) == 0);
    const QString runtimeLock = runtimeFolder + QStringLiteral("/varnatel.lock");
    const QString privateLock = privateFolder + QStringLiteral("/varnatel.lock");

    // The value for XDG_RUNTIME_DIR; empty stands for a variable that isn't set at all.
    QString variable = runtimeFolder;
    switch (Runtime(runtime)) {
    case Runtime::Private:
        break;
    case Runtime::Unset:
        variable.clear();
        break;
    case Runtime::Relative:
        variable = QStringLiteral("runtime");
        // From here "runtime" leads to the good folder made above, so the row shows that a
        // relative name is refused for being relative and not for leading nowhere.
        QVERIFY(QDir::setCurrent(temporary.path()));
        break;
    case Runtime::Missing:
        variable = temporary.filePath(QStringLiteral("gone"));
        break;
    case Runtime::MissingParent:
        variable = temporary.filePath(QStringLiteral("gone/deeper"));
        break;
    case Runtime::Link:
        variable = temporary.filePath(QStringLiteral("link"));
        // The link's target has the right owner and mode 0700, which leaves the link itself as the
        // one ground for refusing it.
        QVERIFY(QFile::link(runtimeFolder, variable));
        break;
    case Runtime::OpenToOthers:
        QVERIFY(::chmod(runtimeName.constData(), 0777) == 0);
        break;
    case Runtime::AnotherUsers:
        QVERIFY(::chown(runtimeName.constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        break;
    case Runtime::FifoInPlaceOfLock:
        QVERIFY(::mkfifo(QFile::encodeName(runtimeLock).constData(), 0600) == 0);
        break;
    case Runtime::AnotherUsersLock:
        QVERIFY(WriteFile(runtimeLock, QByteArray()));
        // This row runs as root, which can usually open another user's file whatever its mode. The
        // start has to look at the owner, as waiting for a failed open wouldn't turn it away.
        QVERIFY(::chown(QFile::encodeName(runtimeLock).constData(), nobody->pw_uid,
                        nobody->pw_gid) == 0);
        break;
    }
    switch (PrivateFolder(privateSetup)) {
    case PrivateFolder::Missing:
        break;
    case PrivateFolder::OpenToOthers:
        QVERIFY(QDir().mkdir(privateFolder));
        QVERIFY(::chmod(QFile::encodeName(privateFolder).constData(), 0777) == 0);
        break;
    case PrivateFolder::Link:
        QVERIFY(QFile::link(runtimeFolder, privateFolder));
        break;
    case PrivateFolder::AnotherUsers:
        // The mode is set to 0700 before the folder is given away, so that the owner is all that
        // is wrong with it.
        QVERIFY(QDir().mkdir(privateFolder) &&
                ::chmod(QFile::encodeName(privateFolder).constData(), 0700) == 0);
        QVERIFY(::chown(QFile::encodeName(privateFolder).constData(), nobody->pw_uid,
                        nobody->pw_gid) == 0);
        break;
    case PrivateFolder::FifoInPlaceOfLock:
        QVERIFY(QDir().mkdir(privateFolder) &&
                ::chmod(QFile::encodeName(privateFolder).constData(), 0700) == 0);
        QVERIFY(::mkfifo(QFile::encodeName(privateLock).constData(), 0600) == 0);
        break;
    }
    const QString oldCurrent = QDir::currentPath();
    const QByteArray oldTemporary = qgetenv("TMPDIR");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(oldCurrent);
        qputenv("TMPDIR", oldTemporary);
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
    });
    // The start is given no path and finds its folders through the environment, so both variables
    // must be set before the first SingleInstance below. TMPDIR is what Qt takes as the temporary
    // folder on Unix.
    qputenv("TMPDIR", QFile::encodeName(temporary.filePath(QStringLiteral("tmp"))));
    if (variable.isEmpty()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(variable));
    }

    const SingleInstance instance;
    QVERIFY(instance.IsFirst());
    if (Where(where) == Where::Nowhere) {
        QVERIFY2(!instance.ProblemText().isEmpty(), "no reason for running without the check");
        // While the first instance is still alive a second one is first too, which shows that no
        // lock is held anywhere.
        QVERIFY(SingleInstance().IsFirst());
        return;
    }
    QVERIFY2(instance.ProblemText().isEmpty(), qPrintable(instance.ProblemText()));
    // The next start finds the lock held, and it is held where it belongs.
    QVERIFY(!SingleInstance().IsFirst());
    // Built from the variable and not from runtimeFolder, because in the row with a missing
    // runtime folder the lock belongs in the newly made "gone".
    const QString held = Where(where) == Where::RuntimeFolder
                             ? variable + QStringLiteral("/varnatel.lock")
                             : privateLock;
    // The start above searched for its folder by itself, and would also meet a lock held in a
    // wrong place. Naming the path ties the lock to the expected folder.
    QVERIFY(!SingleInstance(held).IsFirst());
    // Covers folders that the start made as well as the private folder that was set to 0777
    // beforehand, which must have been closed to 0700 by now.
    QCOMPARE(Mode(QFileInfo(held).path()), 0700);
    if (Where(where) == Where::PrivateFolder) {
        // The passed-over runtime folder gained no lock file.
        QCOMPARE(QFileInfo(runtimeLock).isFile(), Runtime(runtime) == Runtime::AnotherUsersLock);
    }
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
