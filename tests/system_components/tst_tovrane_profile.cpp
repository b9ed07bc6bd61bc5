// The settings store of the Tovrane components as the program uses it: a new component and a
// new store for every access, texts that must come back exactly, hand-edited and broken files.

#include "application_object.h"
#include "component_error.h"
#include "initialised_components.h"
#include "profile_format.h"
#include "profile_settings.h"
#include "socket_file.h"
#include "tovrane_application.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace varnatel;
using namespace varnatel::testing;

namespace {

// Drives the profile store in two ways: through the Profile() of an application object made for
// one access, and through UpdateProfile where a test has to choose the lock wait itself. Results
// are checked by reading values back and by comparing the file's bytes or its parsed entries. The
// tests share one temporary folder, which init empties before each test or row, so nothing stored
// by one is seen by the next. For the lock tests an OtherWriter holds the companion lock on a
// thread of its own while the test thread writes.
const QString kDefault = QStringLiteral("DEFAULT");

/// One read through a new component and a new store; success goes to *success if given.
QString Read(const QString &file, const QString &section, const QString &key,
             bool *success = nullptr)
{
    QString value;
    // No test stores this text before reading, so getting it back means that the store found no
    // value for the key.
    QString defaultValue = kDefault;
    // Starts false, so a true seen by the caller was set by GetValue.
    bool ok = false;
    NewApplication()->Profile()->GetValue(file, section, key, value, defaultValue, ok);
    if (success) {
        *success = ok;
    }
    return value;
}

/// One write through a new component and a new store; returns the success flag.
bool Write(const QString &file, const QString &section, const QString &key, const QString &value)
{
    bool ok = false;
    NewApplication()->Profile()->PutValue(file, section, key, value, ok);
    return ok;
}

// A file that cannot be opened gives the same empty result as an empty file, so a caller must
// compare with content that is not empty to tell them apart.
QByteArray FileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncating keeps the tail of a longer old text from staying behind a shorter new one. Empty
// bytes count as success: write returns 0, which equals their size.
bool WriteFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

/// Every file and folder below the folder, as paths relative to it.
QStringList EntriesBelow(const QString &folder)
{
    QStringList entries;
    // Hidden is needed to see names that begin with a dot, and System to see FIFOs and sockets.
    // Without them a stray entry could go unnoticed in the comparison of two listings.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        entries.append(QDir(folder).relativeFilePath(it.next()));
    }
    // The iterator promises no order, and two listings are compared element by element.
    entries.sort();
    return entries;
}

/// Another writer of the profile: holds its companion lock from construction until it is let
/// go (or until holdMs have passed), then writes replacement text, if any, and unlocks.
class OtherWriter
{
public:
    // The lock is taken on the caller's thread, before the holding thread starts, so once the
    // constructor returns the caller can rely on it, provided IsLocked() is true. An flock belongs
    // to the open file description, so a separate open of the same lock file conflicts with it
    // even inside this process.
    OtherWriter(const QString &file, int holdMs, const QByteArray &replacement)
    {
        m_fd = ::open(QFile::encodeName(ProfileLockPath(file)).constData(),
                      O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        m_locked = m_fd >= 0 && ::flock(m_fd, LOCK_EX) == 0;
        // The thread uses this object's members through the captured pointer, so the object must
        // outlive it; the destructor's join sees to that.
        m_thread = std::thread([this, file, holdMs, replacement]() {
            // Returns at whichever comes first, the promise being set or the time running out. A
            // future can be taken from a promise once, which is enough for this single wait.
            m_letGo.get_future().wait_for(std::chrono::milliseconds(holdMs));
            // Null and empty differ here: null bytes leave the profile alone, while empty ones
            // that are not null would truncate it.
            if (!replacement.isNull()) {
                // The new text is written before the descriptor is closed. Closing gives up the
                // lock, so a writer that waited for it finds the finished text.
                WriteFile(file, replacement);
            }
            ::close(m_fd);
        });
    }
    // Cuts the holding time short, so a hold of 60000 ms does not keep a test for a minute. The
    // join is required: destroying a std::thread that is still joinable ends the program.
    ~OtherWriter()
    {
        m_letGo.set_value();
        m_thread.join();
    }
    bool IsLocked() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
    // Declared before the thread, so it already exists when the thread starts to wait on it.
    std::promise<void> m_letGo;
    std::thread m_thread;
};

/// What stands where the companion lock belongs.
enum class OddLock
{
    None,
    Fifo,
    Socket,
    Folder,
    LinkToFile,
};

/// The lock wait of oneWaitForAHeldLock: far longer than a write without a wait takes.
constexpr int kWaitMs = 1000;

/// Puts what the row names in place of the lock.
bool PutInPlaceOfLock(const QString &lockPath, OddLock what)
{
    const QByteArray path = QFile::encodeName(lockPath);
    switch (what) {
    case OddLock::None:
        // Nothing to put there counts as success, and a leftover lock file made earlier by the row
        // stays as it is.
        return true;
    case OddLock::Fifo:
        return ::mkfifo(path.constData(), 0600) == 0;
    case OddLock::Socket:
        return BindSocketFile(lockPath);
    case OddLock::Folder:
        return QDir().mkdir(lockPath);
    case OddLock::LinkToFile:
        // The target is made first, so the link leads to a real regular file. What is special in
        // this case is the link itself, not a missing target.
        return WriteFile(lockPath + QStringLiteral(".target"), QByteArray()) &&
               QFile::link(lockPath + QStringLiteral(".target"), lockPath);
    }
    return false;
}

} // namespace

class TestTovraneProfile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void profilePathIsTheUsersConfigurationFile();
    void initRefusesBadComponentCodes_data();
    void initRefusesBadComponentCodes();
    void hardTextsComeBackExactly_data();
    void hardTextsComeBackExactly();
    void lineBreaksAreRemoved();
    void handEditedFiles_data();
    void handEditedFiles();
    void writingKeepsTheOtherEntries();
    void unusableFilesAndNames_data();
    void unusableFilesAndNames();
    void writersTakeTurns_data();
    void writersTakeTurns();
    void oneWaitForAHeldLock();

private:
    // Lives as long as the test object, so its path is the same for all tests while its content is
    // renewed by init.
    QTemporaryDir m_dir;
};

// Qt Test calls this before each test function and again before each data row.
void TestTovraneProfile::init()
{
    QVERIFY(m_dir.isValid());
    // This removes the folder itself along with its content, which is why it has to be made again
    // before a test can put files in it.
    QDir(m_dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_dir.path()));
}

// Runs after a failed row as well. Without write permission on the folder, anything inside it
// could not be deleted, and the next init would leave it behind.
void TestTovraneProfile::cleanup()
{
    const QString readOnly = m_dir.filePath(QStringLiteral("readonly"));
    if (QFileInfo::exists(readOnly)) {
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

void TestTovraneProfile::profilePathIsTheUsersConfigurationFile()
{
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/Tovrane/Varnatel.ini");
    QVERIFY(QDir::isAbsolutePath(expected));
    QCOMPARE(NewApplication()->ProfilePath(), expected);
    // Asked a second time through another new object: the path must not depend on which object is
    // the first to ask.
    QCOMPARE(NewApplication()->ProfilePath(), expected);

    // The folder is made on the first write.
    QFile::remove(expected);
    QDir(QFileInfo(expected).path()).removeRecursively();
    QVERIFY(Write(expected, "SYSTEM", "TEXT-WIDTH", "5500"));
    QCOMPARE(Read(expected, "SYSTEM", "TEXT-WIDTH"), QStringLiteral("5500"));

    // No Init was called on this object, so asking for the path has to throw instead of returning
    // some text.
    TovraneApplication uninitialised;
    QVERIFY_THROWS_EXCEPTION(ComponentError, uninitialised.ProfilePath());
}

// The rows with 19 and 21 digits lie on either side of 20. The letter and space rows are 20
// characters long, so their last character alone must cause the refusal.
void TestTovraneProfile::initRefusesBadComponentCodes_data()
{
    QTest::addColumn<QString>("code");

    QTest::newRow("empty") << QString();
    QTest::newRow("19 digits") << QStringLiteral("2004121100000000001");
    QTest::newRow("21 digits") << QStringLiteral("200412110000000000130");
    QTest::newRow("a letter") << QStringLiteral("2004121100000000001A");
    QTest::newRow("a space") << QStringLiteral("2004121100000000001 ");
    QTest::newRow("full-width digits") << QStringLiteral("２００４１２１１０００００００００１３");
    // These are 20 characters that Unicode classes as decimal digits, so a check made with
    // QChar::isDigit would let them through.
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("٠١٢٣٤٥٦٧٨٩٠١٢٣٤٥٦٧٨٩");
}

void TestTovraneProfile::initRefusesBadComponentCodes()
{
    QFETCH(QString, code);

    TovraneApplication application;
    ApplicationObject app = ApplicationObject::current();
    QString nullText;
    bool flag = true;
    QString emptyText;
    QVariant outValue;
    try {
        application.Init(code, app, nullText, flag, emptyText, outValue);
        QFAIL("Init accepted a bad component code");
    } catch (const ComponentError &error) {
        // Throwing is not enough: the error must also carry a number other than
        // kClassAutomationError.
        QVERIFY(error.number() != ComponentError::kClassAutomationError);
    }
}

void TestTovraneProfile::hardTextsComeBackExactly_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("comma") << QStringLiteral("http://x/a,b.jpg");
    QTest::newRow("quotes") << QStringLiteral("\"http://example.com/'a'.jpg\"");
    QTest::newRow("semicolon") << QStringLiteral("http://example.com/a;b.jpg");
    QTest::newRow("hash") << QStringLiteral("http://example.com/a.jpg#top");
    QTest::newRow("equals") << QStringLiteral("http://example.com/?a=b=c");
    QTest::newRow("at") << QStringLiteral("http://user@example.com/");
    // The text holds a backslash followed by the letter n, which must not turn into a line break
    // on the way back.
    QTest::newRow("backslashes") << QStringLiteral("http:\\\\example.com\\a\\n\\\\.jpg");
    QTest::newRow("leading and trailing spaces") << QStringLiteral("  http://example.com/  ");
    QTest::newRow("tabs") << QStringLiteral("\thttp://example.com/\t");
    QTest::newRow("Japanese") << QStringLiteral("http://例え.jp/ﾃｽﾄ画像００７.jpg");
    QTest::newRow("emoji") << QStringLiteral(
        "http://example.com/\U0001F600\U0001F1EF\U0001F1F5.png");
    // A stored empty text is a value too: it must come back empty, not as the default.
    QTest::newRow("empty") << QString();
    QTest::newRow("looks like a header") << QStringLiteral("[SYSTEM]");
    QTest::newRow("looks like a comment") << QStringLiteral("; WEB-ADDRESS=x");
    // QSettings gives these forms a meaning in its INI files; here they are plain characters and
    // must not be decoded.
    QTest::newRow("Qt escapes") << QStringLiteral("@Variant(\\0\\0\\0\\x7f) @String(x) \\x41");
    // The letter is full-width and takes 3 bytes in UTF-8, so the value makes a single line of
    // more than 300,000 bytes.
    QTest::newRow("100,000 characters") << QString(100000, u'ａ');
}

void TestTovraneProfile::hardTextsComeBackExactly()
{
    QFETCH(QString, text);
    const QString file = m_dir.filePath(QStringLiteral("Varnatel.ini"));

    QVERIFY(Write(file, "SYSTEM", "WEB-ADDRESS", text));
    // The second write has to carry the first value over, so the hard text goes through one more
    // reading and writing of the file before it is checked.
    QVERIFY(Write(file, "SYSTEM", "TEXT-WIDTH", "5500"));

    QCOMPARE(Read(file, "SYSTEM", "WEB-ADDRESS"), text);
    // The file itself holds the text as UTF-8, exactly.
    const ProfileData data = ParseProfile(FileBytes(file).toStdString());
    QCOMPARE(QString::fromStdString(data.at("SYSTEM").at("WEB-ADDRESS")), text);
    // A file that no store of this process has seen yet is read from disk alone.
    const QString copy = m_dir.filePath(QStringLiteral("copy.ini"));
    QVERIFY(QFile::copy(file, copy));
    QCOMPARE(Read(copy, "SYSTEM", "WEB-ADDRESS"), text);
    // The neighbouring key shows that the hard text did not swallow or split the line after it.
    QCOMPARE(Read(copy, "SYSTEM", "TEXT-WIDTH"), QStringLiteral("5500"));
}

void TestTovraneProfile::lineBreaksAreRemoved()
{
    const QString file = m_dir.filePath(QStringLiteral("Varnatel.ini"));

    // With its breaks kept, this value would spread over several lines and the last of them would
    // be an entry of its own, TEXT-WIDTH=1. With them removed, the pieces join into one line.
    QVERIFY(Write(file, "SYSTEM", "WEB-ADDRESS",
                  QStringLiteral("http://a/\r\n[SYSTEM]\rTEXT-WIDTH=1\n")));

    QCOMPARE(Read(file, "SYSTEM", "WEB-ADDRESS"), QStringLiteral("http://a/[SYSTEM]TEXT-WIDTH=1"));
    // The default proves that no second entry came out of the value.
    QCOMPARE(Read(file, "SYSTEM", "TEXT-WIDTH"), kDefault);
    QCOMPARE(FileBytes(file), QByteArray("[SYSTEM]\nWEB-ADDRESS=http://a/[SYSTEM]TEXT-WIDTH=1\n"));
}

void TestTovraneProfile::handEditedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("width");

    QTest::newRow("comma, semicolon, hash and edge spaces")
        << QByteArray("[SYSTEM]\nWEB-ADDRESS= http://x/a,b.jpg;c#d \nTEXT-WIDTH=6000\n")
        << QStringLiteral(" http://x/a,b.jpg;c#d ") << QStringLiteral("6000");
    // White space before the equals sign changes how the value is read. Here the blank after the
    // sign is dropped as well, while the row above, with none before it, keeps its edge spaces.
    QTest::newRow("KEY = value, as other editors write it")
        << QByteArray("[SYSTEM]\nWEB-ADDRESS = http://x/1.jpg\nTEXT-WIDTH\t=\t6000\n")
        << QStringLiteral("http://x/1.jpg") << QStringLiteral("6000");
    // The byte order mark must not hide the first header, and the CR must not end up in the value.
    QTest::newRow("CR LF and a byte order mark")
        << QByteArray("\xEF\xBB\xBF[SYSTEM]\r\nWEB-ADDRESS=http://x/1.jpg\r\nTEXT-WIDTH=6000\r\n")
        << QStringLiteral("http://x/1.jpg") << QStringLiteral("6000");
    QTest::newRow("duplicated keys and sections: the last wins")
        << QByteArray("[SYSTEM]\nWEB-ADDRESS=old\n[OTHER]\nA=1\n[SYSTEM]\nWEB-ADDRESS=new\n")
        << QStringLiteral("new") << kDefault;
    QTest::newRow("missing section")
        << QByteArray("[OTHER]\nWEB-ADDRESS=x\nTEXT-WIDTH=1\n") << kDefault << kDefault;
    // Each section has one mismatch: the first has the right key under the wrong section name, the
    // second the right section with the key in lower case. Neither may be found.
    QTest::newRow("other case is another section")
        << QByteArray("[system]\nWEB-ADDRESS=x\n[SYSTEM]\nweb-address=y\n") << kDefault << kDefault;
    // QByteArrayLiteral takes its length from the array, so the zero bytes stay inside; a
    // QByteArray made from a plain char pointer would stop at the first. The literal is split
    // after \x7F because the E that follows is a hex digit and would be read as part of the
    // escape.
    QTest::newRow("garbage and binary bytes")
        << QByteArrayLiteral("\x7F"
                             "ELF\0\x01\xFF\xFE\n[SYS\0TEM]\n\xC3\x28=\x80\n\0\0\0")
        << kDefault << kDefault;
    QTest::newRow("garbage around good lines")
        << QByteArrayLiteral("\xFF\xFE\0garbage\n[SYSTEM]\n\0\x01\x02\nWEB-ADDRESS=ok\n\xFF")
        << QStringLiteral("ok") << kDefault;
    // 0x83 cannot start a UTF-8 sequence and gives U+FFFD each time, while 0x65, 0x58 and 0x67 are
    // the ASCII letters e, X and g.
    QTest::newRow("Shift-JIS bytes read as replacement characters")
        << QByteArray("[SYSTEM]\nWEB-ADDRESS=\x83\x65\x83\x58\x83\x67\n")
        << QStringLiteral("\uFFFDe\uFFFDX\uFFFDg") << kDefault;
    QTest::newRow("empty file") << QByteArray() << kDefault << kDefault;
}

void TestTovraneProfile::handEditedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, address);
    QFETCH(QString, width);
    const QString file = m_dir.filePath(QStringLiteral("Varnatel.ini"));
    QVERIFY(WriteFile(file, content));

    bool success = false;
    QCOMPARE(Read(file, "SYSTEM", "WEB-ADDRESS", &success), address);
    // An entry that is not there is no failure: the flag must be true for the rows that expect the
    // default as well.
    QVERIFY(success);
    QCOMPARE(Read(file, "SYSTEM", "TEXT-WIDTH"), width);

    // Writing back the very text read changes no byte, whatever encoding the bytes were in.
    if (address != kDefault) {
        QVERIFY(Write(file, "SYSTEM", "WEB-ADDRESS", address));
        QCOMPARE(FileBytes(file), content);
    }

    // A write after a hand edit leaves a file that reads back the same, with the new value.
    QVERIFY(Write(file, "SYSTEM", "TEXT-WIDTH", "7000"));
    // The address is checked again because the write of the other key had to carry its line over,
    // undecodable bytes included.
    QCOMPARE(Read(file, "SYSTEM", "WEB-ADDRESS"), address);
    QCOMPARE(Read(file, "SYSTEM", "TEXT-WIDTH"), QStringLiteral("7000"));
}

void TestTovraneProfile::writingKeepsTheOtherEntries()
{
    const QString file = m_dir.filePath(QStringLiteral("Varnatel.ini"));
    // Another program's value in Shift-JIS, bytes that are no UTF-8, comes back byte for byte,
    // and so does everything else around the new section.
    const QByteArray before = "\xEF\xBB\xBF; kept\r\ntop=1\r\n[PLACEMENT]\r\nLEFT=10\r\nTOP=20\r\n"
                              "[Other Program] ; kept too\r\nname=a,b; c\r\n"
                              "sjis=\x83\x65\x83\x58\x83\x67\r\n";
    QVERIFY(WriteFile(file, before));

    QVERIFY(Write(file, "SYSTEM", "WEB-ADDRESS", "http://example.com/"));
    QVERIFY(Write(file, "PLACEMENT", "LEFT", "-5"));

    // The new section goes to the end after one blank line and takes over the file's CR LF line
    // ends.
    QByteArray expected = before + "\r\n[SYSTEM]\r\nWEB-ADDRESS=http://example.com/\r\n";
    // The changed value stays on its old line; LEFT=10 occurs once in the text, so nothing else is
    // replaced.
    expected.replace("LEFT=10", "LEFT=-5");
    QCOMPARE(FileBytes(file), expected);
}

void TestTovraneProfile::unusableFilesAndNames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    // Concerns the read alone, since the write must fail in each row.
    QTest::addColumn<bool>("readSucceeds");
    QTest::addColumn<bool>("needsNonRoot");

    const QString file = QStringLiteral("Varnatel.ini");
    // A file that is not there is no failure to read: nothing is stored.
    QTest::newRow("a folder where the file should be") << "folder.ini"
                                                       << "SYSTEM"
                                                       << "K" << false << false;
    // A regular file stands where the path needs a folder. The profile therefore cannot exist,
    // which a read takes as nothing stored, but it cannot be created either.
    QTest::newRow("below a file") << "plain/Varnatel.ini"
                                  << "SYSTEM"
                                  << "K" << true << false;
    QTest::newRow("relative path") << "relative"
                                   << "SYSTEM"
                                   << "K" << false << false;
    QTest::newRow("unreadable file") << "unreadable.ini"
                                     << "SYSTEM"
                                     << "K" << false << true;
    // The folder may be listed and entered but not written to, so the missing file reads as
    // nothing stored and the write cannot create it.
    QTest::newRow("read-only folder") << "readonly/Varnatel.ini"
                                      << "SYSTEM"
                                      << "K" << true << true;
    QTest::newRow("section with slash") << file << "SYS/TEM"
                                        << "K" << false << false;
    QTest::newRow("key with backslash") << file << "SYSTEM"
                                        << "K\\K" << false << false;
    QTest::newRow("key with equals") << file << "SYSTEM"
                                     << "K=V" << false << false;
    QTest::newRow("empty section") << file << ""
                                   << "K" << false << false;
    QTest::newRow("empty key") << file << "SYSTEM"
                               << "" << false << false;
    QTest::newRow("key with a line break") << file << "SYSTEM"
                                           << "K\nX" << false << false;
}

void TestTovraneProfile::unusableFilesAndNames()
{
    QFETCH(QString, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, readSucceeds);
    QFETCH(bool, needsNonRoot);
    if (needsNonRoot && RunningAsRoot()) {
        QSKIP("File permissions do not bind the superuser");
    }
    QDir dir(m_dir.path());
    QVERIFY(dir.mkdir(QStringLiteral("folder.ini")));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("plain")), "[SYSTEM]\nK=1\n"));
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("unreadable.ini")), "[SYSTEM]\nK=1\n"));
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("unreadable.ini")), {}));
    QVERIFY(dir.mkdir(QStringLiteral("readonly")));
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("readonly")),
                                  QFile::ReadOwner | QFile::ExeOwner));
    // The bare name stays relative to the working directory, as that row is about a path that is
    // not absolute. The other names are put below the temporary folder.
    const QString path =
        QDir::isAbsolutePath(file) || file == u"relative" ? file : dir.filePath(file);
    // Taken after the set-up and before the first access, so a difference later on comes from the
    // read or the write.
    const QStringList entries = EntriesBelow(dir.path());

    // Starts as the opposite of what is expected, so the comparison passes only if Read has set
    // it.
    bool success = !readSucceeds;
    QCOMPARE(Read(path, section, key, &success), kDefault);
    QCOMPARE(success, readSucceeds);
    QVERIFY(!Write(path, section, key, QStringLiteral("value")));
    QCOMPARE(Read(path, section, key), kDefault);
    // This path leads to the working directory, which the listing of the temporary folder does not
    // cover.
    QVERIFY(!QFile::exists(QStringLiteral("relative")));
    // Nothing was created beside a file that could not be written, not even a lock.
    QCOMPARE(EntriesBelow(dir.path()), entries);
}

void TestTovraneProfile::writersTakeTurns_data()
{
    QTest::addColumn<QByteArray>("leftoverLock");
    QTest::addColumn<int>("inPlaceOfLock");
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<int>("lockWaitMs");
    QTest::addColumn<QByteArray>("otherWrites");
    QTest::addColumn<bool>("waitsFullBound");

    // A wait that a write without a reason to wait never comes near.
    constexpr int kLongWaitMs = 60000;
    // Null means that no leftover lock is made and that the other writer writes nothing.
    // QByteArray("") is empty but not null, so the row that uses it does get a lock file.
    const QByteArray none;
    const QByteArray otherValue("[OTHER]\nA=2\n");
    const int file = int(OddLock::None);

    QTest::newRow("no other writer") << none << file << 0 << kLongWaitMs << none << false;
    // A lock file that merely exists is not a held lock, whatever its text says, so this row must
    // finish without using up the wait.
    QTest::newRow("leftover lock naming a dead owner, an empty .rmlock beside it")
        << QByteArray("2999999\nvarnatel\nlocalhost\n") << file << 0 << kLongWaitMs << none
        << false;
    QTest::newRow("leftover empty lock")
        << QByteArray("") << file << 0 << kLongWaitMs << none << false;
    // The write waits for the other's turn and keeps what the other wrote meanwhile.
    QTest::newRow("another writer holds the lock for 300 ms")
        << none << file << 300 << kLongWaitMs << otherValue << false;
    // No caller waits longer than the bound: the write goes ahead without the lock.
    QTest::newRow("another writer holds the lock beyond the wait")
        << none << file << kLongWaitMs << 300 << none << true;
    // What is no regular file is never locked, and never stops the open: a lock that cannot be
    // had.
    QTest::newRow("a FIFO in place of the lock")
        << none << int(OddLock::Fifo) << 0 << 300 << none << true;
    QTest::newRow("a socket in place of the lock")
        << none << int(OddLock::Socket) << 0 << 300 << none << true;
    QTest::newRow("a folder in place of the lock")
        << none << int(OddLock::Folder) << 0 << 300 << none << true;
    QTest::newRow("a link to a regular file in place of the lock")
        << none << int(OddLock::LinkToFile) << 0 << 300 << none << true;
}

void TestTovraneProfile::writersTakeTurns()
{
    QFETCH(QByteArray, leftoverLock);
    QFETCH(int, inPlaceOfLock);
    QFETCH(int, heldMs);
    QFETCH(int, lockWaitMs);
    QFETCH(QByteArray, otherWrites);
    QFETCH(bool, waitsFullBound);
    // A file of its own per row: a lock that was waited for in vain is not waited for again.
    const QString file = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).left(20) +
                                        QStringLiteral(".ini"));
    QVERIFY(WriteFile(file, "[OTHER]\nA=1\n"));
    if (!leftoverLock.isNull()) {
        QVERIFY(WriteFile(ProfileLockPath(file), leftoverLock));
        QVERIFY(WriteFile(ProfileLockPath(file) + QStringLiteral(".rmlock"), QByteArray()));
    }
    QVERIFY(PutInPlaceOfLock(ProfileLockPath(file), OddLock(inPlaceOfLock)));
    // Giving up on the lock must be reported. Qt Test fails the row if the announced warning never
    // comes, so this also checks that it is written.
    if (waitsFullBound) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\\.lock: ")));
    }

    QElapsedTimer clock;
    bool written = false;
    {
        // Started before the other writer takes the lock, so a write that waits for a hold of 300
        // ms cannot be measured as shorter than that.
        clock.start();
        // Leaving the block destroys the other writer, which lets go at once instead of sitting
        // out its time. A write that did not wait therefore still shows up as too quick.
        std::optional<OtherWriter> other;
        if (heldMs > 0) {
            other.emplace(file, heldMs, otherWrites);
            QVERIFY(other->IsLocked());
        }
        written = UpdateProfile(
            file,
            {{QStringLiteral("SYSTEM"), QStringLiteral("TEXT-WIDTH"), QStringLiteral("7000")}},
            std::chrono::milliseconds(lockWaitMs));
    }
    const qint64 elapsedMs = clock.elapsed();

    QVERIFY(written);
    // The least time is the shorter of hold and bound, or the bound itself if the lock cannot be
    // had. A hold of 300 with a bound of 60000 gives 300, a hold of 60000 with a bound of 300
    // gives 300, and no hold gives 0.
    QVERIFY2(elapsedMs >= qMin(waitsFullBound ? lockWaitMs : heldMs, lockWaitMs),
             qPrintable(QStringLiteral("wrote after %1 ms, without waiting").arg(elapsedMs)));
    QVERIFY2(waitsFullBound || elapsedMs < lockWaitMs,
             qPrintable(QStringLiteral("waited the whole bound of %1 ms").arg(lockWaitMs)));
    const ProfileData data = ParseProfile(FileBytes(file).toStdString());
    // The other writer changes A from 1 to 2 while holding the lock. A write that had read the
    // file before its turn would put the old 1 back.
    const std::string other = otherWrites.isNull() ? "1" : "2";
    QVERIFY(data == ProfileData({{"OTHER", {{"A", other}}}, {"SYSTEM", {{"TEXT-WIDTH", "7000"}}}}));
}

// A close stores its values with several writes: once one has waited the whole bound for a
// lock held by another process, the others go ahead at once and say nothing more. Once the
// lock is had again, it is waited for again.
void TestTovraneProfile::oneWaitForAHeldLock()
{
    const QString file = m_dir.filePath(QStringLiteral("Varnatel.ini"));
    const auto write = [&file](const QString &key) {
        return UpdateProfile(file, {{QStringLiteral("SYSTEM"), key, QStringLiteral("1")}},
                             std::chrono::milliseconds(kWaitMs));
    };
    // Covers one message. The second warning, expected from the write of E, is announced
    // separately further down.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("held by another")));
    // Turns any warning that was not announced into a failure, which is how the silence of the
    // writes of B and C is checked.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QElapsedTimer clock;
    {
        OtherWriter other(file, 60000, QByteArray());
        QVERIFY(other.IsLocked());
        clock.start();
        QVERIFY(write(QStringLiteral("A")));
        QVERIFY(clock.elapsed() >= kWaitMs);
        clock.restart();
        QVERIFY(write(QStringLiteral("B")));
        QVERIFY(write(QStringLiteral("C")));
        // If each of the two writes waited for itself they would take at least 2000 ms, so staying
        // below 1000 shows that neither waited the full time.
        QVERIFY2(clock.elapsed() < kWaitMs,
                 qPrintable(QStringLiteral("two more writes took %1 ms").arg(clock.elapsed())));
    }
    // Getting the lock here ends the effect of the earlier vain wait. Without this write, E would
    // not be expected to wait again.
    QVERIFY(write(QStringLiteral("D"))); // takes the lock, now free
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("held by another")));
    OtherWriter other(file, 60000, QByteArray());
    QVERIFY(other.IsLocked());
    clock.restart();
    QVERIFY(write(QStringLiteral("E")));
    // The full wait is back, although the same file was given up on before.
    QVERIFY(clock.elapsed() >= kWaitMs);
    // The writes made without the lock are stored like the one made with it, in the order in which
    // they were made.
    QCOMPARE(FileBytes(file), QByteArray("[SYSTEM]\nA=1\nB=1\nC=1\nD=1\nE=1\n"));
}

// Sets up a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestTovraneProfile)
#include "tst_tovrane_profile.moc"
