// Hostile settings files: the real program on a private X display starts with what it can read
// from a damaged, strange or inaccessible settings file, shows its main window, never crashes
// and closes the ordinary way. Where it can write, the file afterwards is the file before with
// only the lines of the program's own keys changed or added; where it cannot, the file is left
// exactly as it was. Either way the next start works as well.
//
// The cases that need file permissions to hold run the program as the user "nobody" (root
// passes every permission check); they are skipped when the test cannot do that.

#include "built_in_settings.h"
#include "display_test_case.h"
#include "profile_edit_check.h"
#include "profile_format.h"
#include "program_run.h"
#include "settings_text.h"
#include "user_home.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>
#include <csignal>
#include <unistd.h>

using namespace varnatel;
using namespace varnatel::reliability;

namespace {

/// Deadlines for the main window and for the close, each beside a multiple of what a start and
/// a close with a short address took in the same run, so that they hold on a slow or busy
/// machine too. The splash alone takes 2.6 s, a file of megabytes is read first, and each
/// repaint of the address box measures its whole line (seconds for megabytes), so a close that
/// comes while the shown window still paints waits for that.
constexpr int kMainWindowMs = 30000;
constexpr int kMainWindowShortStarts = 10;
constexpr int kCloseMs = 20000;
constexpr int kCloseShortCloses = 100;

/// The long lines: 10 MB, or 1 MB under AddressSanitizer, which makes reading and writing them
/// many times slower. Either is beyond every buffer and the address box's old 32,767 limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kLongLineBytes = 1024 * 1024;
#else
constexpr int kLongLineBytes = 10 * 1024 * 1024;
#endif
constexpr quint32 kSeed = 1211;

/// What the test does to the settings folder besides writing the file.
enum class Setup
{
    /// The file as given.
    File,
    /// The file with no permissions at all; the program runs as another user.
    UnreadableFile,
    /// The file readable but not writable; the program runs as another user.
    ReadOnlyFile,
    /// The file in a folder the program cannot write to; it runs as another user.
    ReadOnlyFolder,
    /// A folder (holding a file of its own) where the settings file belongs.
    FolderInsteadOfFile,
    /// The file beside an empty lock file, as a program killed while it took the lock of the
    /// settings file leaves it.
    EmptySettingsLock,
};

bool RunsAsOtherUser(Setup setup)
{
    return setup == Setup::UnreadableFile || setup == Setup::ReadOnlyFile ||
           setup == Setup::ReadOnlyFolder;
}

bool ProgramCanWrite(Setup setup)
{
    return setup == Setup::File || setup == Setup::EmptySettingsLock ||
           setup == Setup::ReadOnlyFolder;
}

std::string_view View(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

/// The values a settings text holds, read as the program reads them.
SettingsValues ReadValues(const QByteArray &text)
{
    SettingsValues values;
    for (const auto &[section, keys] : varnatel::ParseProfile(View(text))) {
        for (const auto &[key, value] : keys) {
            const QString name =
                QString::fromStdString(section.empty() ? key : section + '/' + key);
            values.insert(name, QByteArray::fromStdString(value));
        }
    }
    return values;
}

/// The program's own keys with the values the text holds for them, as writes.
std::vector<varnatel::testing::ProfileWrite> ProgramWrites(const SettingsValues &values)
{
    std::vector<varnatel::testing::ProfileWrite> writes;
    for (const QString &key :
         {kAddressKey, kWidthKey, kStepSizeKey, kSkipMissingKey, kLeftKey, kTopKey}) {
        writes.push_back({key.section(u'/', 0, 0).toStdString(), key.section(u'/', 1).toStdString(),
                          values.value(key).toStdString()});
    }
    return writes;
}

QByteArray RandomBytes(int size, bool printable)
{
    QRandomGenerator random(kSeed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes) {
        byte = printable ? char(random.bounded(1, 100) < 5 ? '\n' : random.bounded(32, 127))
                         : char(random.bounded(256));
    }
    return bytes;
}

/// Everything in the settings folder: names, kinds, permissions and contents. Equal states
/// mean that nothing there was created, changed or removed.
QByteArray FolderState(const QString &folder)
{
    QByteArray state;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        state += entry.fileName().toUtf8() + (entry.isDir() ? " folder " : " file ") +
                 QByteArray::number(int(entry.permissions()), 16);
        if (entry.isDir()) {
            state += " {" + FolderState(entry.filePath()) + '}';
        } else {
            QFile file(entry.filePath());
            file.open(QIODevice::ReadOnly);
            state +=
                ' ' + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        }
        state += '\n';
    }
    return state;
}

bool SetPermissions(const QString &path, QFileDevice::Permissions permissions)
{
    return QFile::setPermissions(path, permissions);
}

/// Prepares the settings folder of the home for the row; false when it could not.
bool Prepare(const UserHome &home, Setup setup, const QByteArray &bytes)
{
    if (setup == Setup::FolderInsteadOfFile) {
        const QString inside = home.SettingsFile() + QStringLiteral("/keep.txt");
        QFile file(inside);
        return QDir().mkpath(home.SettingsFile()) && file.open(QIODevice::WriteOnly) &&
               file.write(bytes) == bytes.size();
    }
    if (!home.WriteSettings(bytes)) {
        return false;
    }
    const QFileDevice::Permissions readOnly =
        QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    switch (setup) {
    case Setup::File:
        return true;
    case Setup::UnreadableFile:
        return SetPermissions(home.SettingsFile(), {});
    case Setup::ReadOnlyFile:
        return SetPermissions(home.SettingsFile(), readOnly);
    case Setup::ReadOnlyFolder:
        return SetPermissions(home.SettingsFolder(), readOnly | QFileDevice::ExeOwner |
                                                         QFileDevice::ExeGroup |
                                                         QFileDevice::ExeOther);
    case Setup::EmptySettingsLock: {
        QFile lock(home.SettingsFile() + QStringLiteral(".lock"));
        return lock.open(QIODevice::WriteOnly);
    }
    case Setup::FolderInsteadOfFile:
        break;
    }
    return false;
}

/// The keys whose stored values differ from the expected ones, one line each; empty when all
/// are as expected. Values are shown shortened: some are megabytes long.
QString Mismatches(const SettingsValues &stored, const SettingsValues &expected)
{
    QStringList lines;
    for (auto key = expected.cbegin(); key != expected.cend(); ++key) {
        if (!stored.contains(key.key())) {
            lines.append(QStringLiteral("%1 is missing").arg(key.key()));
        } else if (stored.value(key.key()) != key.value()) {
            const QByteArray value = stored.value(key.key());
            lines.append(
                QStringLiteral("%1 holds %2 bytes \"%3\", expected %4 bytes \"%5\"")
                    .arg(key.key())
                    .arg(value.size())
                    .arg(QString::fromLatin1(value.left(60).toPercentEncoding("/:.")))
                    .arg(key.value().size())
                    .arg(QString::fromLatin1(key.value().left(60).toPercentEncoding("/:."))));
        }
    }
    return lines.join(u'\n');
}

} // namespace

class TestHostileSettings : public DisplayTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void startsShowsAndCloses_data();
    void startsShowsAndCloses();

private:
    /// One start: the main window shows, SIGTERM closes it, the program exits 0.
    void StartShowAndClose(const UserHome &home);
    /// Measures one start and close with a short address, once per run.
    void MeasureShortRun();

    qint64 m_mainWindowDeadlineMs = 0;
    qint64 m_closeDeadlineMs = 0;
};

void TestHostileSettings::startsShowsAndCloses_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<QByteArray>("bytes");
    // The values the file must hold after a close, where the program can write.
    QTest::addColumn<SettingsValues>("expected");

    const QByteArray home = HomePageAddress().toUtf8();

    QTest::newRow("garbage text")
        << int(Setup::File) << RandomBytes(64 * 1024, true)
        << SettingsValues{{kAddressKey, home},
                          {kWidthKey, "5500"},
                          {kStepSizeKey, "1"},
                          {kSkipMissingKey, "0"}};

    QTest::newRow("binary bytes, then a good section")
        << int(Setup::File)
        << RandomBytes(64 * 1024, false) +
               "\n[SYSTEM]\nWEB-ADDRESS=http://example.com/binary/img01.jpg\n"
        << SettingsValues{{kAddressKey, "http://example.com/binary/img01.jpg"},
                          {kWidthKey, "5500"}};

    const QByteArray longAddress =
        "http://example.com/" + QByteArray(kLongLineBytes, 'a') + "/img01.jpg";
    const QByteArray longValue(kLongLineBytes, 'x');
    QTest::newRow(qPrintable(QStringLiteral("%1 MB lines").arg(kLongLineBytes / (1024 * 1024))))
        << int(Setup::File)
        << "[OTHER]\nLONG=" + longValue + "\n[SYSTEM]\nWEB-ADDRESS=" + longAddress + '\n' +
               QByteArray(kLongLineBytes, '~') + "\nTEXT-WIDTH=6000\n"
        << SettingsValues{{QStringLiteral("OTHER/LONG"), longValue},
                          {kAddressKey, longAddress},
                          {kWidthKey, "6000"}};

    QTest::newRow("duplicated sections and keys")
        << int(Setup::File)
        << QByteArray("[SYSTEM]\nWEB-ADDRESS=http://example.com/first/img01.jpg\n"
                      "TEXT-WIDTH=6000\n[OTHER]\nA=1\n"
                      "[SYSTEM]\nWEB-ADDRESS=http://example.com/second/img02.jpg\n"
                      "[OTHER]\nA=2\nB=3\nB=4\n")
        << SettingsValues{{kAddressKey, "http://example.com/second/img02.jpg"},
                          {kWidthKey, "6000"},
                          {QStringLiteral("OTHER/A"), "2"},
                          {QStringLiteral("OTHER/B"), "4"}};

    QTest::newRow("the program's section missing")
        << int(Setup::File) << QByteArray("[PLACEMENT]\nLEFT=100\nTOP=120\n")
        << SettingsValues{{kAddressKey, home},
                          {kWidthKey, "5500"},
                          {QStringLiteral("PLACEMENT/LEFT"), "100"},
                          {QStringLiteral("PLACEMENT/TOP"), "120"}};

    QTest::newRow("an empty address, the width missing")
        << int(Setup::File) << QByteArray("[SYSTEM]\nWEB-ADDRESS=\n")
        << SettingsValues{{kAddressKey, ""}, {kWidthKey, "5500"}};

    // "テスト" in Shift-JIS: bytes that are no UTF-8.
    const QByteArray shiftJis = "\x83\x65\x83\x58\x83\x67";
    QTest::newRow("Shift-JIS bytes")
        << int(Setup::File) << "[OTHER]\nNAME=" + shiftJis + "\n[SYSTEM]\nTEXT-WIDTH=6000\n"
        << SettingsValues{
               {QStringLiteral("OTHER/NAME"), shiftJis}, {kAddressKey, home}, {kWidthKey, "6000"}};

    QTest::newRow("an exponent with a sign: 1e+4 reads 1, stored back as the least width")
        << int(Setup::File) << QByteArray("[SYSTEM]\nTEXT-WIDTH=1e+4\n")
        << SettingsValues{{kAddressKey, home}, {kWidthKey, "5500"}};

    QTest::newRow("step settings that are none are kept as written")
        << int(Setup::File)
        << "[SYSTEM]\nSTEP-SIZE=99999999999999999999\nSKIP-MISSING=" + shiftJis +
               "\nWEB-ADDRESS=http://example.com/step/img01.jpg\n"
        << SettingsValues{{kStepSizeKey, "99999999999999999999"},
                          {kSkipMissingKey, shiftJis},
                          {kAddressKey, "http://example.com/step/img01.jpg"},
                          {kWidthKey, "5500"}};
    QTest::newRow("CRLF line ends")
        << int(Setup::File)
        << QByteArray("[SYSTEM]\r\nWEB-ADDRESS=http://example.com/crlf/img01.jpg\r\n"
                      "TEXT-WIDTH=6000\r\n[OTHER]\r\nA=1\r\n")
        << SettingsValues{{kAddressKey, "http://example.com/crlf/img01.jpg"},
                          {kWidthKey, "6000"},
                          {QStringLiteral("OTHER/A"), "1"}};

    const QByteArray good = "[SYSTEM]\nWEB-ADDRESS=http://example.com/kept/img01.jpg\n"
                            "TEXT-WIDTH=6000\n[OTHER]\nA=1\n";
    QTest::newRow("an unreadable file") << int(Setup::UnreadableFile) << good << SettingsValues();
    QTest::newRow("a read-only file") << int(Setup::ReadOnlyFile) << good << SettingsValues();
    // The file is written in place: a folder that takes no new file loses nothing.
    QTest::newRow("a read-only folder")
        << int(Setup::ReadOnlyFolder) << good
        << SettingsValues{{kAddressKey, "http://example.com/kept/img01.jpg"},
                          {kWidthKey, "6000"},
                          {QStringLiteral("OTHER/A"), "1"}};
    QTest::newRow("a folder where the file belongs")
        << int(Setup::FolderInsteadOfFile) << good << SettingsValues();

    QTest::newRow("an empty lock beside the file")
        << int(Setup::EmptySettingsLock) << good
        << SettingsValues{{kAddressKey, "http://example.com/kept/img01.jpg"},
                          {kWidthKey, "6000"},
                          {QStringLiteral("OTHER/A"), "1"}};
}

void TestHostileSettings::MeasureShortRun()
{
    const UserHome home;
    QVERIFY(home.IsValid());
    QVERIFY(home.WriteSettings("[SYSTEM]\nWEB-ADDRESS=http://example.com/short/img01.jpg\n"));
    QElapsedTimer clock;
    clock.start();
    ProgramRun program(m_display, home);
    QVERIFY2(program.WaitForMainWindow(kMainWindowMs).has_value(),
             qPrintable(QStringLiteral("no main window (%1)").arg(program.Ending())));
    const qint64 startMs = clock.restart();
    program.Signal(SIGTERM);
    QVERIFY2(program.WaitForEnd(kCloseMs),
             qPrintable(QStringLiteral("still running %1 ms after SIGTERM").arg(kCloseMs)));
    const qint64 closeMs = clock.elapsed();
    m_mainWindowDeadlineMs = kMainWindowMs + kMainWindowShortStarts * startMs;
    m_closeDeadlineMs = kCloseMs + kCloseShortCloses * closeMs;
    qInfo("short address: main window after %lld ms, closed %lld ms after SIGTERM; deadlines "
          "%lld ms and %lld ms",
          startMs, closeMs, m_mainWindowDeadlineMs, m_closeDeadlineMs);
}

void TestHostileSettings::StartShowAndClose(const UserHome &home)
{
    if (m_closeDeadlineMs == 0) {
        MeasureShortRun();
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    ProgramRun program(m_display, home);
    QVERIFY2(program.Pid() != 0, "the program did not start");
    QVERIFY2(program.WaitForMainWindow(int(m_mainWindowDeadlineMs)).has_value(),
             qPrintable(QStringLiteral("no main window (%1)").arg(program.Ending())));
    program.Signal(SIGTERM);
    QVERIFY2(
        program.WaitForEnd(int(m_closeDeadlineMs)),
        qPrintable(QStringLiteral("still running %1 ms after SIGTERM").arg(m_closeDeadlineMs)));
    QVERIFY2(program.Exited() && program.ExitCode() == 0,
             qPrintable(QStringLiteral("ended with %1").arg(program.Ending())));
}

void TestHostileSettings::startsShowsAndCloses()
{
    QFETCH(int, setup);
    QFETCH(QByteArray, bytes);
    QFETCH(SettingsValues, expected);

    std::optional<Account> account;
    if (RunsAsOtherUser(Setup(setup))) {
        account = Account::Nobody();
        if (getuid() != 0 || !account) {
            QSKIP("needs root and the user nobody to make file permissions hold");
        }
        if (const QString why = CheckAccountCanRunProgram(*account); !why.isEmpty()) {
            QSKIP(qPrintable(why));
        }
    }
    const UserHome home(account);
    QVERIFY(home.IsValid());
    QVERIFY(Prepare(home, Setup(setup), bytes));
    const QByteArray stateBefore = FolderState(home.SettingsFolder());

    StartShowAndClose(home);
    if (QTest::currentTestFailed()) {
        return;
    }
    if (!ProgramCanWrite(Setup(setup))) {
        QCOMPARE(FolderState(home.SettingsFolder()), stateBefore);
        StartShowAndClose(home);
        QCOMPARE(FolderState(home.SettingsFolder()), stateBefore);
        return;
    }

    const std::optional<QByteArray> written = home.ReadSettings();
    QVERIFY2(written.has_value(), "no settings file after the close");
    const SettingsValues values = ReadValues(*written);
    for (const QString &key : {kLeftKey, kTopKey}) {
        QVERIFY2(IsWholeNumber(values.value(key)), qPrintable(key));
    }
    const QString mismatches = Mismatches(values, expected);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches));
    const std::string edits =
        varnatel::testing::ProfileEditMismatch(View(bytes), ProgramWrites(values), View(*written));
    QVERIFY2(edits.empty(), edits.c_str());

    // The next start reads what the close stored, and its close stores the same again.
    StartShowAndClose(home);
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(home.ReadSettings() == written);
}

QTEST_GUILESS_MAIN(TestHostileSettings)
#include "tst_hostile_settings.moc"
