// A close edits the settings file as it stands: the real program on a private X display, after
// NEXT and the window manager's close, changes only the lines of its own keys (and adds those
// that were missing) and leaves every other byte as it was: a byte order mark, comments, blank
// lines, unknown keys and sections, Shift-JIS bytes, CR LF line ends, step settings as the user
// wrote them. A folder that takes no
// new file loses nothing when the file itself can be written, and gives no hint at the start;
// when the file cannot be written either, the hint says so at the start and the file stays as
// it was.
//
// The read-only rows run the program as the user "nobody" (root passes every permission check);
// they are skipped when the test cannot do that.

#include "display_test_case.h"
#include "message_ground.h"
#include "missing_tool.h"
#include "program_run.h"
#include "user_home.h"
#include "wall_clock_wait.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <unistd.h>

using namespace varnatel::reliability;
using namespace varnatel::xtest;

namespace {

constexpr int kMainWindowMs = 30000;
constexpr int kEndMs = 30000;

/// What the test does to the settings folder after writing the file.
enum class Access
{
    Writable,
    /// The folder 0555, the file 0644, both the program's user's.
    ReadOnlyFolder,
    /// The folder 0555, the file 0444.
    ReadOnlyFolderAndFile,
};

/// A hand-edited settings file, its lines ending in lineEnd: a byte order mark, comments, blank
/// lines, an unknown key and a section whose header has a comment after "]", with a value in
/// Shift-JIS bytes ("テスト").
QByteArray HandEdited(const QByteArray &lineEnd, const QByteArray &address)
{
    return QByteArrayList{"\xEF\xBB\xBF; Varnatel, edited by hand",
                          "",
                          "[SYSTEM]",
                          "# the address",
                          "WEB-ADDRESS=" + address,
                          "EXTRA=keep me",
                          "",
                          "[Other App] ; keep this section",
                          "name=\x83\x65\x83\x58\x83\x67",
                          "size=12",
                          ""}
        .join(lineEnd);
}

/// The hand-edited file after a close: the new address, the width and the step settings added
/// at the end of its section, the placement as a new section at the end (its numbers as "#").
QByteArray HandEditedAfterClose(const QByteArray &lineEnd)
{
    QByteArray text = HandEdited(lineEnd, "http://example.com/hand/img008.jpg");
    text.replace("EXTRA=keep me" + lineEnd, "EXTRA=keep me" + lineEnd + "TEXT-WIDTH=5500" +
                                                lineEnd + "STEP-SIZE=1" + lineEnd +
                                                "SKIP-MISSING=0" + lineEnd);
    return text + lineEnd + "[PLACEMENT]" + lineEnd + "LEFT=#" + lineEnd + "TOP=#" + lineEnd;
}

/// The bytes with the numbers of the placement keys replaced by "#": where the window manager
/// places the window is its own choice.
QByteArray WithoutPlacementNumbers(const QByteArray &bytes)
{
    static const QRegularExpression number(QStringLiteral("(^|[\r\n])(LEFT|TOP)=-?[0-9]+"));
    return QString::fromLatin1(bytes).replace(number, QStringLiteral("\\1\\2=#")).toLatin1();
}

bool SetMode(const QString &path, QFileDevice::Permissions permissions)
{
    return QFile::setPermissions(path, permissions);
}

} // namespace

class TestSettingsEdits : public DisplayTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void closeEditsTheFile_data();
    void closeEditsTheFile();
};

void TestSettingsEdits::closeEditsTheFile_data()
{
    QTest::addColumn<int>("access");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("hint");

    const QByteArray address = "http://example.com/hand/img007.jpg";
    QTest::newRow("a hand-edited file") << int(Access::Writable) << HandEdited("\n", address)
                                        << HandEditedAfterClose("\n") << false;
    QTest::newRow("a hand-edited file with CR LF line ends")
        << int(Access::Writable) << HandEdited("\r\n", address) << HandEditedAfterClose("\r\n")
        << false;
    QTest::newRow("TEXT-WIDTH=1e+4 reads 1: the least width, 5500")
        << int(Access::Writable)
        << QByteArray("[SYSTEM]\nTEXT-WIDTH=1e+4\nWEB-ADDRESS=" + address + '\n')
        << QByteArray("[SYSTEM]\nTEXT-WIDTH=5500\n"
                      "WEB-ADDRESS=http://example.com/hand/img008.jpg\n"
                      "STEP-SIZE=1\nSKIP-MISSING=0\n\n"
                      "[PLACEMENT]\nLEFT=#\nTOP=#\n")
        << false;
    QTest::newRow("step settings as the user wrote them keep their bytes, and step by 5")
        << int(Access::Writable)
        << QByteArray("[SYSTEM]\nSTEP-SIZE = 05\nSKIP-MISSING=yes ; off\n"
                      "WEB-ADDRESS=" + address + '\n')
        << QByteArray("[SYSTEM]\nSTEP-SIZE = 05\nSKIP-MISSING=yes ; off\n"
                      "WEB-ADDRESS=http://example.com/hand/img012.jpg\nTEXT-WIDTH=5500\n\n"
                      "[PLACEMENT]\nLEFT=#\nTOP=#\n")
        << false;
    QTest::newRow("a read-only folder, the file writable: written in place, no hint")
        << int(Access::ReadOnlyFolder) << HandEdited("\n", address) << HandEditedAfterClose("\n")
        << false;
    QTest::newRow("a read-only folder and file: the hint, the file as it was")
        << int(Access::ReadOnlyFolderAndFile) << HandEdited("\n", address)
        << HandEdited("\n", address) << true;
}

void TestSettingsEdits::closeEditsTheFile()
{
    QFETCH(int, access);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, hint);

    if (const QStringList missing = XDisplay::MissingPrograms({QStringLiteral("xdotool")});
        !missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(
            QStringLiteral("needs %1").arg(missing.join(QStringLiteral(", "))));
    }
    std::optional<Account> account;
    if (Access(access) != Access::Writable) {
        account = Account::Nobody();
        if (getuid() != 0 || !account) {
            QSKIP("needs root and the user nobody to make file permissions hold");
        }
        if (const QString why = CheckAccountCanRunProgram(*account); !why.isEmpty()) {
            QSKIP(qPrintable(why));
        }
    }
    UserHome home(account);
    QVERIFY(home.IsValid());
    QVERIFY(home.WriteSettings(before));
    QVERIFY(home.AddLingeringBrowser());
    const QFileDevice::Permissions readable =
        QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions searchable =
        QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (Access(access) == Access::ReadOnlyFolderAndFile) {
        QVERIFY(SetMode(home.SettingsFile(), readable));
    }
    if (Access(access) != Access::Writable) {
        QVERIFY(SetMode(home.SettingsFolder(), readable | searchable));
    }

    ProgramRun program(m_display, home);
    const std::optional<WindowId> window = program.WaitForMainWindow(kMainWindowMs);
    QVERIFY2(window.has_value(), qPrintable(program.Ending()));
    // The start's warning is part of the window: its message bar's ground shows in it.
    const auto showsHint = [&] { return !MessageGroundIn(m_display.Capture(*window)).isEmpty(); };
    if (hint) {
        TRY_VERIFY2_WITHIN(showsHint(), "no hint in the window", kMainWindowMs);
    }
    // NEXT, from the keyboard; the browser it starts tells that the program has handled it,
    // and with it everything that came before, a hint shown at the start included.
    const bool hintBeforeNext = showsHint();
    QVERIFY2(PressKey(m_display, *window, QStringLiteral("alt+Right")), "xdotool failed");
    TRY_VERIFY2_WITHIN(home.ReadBrowserRecord().has_value(), "NEXT opened no browser",
                       kMainWindowMs);
    const qint64 browserPid = home.ReadBrowserRecord()->pid;
    const auto endBrowser = qScopeGuard([browserPid] { ::kill(pid_t(browserPid), SIGKILL); });
    QCOMPARE(hintBeforeNext, hint);

    QVERIFY(m_display.RequestClose(*window));
    QVERIFY2(program.WaitForEnd(kEndMs), "still running after the close");
    QVERIFY2(program.Exited() && program.ExitCode() == 0, qPrintable(program.Ending()));
    const std::optional<QByteArray> written = home.ReadSettings();
    QVERIFY(written.has_value());
    QCOMPARE(WithoutPlacementNumbers(*written), after);
    // Nothing else was left in the folder: no temporary file, no lock where none could be made.
    const QStringList entries =
        QDir(home.SettingsFolder())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QStringList expectedEntries = Access(access) == Access::Writable
                                            ? QStringList{"Varnatel.ini", "Varnatel.ini.lock"}
                                            : QStringList{"Varnatel.ini"};
    QCOMPARE(entries, expectedEntries);
}

QTEST_GUILESS_MAIN(TestSettingsEdits)
#include "tst_settings_edits.moc"
