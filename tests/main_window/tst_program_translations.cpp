// The choice of language, the installed translations (the program's and Qt's own), the
// Japanese texts' placeholders, and the proportional face of menus and hints.

#include "interface_font.h"
#include "program_translations.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

using namespace varnatel;

namespace {

// The directory is a string literal that the build defines as a macro, as QStringLiteral accepts
// nothing but a literal.
const QString kTranslations = QStringLiteral(VARNATEL_TRANSLATION_DIR);

/// The sorted placeholders (%1, %L2, ...) of a text.
QStringList Placeholders(const QString &text)
{
    QStringList found;
    // The digits are matched greedily, so "%12" is one placeholder and not "%1" followed by a 2.
    const QRegularExpression placeholder(QStringLiteral("%L?\\d+"));
    for (auto match = placeholder.globalMatch(text); match.hasNext();) {
        found << match.next().captured();
    }
    // Japanese word order often swaps the values, so the order is dropped: "%2 … %1" and "%1 … %2"
    // both give %1, %2. Repeats stay in the list, so a placeholder used twice on one side alone
    // still counts as a difference.
    found.sort();
    return found;
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and a slot with a _data partner once
// for each row of it. interfaceFontsOfAJapaneseSession changes fonts of the whole application and
// does not put them back, so it stands last.
class TestProgramTranslations : public QObject
{
    Q_OBJECT

private slots:
    void chooseLanguage_data();
    void chooseLanguage();
    void installedTranslations_data();
    void installedTranslations();
    void japaneseKeepsPlaceholders_data();
    void japaneseKeepsPlaceholders();
    void proportionalFont_data();
    void proportionalFont();
    void interfaceFontsOfAJapaneseSession();
};

void TestProgramTranslations::chooseLanguage_data()
{
    QTest::addColumn<QStringList>("userLanguages");
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QString>("chosen");

    const QStringList japanese{QStringLiteral("ja")};
    QTest::newRow("LANGUAGE=ja") << QStringList{"ja"} << japanese << "ja";
    QTest::newRow("LANG=ja_JP.UTF-8") << QStringList{"ja-JP"} << japanese << "ja";
    // The user's languages are written with a hyphen and the installed ones with an underscore;
    // the answer takes the installed spelling, "ja_JP" for "ja-JP".
    QTest::newRow("a translation for the region first")
        << QStringList{"ja-JP"} << QStringList{"ja", "ja_JP"} << "ja_JP";
    // The program's texts are English in the source, so English needs no translation file: it ends
    // the search with an empty name although "ja" comes later and is installed.
    QTest::newRow("English first keeps English") << QStringList{"en-GB", "ja"} << japanese << "";
    QTest::newRow("LANG=C") << QStringList{"C"} << japanese << "";
    QTest::newRow("a language without translation is passed over")
        << QStringList{"de-DE", "ja-JP"} << japanese << "ja";
    // QLocale turns a name it does not know into the C locale. Such an entry must not be taken for
    // a wish for English, which would end the search before "ja".
    QTest::newRow("a language Qt does not know is passed over")
        << QStringList{"tlh", "ja"} << japanese << "ja";
    QTest::newRow("no language fits: English") << QStringList{"fr-FR"} << japanese << "";
    QTest::newRow("no translation installed: English") << QStringList{"ja"} << QStringList{} << "";
}

void TestProgramTranslations::chooseLanguage()
{
    QFETCH(QStringList, userLanguages);
    QFETCH(QStringList, available);
    QFETCH(QString, chosen);

    QCOMPARE(ChooseLanguage(userLanguages, available), chosen);
}

void TestProgramTranslations::installedTranslations_data()
{
    QTest::addColumn<QStringList>("userLanguages");
    QTest::addColumn<QString>("next");
    // True where Japanese is expected; it also tells whether Language() may be empty.
    QTest::addColumn<bool>("qtJapanese");

    QTest::newRow("Japanese") << QStringList{"ja-JP"} << "次へ" << true;
    QTest::newRow("English before Japanese") << QStringList{"en-US", "ja"} << "Next" << false;
    QTest::newRow("C") << QStringList{"C"} << "Next" << false;
}

// The build's own varnatel_ja.qm and Qt's qtbase_ja.qm speak Japanese together; a text that
// has no translation, such as the popup menu's "Version", stays English, never empty; and the
// translations leave with the object.
void TestProgramTranslations::installedTranslations()
{
    QFETCH(QStringList, userLanguages);
    QFETCH(QString, next);
    QFETCH(bool, qtJapanese);

    {
        // The inner block ends the object's life before the last two comparisons. A comparison
        // that fails inside it returns from the function and so destroys the object too, and the
        // next row starts in English.
        const ProgramTranslations translations(userLanguages, kTranslations);
        QCOMPARE(translations.Language().isEmpty(), !qtJapanese);
        QCOMPARE(QCoreApplication::translate("varnatel::frmMain", "Next"), next);
        // A lookup that handed back the empty text of an unfinished entry would leave a menu item
        // blank; the source text has to come back instead.
        QCOMPARE(QCoreApplication::translate("varnatel::frmMain", "Version"),
                 QStringLiteral("Version"));
        // Compared with the English source and not with a Japanese wording, so that the test does
        // not hang on the words Qt's translators chose.
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Undo") != QStringLiteral("&Undo"),
                 qtJapanese);
    }
    // These two lines tell something in the Japanese row alone; in the other rows the texts were
    // English before as well.
    QCOMPARE(QCoreApplication::translate("varnatel::frmMain", "Next"), QStringLiteral("Next"));
    QCOMPARE(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Undo"));
}

void TestProgramTranslations::japaneseKeepsPlaceholders_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("translation");

    // The rows come from the translation source, where a text still without Japanese shows as an
    // empty element.
    QFile file(QStringLiteral(VARNATEL_JAPANESE_TS));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
        // An error in the XML also makes atEnd() true, so the loop ends on a broken file too and
        // leaves the error for the check after it.
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == u"source") {
            // In a message the source stands before its translation, so it is kept here until the
            // translation element completes the row. readElementText() raises an error on a nested
            // element, which the check at the end reports.
            source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            QTest::newRow(qPrintable(source)) << source << xml.readElementText();
        }
    }
    // Without this check a file cut short would just give fewer rows, and the test would pass on
    // those.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

// Every Japanese text is there and takes the same values as its English source.
void TestProgramTranslations::japaneseKeepsPlaceholders()
{
    QFETCH(QString, source);
    QFETCH(QString, translation);

    // The comparison below cannot find a missing text by itself: a source without placeholders and
    // an empty translation both give an empty list.
    QVERIFY(!translation.isEmpty());
    QCOMPARE(Placeholders(translation), Placeholders(source));
}

void TestProgramTranslations::proportionalFont_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("unchanged");

    // fonts-ipafont-gothic has both: IPAGothic is fixed-width, IPAPGothic proportional.
    QTest::newRow("a fixed-width Japanese face is replaced") << "IPAGothic" << false;
    QTest::newRow("a proportional face stays") << "DejaVu Sans" << true;
    QTest::newRow("a proportional Japanese face stays") << "IPAPGothic" << true;
}

void TestProgramTranslations::proportionalFont()
{
    QFETCH(QString, family);
    QFETCH(bool, unchanged);

    QFont font(family);
    // Neither the size nor the weight is a usual default, so a replacement built from a family
    // name alone would lose them and fail below.
    font.setPointSizeF(9.5);
    font.setWeight(QFont::DemiBold);
    const QFont proportional = ProportionalFont(font);
    const QFontMetricsF letters(proportional);
    // In a fixed-width face both letters advance equally. The message names the family QFontInfo
    // resolved, as fontconfig may have put another in place of the one asked for.
    QVERIFY2(letters.horizontalAdvance(u'i') < letters.horizontalAdvance(u'M'),
             qPrintable(QFontInfo(proportional).family()));
    QCOMPARE(proportional == font, unchanged);
    QCOMPARE(proportional.pointSizeF(), 9.5);
    QCOMPARE(proportional.weight(), QFont::DemiBold);
}

// The test runs under LANG=ja_JP.UTF-8, where fontconfig gives the desktop's "Sans Serif" a
// face with fixed-width letters (IPAGothic): the menus, the tooltips and the hints get a
// proportional one.
void TestProgramTranslations::interfaceFontsOfAJapaneseSession()
{
    // Under another language fontconfig may pick a proportional face by itself, and the loop below
    // would pass without proving anything.
    QCOMPARE(qgetenv("LANG"), QByteArray("ja_JP.UTF-8"));
    UseProportionalInterfaceFonts();
    // QTipLabel is the private class behind Qt's tooltips, so its font can be asked for by class
    // name alone.
    for (const char *className : {"QWidget", "QMenu", "QTipLabel"}) {
        const QFontMetricsF letters(QApplication::font(className));
        QVERIFY2(letters.horizontalAdvance(u'i') < letters.horizontalAdvance(u'M'),
                 qPrintable(QFontInfo(QApplication::font(className)).family()));
    }
}

// Fonts and QApplication::font() need a full QApplication, which this macro creates because the
// test links Qt Widgets.
QTEST_MAIN(TestProgramTranslations)
#include "tst_program_translations.moc"
