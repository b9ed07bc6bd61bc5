// The lines the program says on the terminal after "varnatel: ", in English and Japanese: the
// runtime-folder notes in every order and number the start can put them in (each a sentence of
// its own, the language's stop between two and none at the end of the line), and the misuses of
// the command line and the program's other lines in the polite Japanese form.

#include "command_line.h"
#include "program_translations.h"
#include "runtime_folder.h"
#include "single_instance.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>
#include <vector>

using namespace varnatel;
namespace notes = runtime_notes;

Q_DECLARE_METATYPE(QList<varnatel::RuntimeNote>)

namespace {

const QString kTranslations = QStringLiteral(VARNATEL_TRANSLATION_DIR);

/// Why $XDG_RUNTIME_DIR is passed over (RuntimeFolder::ForThisUser).
const std::vector<const char *> kRuntimeFolderReasons{notes::kNotAbsolute,  notes::kCannotMakeOrUse,
                                                      notes::kLink,         notes::kNotFolder,
                                                      notes::kAnotherUsers, notes::kOpenToOthers};
/// Why the private folder cannot be used (RuntimeFolder::Private).
const std::vector<const char *> kPrivateFolderReasons{
    notes::kCannotMake,   notes::kLink,        notes::kNotFolder,       notes::kAnotherUsers,
    notes::kOpenToOthers, notes::kCannotClose, notes::kCannotOpenFolder};
/// Why a lock file cannot be used (SingleInstance).
const std::vector<const char *> kLockReasons{notes::kNotRegularFile, notes::kAnotherUsers,
                                             notes::kChangedHands, notes::kCannotOpenFile,
                                             notes::kCannotLock};

/// The roles a note takes in the sequences a start can say.
enum class Role
{
    RuntimeFolder, // a reason against $XDG_RUNTIME_DIR
    PrivateFolder, // a reason against the private folder
    Lock,          // a reason against a lock file
    Instead,       // what is used in its place
};

const std::vector<const char *> &Reasons(Role role)
{
    static const std::vector<const char *> instead{notes::kUsingInstead};
    switch (role) {
    case Role::RuntimeFolder:
        return kRuntimeFolderReasons;
    case Role::PrivateFolder:
        return kPrivateFolderReasons;
    case Role::Lock:
        return kLockReasons;
    case Role::Instead:
        break;
    }
    return instead;
}

/// A sequence of notes a start can say, and whether the single-instance check still runs.
struct Shape
{
    const char *name;
    std::vector<Role> roles;
    bool checked;
};

/// Every sequence SingleInstance can gather: the runtime folder's notes first, then the lock's,
/// then the private folder's and its lock's.
const std::vector<Shape> kShapes{
    {"no runtime folder, no private folder", {Role::PrivateFolder}, false},
    {"runtime folder passed over, no private folder",
     {Role::RuntimeFolder, Role::PrivateFolder},
     false},
    {"runtime folder passed over", {Role::RuntimeFolder, Role::Instead}, true},
    {"runtime folder passed over, private lock unusable",
     {Role::RuntimeFolder, Role::Instead, Role::Lock},
     false},
    {"private lock unusable", {Role::Lock}, false},
    {"runtime lock unusable, no private folder", {Role::Lock, Role::PrivateFolder}, false},
    {"runtime lock passed over", {Role::Lock, Role::Instead}, true},
    {"both locks unusable", {Role::Lock, Role::Instead, Role::Lock}, false},
};

/// The arguments of a note: a path, and the system's reason where the format takes one.
QStringList Arguments(const char *format, const QString &reason)
{
    const QString path = QStringLiteral("/run/user/1000/varnatel.lock");
    return QString::fromLatin1(format).contains(u"%2") ? QStringList{path, reason}
                                                       : QStringList{path};
}

/// A short name of a format for a row's name: "%1 is a link" gives "is a link".
QString ShortName(const char *format)
{
    return QString::fromLatin1(format).remove(QRegularExpression(QStringLiteral(":? ?%\\d:? ?")));
}

/// Adds a row for every way the shape's roles can be filled, from the role at index onwards.
void AddRows(const QString &language, const Shape &shape, std::size_t index,
             QList<RuntimeNote> notes, QStringList names)
{
    if (index == shape.roles.size()) {
        const QString name = language + QStringLiteral(": ") + QString::fromLatin1(shape.name) +
                             QStringLiteral(": ") + names.join(QStringLiteral(" / "));
        QTest::newRow(qPrintable(name)) << language << notes << shape.checked;
        return;
    }
    const QString reason = language == u"ja" ? QStringLiteral("許可がありません")
                                             : QStringLiteral("Permission denied");
    for (const char *format : Reasons(shape.roles.at(index))) {
        AddRows(language, shape, index + 1,
                notes + QList{RuntimeNote{format, Arguments(format, reason)}},
                names + QStringList{ShortName(format)});
    }
}

/// The program's translation for the language ("ja"), installed while the object lives;
/// nothing for English.
class Speaking
{
public:
    explicit Speaking(const QString &language)
    {
        if (!language.isEmpty()) {
            m_loaded = LoadProgramTranslation(m_translator, {language}, kTranslations);
            QCoreApplication::installTranslator(&m_translator);
        }
    }
    ~Speaking() { QCoreApplication::removeTranslator(&m_translator); }
    Speaking(const Speaking &) = delete;
    Speaking &operator=(const Speaking &) = delete;
    bool Loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

/// Why a Japanese sentence said on the terminal does not end as a sentence in the polite form
/// should; empty when it does. A reason of the system's that follows ": " is left aside.
QString WhyNotPolite(const QString &sentence)
{
    const QString said = sentence.section(QStringLiteral(": "), 0, 0);
    static const QRegularExpression polite(
        QStringLiteral("(です|ます|ません|ました|でした|ください|ですか？)$"));
    if (said.isEmpty()) {
        return QStringLiteral("an empty sentence");
    }
    if (said.endsWith(u"ため") || said.endsWith(u'、')) {
        return QStringLiteral("a sentence left hanging: ") + sentence;
    }
    if (!polite.match(said).hasMatch()) {
        return QStringLiteral("not in the polite form: ") + sentence;
    }
    return QString();
}

} // namespace

class TestTerminalLines : public QObject
{
    Q_OBJECT

private slots:
    void runtimeNotes_data();
    void runtimeNotes();
    void japaneseMisuse_data();
    void japaneseMisuse();
    void japaneseLines_data();
    void japaneseLines();
};

void TestTerminalLines::runtimeNotes_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QList<RuntimeNote>>("notes");
    QTest::addColumn<bool>("checked");

    for (const QString &language : {QStringLiteral("ja"), QStringLiteral("en")}) {
        for (const Shape &shape : kShapes) {
            AddRows(language, shape, 0, {}, {});
        }
    }
}

// One sentence for each note and one for a start without the check, "。" between two in
// Japanese ("; " in English), none at the end of the line; in Japanese each a whole sentence in
// the polite form with a half-width space on either side of a path.
void TestTerminalLines::runtimeNotes()
{
    QFETCH(QString, language);
    QFETCH(QList<RuntimeNote>, notes);
    QFETCH(bool, checked);

    const Speaking speaking(language == u"ja" ? language : QString());
    QVERIFY(language != u"ja" || speaking.Loaded());
    const QString line = SingleInstance::ReportText(notes, checked);
    const qsizetype sentences = notes.size() + (checked ? 0 : 1);
    QVERIFY(!line.contains(u'\n'));
    if (language == u"ja") {
        QVERIFY2(!line.endsWith(u'。'), qPrintable(line));
        QVERIFY2(!line.contains(u';') && !line.contains(u'、'), qPrintable(line));
        const QStringList parts = line.split(u'。');
        QCOMPARE(parts.size(), sentences);
        for (const QString &part : parts) {
            const QString why = WhyNotPolite(part);
            QVERIFY2(why.isEmpty(), qPrintable(why + QStringLiteral("\n") + line));
        }
        static const QRegularExpression gluedPath(QStringLiteral("[^ 。]/run/|lock[^ :]"));
        QVERIFY2(!gluedPath.match(line).hasMatch(), qPrintable(line));
    } else {
        QVERIFY2(!line.endsWith(u'.') && !line.endsWith(u';'), qPrintable(line));
        const QStringList parts = line.split(QStringLiteral("; "));
        QCOMPARE(parts.size(), sentences);
        for (const QString &part : parts) {
            QVERIFY2(!part.isEmpty() && !part.endsWith(u'.'), qPrintable(line));
        }
    }
}

void TestTerminalLines::japaneseMisuse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");

    QTest::newRow("unknown option")
        << QStringList{"--bogus"} << "「--bogus」は不明なオプションです";
    QTest::newRow("next without its dashes")
        << QStringList{"next"} << "「next」はアドレスではありません。「--next」のことですか？";
    QTest::newRow("two addresses on two lines")
        << QStringList{"http://a/1.jpg\nhttp://b/2.jpg"}
        << "アドレスには改行を含められません。アドレスは一つだけ指定してください";
    QTest::newRow("two addresses")
        << QStringList{"http://a/1.jpg", "http://b/2.jpg"} << "指定できるアドレスは一つだけです";
    QTest::newRow("two commands")
        << QStringList{"--next", "--back"}
        << "--next、--back、--renew、--take とアドレスのうち、指定できるのは一つだけです";
    QTest::newRow("a value where none belongs")
        << QStringList{"--renew=2"} << "オプション「--renew」には値を指定できません";
    QTest::newRow("-platform without its value")
        << QStringList{"-platform"} << "オプション「-platform」には値が必要です";
    QTest::newRow("--back=0.5") << QStringList{"--back=0.5"}
                                << "「--back」の値「0.5」は使えません。1 から 2147483647 "
                                   "までの整数を指定してください";
}

// A misuse in Japanese: "varnatel: ", the problem in the polite form without a closing stop,
// then the way to the usage as a sentence of its own.
void TestTerminalLines::japaneseMisuse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);

    const Speaking speaking(QStringLiteral("ja"));
    QVERIFY(speaking.Loaded());
    const CommandLine line = ReadCommandLine(QStringList{"varnatel"} + arguments);
    QCOMPARE(line.action, CommandLine::Action::Misuse);
    QCOMPARE(MisuseText(line.problem),
             QStringLiteral("varnatel: ") + problem +
                 QStringLiteral("\n詳しくは「varnatel --help」を実行してください。\n"));
    for (const QString &sentence : problem.split(u'。')) {
        const QString why = WhyNotPolite(sentence);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
}

void TestTerminalLines::japaneseLines_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");

    // Every other line the program says after "varnatel: ".
    const auto line = [](const char *context, const char *source) {
        QTest::newRow(source) << QString::fromLatin1(context) << QString::fromUtf8(source);
    };
    line("varnatel::ActivationChannel", "a second start cannot reach this one: %1: %2");
    line("varnatel::SessionBusCheck",
         "the session bus (%1) did not answer within a second; Varnatel runs without desktop "
         "notifications and screen readers");
    line("varnatel::ProgramTranslations",
         "Qt's own translation %1 is missing from %2, so the edit menu stays English");
    line("varnatel::frmMain", "the settings could not be saved to %1");
    line("varnatel::ProfileSettings", "%1: %2; writing the settings without it");
    line("varnatel::ProfileSettings", "held by another process for too long");
    line("varnatel::ProfileSettings", "no regular file that can be locked");
}

// Each in the polite form, "。" between two sentences and none at the end.
void TestTerminalLines::japaneseLines()
{
    QFETCH(QString, context);
    QFETCH(QString, source);

    const Speaking speaking(QStringLiteral("ja"));
    QVERIFY(speaking.Loaded());
    const QString said = QCoreApplication::translate(qPrintable(context), qPrintable(source));
    QVERIFY2(said != source, "no Japanese");
    QVERIFY2(!said.endsWith(u'。') && !said.contains(u';'), qPrintable(said));
    // "%1: %2。" puts the path and the system's reason before the sentence.
    static const QRegularExpression leadingReason(QStringLiteral("^%1: %2。"));
    for (const QString &sentence : QString(said).remove(leadingReason).split(u'。')) {
        const QString why = WhyNotPolite(sentence);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
}

QTEST_GUILESS_MAIN(TestTerminalLines)
#include "tst_terminal_lines.moc"
