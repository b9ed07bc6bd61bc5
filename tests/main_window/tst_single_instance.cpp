// The single-instance lock: what the runtime folder holds before a start, and whether the start
// may run. Only a lock that another process holds stops a start; a file left behind, whatever
// it holds, means nothing; a folder where the lock cannot be taken lets the start run and says
// why.

#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>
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
};

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// The permission bits of a file or folder.
int Mode(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void onlyAHeldLockStopsAStart_data();
    void onlyAHeldLockStopsAStart();
    void sessionWithoutRuntimeFolder_data();
    void sessionWithoutRuntimeFolder();
};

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
}

void TestSingleInstance::onlyAHeldLockStopsAStart()
{
    QFETCH(int, before);
    QFETCH(bool, first);
    QFETCH(bool, problem);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QString path = runtime.filePath(QStringLiteral("varnatel.lock"));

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
        other = std::make_unique<SingleInstance>(path);
        QVERIFY(other->IsFirst());
        break;
    case Before::NoSuchFolder:
        path = runtime.filePath(QStringLiteral("gone/varnatel.lock"));
        break;
    case Before::FolderInPlaceOfTheFile:
        QVERIFY(QDir(runtime.path()).mkdir(QStringLiteral("varnatel.lock")));
        break;
    }

    {
        const SingleInstance instance(path);
        QCOMPARE(instance.IsFirst(), first);
        QVERIFY2(instance.ProblemText().isEmpty() != problem, qPrintable(instance.ProblemText()));
        if (first && !problem) {
            // The lock is this start's now: the next start must end.
            QVERIFY(!SingleInstance(path).IsFirst());
        }
        if (Before(before) == Before::Nothing) {
            QCOMPARE(Mode(path), 0600);
        }
    }
    // An instance that ends leaves its file, and the next start runs.
    if (other) {
        other->Release();
    }
    if (!problem) {
        QVERIFY(QFileInfo(path).isFile());
        QVERIFY(SingleInstance(path).IsFirst());
    }
}

void TestSingleInstance::sessionWithoutRuntimeFolder_data()
{
    QTest::addColumn<bool>("openToOthers");
    QTest::addColumn<bool>("problem");

    QTest::newRow("the private folder is made") << false << false;
    QTest::newRow("a folder of that name open to others is not used") << true << true;
}

void TestSingleInstance::sessionWithoutRuntimeFolder()
{
    QFETCH(bool, openToOthers);
    QFETCH(bool, problem);
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QByteArray oldTemporary = qgetenv("TMPDIR");
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    const QString folder =
        temporary.filePath(QStringLiteral("varnatel-%1").arg(qulonglong(::getuid())));
    if (openToOthers) {
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    }

    {
        const SingleInstance instance;
        QVERIFY(instance.IsFirst());
        QVERIFY2(instance.ProblemText().isEmpty() != problem, qPrintable(instance.ProblemText()));
        QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/varnatel.lock")), !problem);
        if (!problem) {
            QVERIFY(!SingleInstance().IsFirst());
            QCOMPARE(Mode(folder), 0700);
        }
    }
    qputenv("TMPDIR", oldTemporary);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
