// The profile file dialect on its own: what hand-edited files read as, and that whatever is
// written reads back exactly and never breaks the file.

#include "profile_format.h"

#include <QByteArrayList>
#include <QTest>

using namespace varnatel;

namespace {

std::string_view View(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

std::string Std(const QByteArray &bytes)
{
    return std::string(View(bytes));
}

/// The data as a flat list: section, key, value, section, key, value, ...
QByteArrayList Flatten(const ProfileData &data)
{
    QByteArrayList flat;
    for (const auto &[section, keys] : data) {
        for (const auto &[key, value] : keys) {
            flat << QByteArray::fromStdString(section) << QByteArray::fromStdString(key)
                 << QByteArray::fromStdString(value);
        }
    }
    return flat;
}

} // namespace

class TestProfileFormat : public QObject
{
    Q_OBJECT

private slots:
    void handEditedFiles_data();
    void handEditedFiles();
    void writtenValuesReadBack_data();
    void writtenValuesReadBack();
    void lineBreaksCannotBreakTheFile();
    void unwritableNamesAreLeftOut_data();
    void unwritableNamesAreLeftOut();
};

void TestProfileFormat::handEditedFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("expected");

    QTest::newRow("comma, semicolon, hash and edge spaces stay in the value")
        << QByteArray("[SYSTEM]\nWEB-ADDRESS= http://x/a,b.jpg ;c #d \n")
        << QByteArrayList{"SYSTEM", "WEB-ADDRESS", " http://x/a,b.jpg ;c #d "};
    QTest::newRow("quotes and backslashes are taken literally")
        << QByteArray("[S]\nK=\"a\\\"b\\\\c\\n\"\n")
        << QByteArrayList{"S", "K", "\"a\\\"b\\\\c\\n\""};
    QTest::newRow("the value is everything after the first equals sign")
        << QByteArray("[S]\nK=a=b==\n") << QByteArrayList{"S", "K", "a=b=="};
    QTest::newRow("empty value") << QByteArray("[S]\nK=\n") << QByteArrayList{"S", "K", ""};
    QTest::newRow("CR LF line ends")
        << QByteArray("[S]\r\nA=1\r\nB= 2 \r\n") << QByteArrayList{"S", "A", "1", "S", "B", " 2 "};
    QTest::newRow("lone CR line ends")
        << QByteArray("[S]\rA=1\rB=2") << QByteArrayList{"S", "A", "1", "S", "B", "2"};
    QTest::newRow("byte order mark at the start")
        << QByteArray("\xEF\xBB\xBF[S]\nA=1") << QByteArrayList{"S", "A", "1"};
    QTest::newRow("a later duplicate key wins")
        << QByteArray("[S]\nA=1\nA=2\n") << QByteArrayList{"S", "A", "2"};
    QTest::newRow("duplicate sections are merged")
        << QByteArray("[S]\nA=1\n[T]\nB=2\n[S]\nC=3\n")
        << QByteArrayList{"S", "A", "1", "S", "C", "3", "T", "B", "2"};
    QTest::newRow("sections and keys are case-sensitive")
        << QByteArray("[S]\nkey=1\nKEY=2\n[s]\nKEY=3\n")
        << QByteArrayList{"S", "KEY", "2", "S", "key", "1", "s", "KEY", "3"};
    QTest::newRow("blanks around headers and keys are ignored")
        << QByteArray("  [S]\t \n\t KEY \t=v\n") << QByteArrayList{"S", "KEY", "v"};
    QTest::newRow("blanks inside a section name are kept")
        << QByteArray("[ S ]\nA=1\n") << QByteArrayList{" S ", "A", "1"};
    QTest::newRow("comments, plain lines and empty keys are skipped")
        << QByteArray("; c=1\n# d=2\n[S]\n  ;A=1\nplain line\n=3\n  =4\nB=2\n")
        << QByteArrayList{"S", "B", "2"};
    QTest::newRow("keys before the first header have no section")
        << QByteArray("A=1\n[S]\nB=2\n") << QByteArrayList{"", "A", "1", "S", "B", "2"};
    QTest::newRow("the keys under a broken header are skipped")
        << QByteArray("[S]\nA=1\n[BROKEN\nB=2\n[T]\nC=3\n")
        << QByteArrayList{"S", "A", "1", "T", "C", "3"};
    QTest::newRow("garbage and NUL bytes")
        << QByteArrayLiteral("\0\xFF\xFE[S]\0\nA=\x01\0\xFF\n")
        << QByteArrayList{"", "A", QByteArrayLiteral("\x01\0\xFF")};
    QTest::newRow("Shift-JIS bytes are kept as they are")
        << QByteArray("[S]\nA=\x83\x65\x83\x58\x83\x67\n")
        << QByteArrayList{"S", "A", "\x83\x65\x83\x58\x83\x67"};
    QTest::newRow("empty file") << QByteArray() << QByteArrayList{};
    const QByteArray longValue(10 * 1024 * 1024, 'x');
    QTest::newRow("a 10 MB line") << "[S]\nA=" + longValue + "\nB=2\n"
                                  << QByteArrayList{"S", "A", longValue, "S", "B", "2"};
}

void TestProfileFormat::handEditedFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, expected);

    QCOMPARE(Flatten(ParseProfile(View(text))), expected);
}

void TestProfileFormat::writtenValuesReadBack_data()
{
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("comma") << QByteArray("http://example.com/a,b.jpg");
    QTest::newRow("quotes") << QByteArray("\"http://example.com/'a'.jpg\"");
    QTest::newRow("semicolon and hash") << QByteArray("http://example.com/a;b#c");
    QTest::newRow("equals and at") << QByteArray("http://u@example.com/?a=b=c");
    QTest::newRow("backslashes") << QByteArray("C:\\a\\\\b\\n");
    QTest::newRow("edge spaces and tabs") << QByteArray("  \thttp://example.com/ \t ");
    QTest::newRow("Japanese") << QByteArray("http://例え.jp/ページ００１.jpg");
    QTest::newRow("emoji") << QByteArray("http://example.com/\xF0\x9F\x98\x80.png");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("looks like a header") << QByteArray("[SYSTEM]");
    QTest::newRow("looks like a comment") << QByteArray("; WEB-ADDRESS=x");
    QTest::newRow("NUL and invalid UTF-8") << QByteArrayLiteral("a\0b\xFF\xC0");
    QTest::newRow("100,000 characters") << QByteArray(100000, 'a');
}

void TestProfileFormat::writtenValuesReadBack()
{
    QFETCH(QByteArray, value);

    ProfileData data;
    data[""]["TOP"] = Std(value);
    data["SYSTEM"]["WEB-ADDRESS"] = Std(value);
    data["SYSTEM"]["TEXT-WIDTH"] = "5500";
    data["PLACEMENT"]["LEFT"] = Std(value);
    // A first key that starts with the byte order mark must keep it.
    data[""]["\xEF\xBB\xBF"
             "MARKED"] = Std(value);

    QCOMPARE(Flatten(ParseProfile(WriteProfile(data))), Flatten(data));
}

void TestProfileFormat::lineBreaksCannotBreakTheFile()
{
    ProfileData data;
    data["SYSTEM"]["WEB-ADDRESS"] = "http://a/\r\n[SYSTEM]\rTEXT-WIDTH=1\nX=2";

    QCOMPARE(Flatten(ParseProfile(WriteProfile(data))),
             (QByteArrayList{"SYSTEM", "WEB-ADDRESS", "http://a/[SYSTEM]TEXT-WIDTH=1X=2"}));
}

void TestProfileFormat::unwritableNamesAreLeftOut_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");

    QTest::newRow("empty key") << QByteArray("S") << QByteArray();
    QTest::newRow("key with leading blank") << QByteArray("S") << QByteArray(" K");
    QTest::newRow("key with trailing tab") << QByteArray("S") << QByteArray("K\t");
    QTest::newRow("key with equals sign") << QByteArray("S") << QByteArray("A=B");
    QTest::newRow("key like a header") << QByteArray("S") << QByteArray("[K]");
    QTest::newRow("key like a comment") << QByteArray("S") << QByteArray(";K");
    QTest::newRow("key like a hash comment") << QByteArray("S") << QByteArray("#K");
    QTest::newRow("key with a line break") << QByteArray("S") << QByteArray("K\n[T]\nX");
    QTest::newRow("section with a line break") << QByteArray("S]\n[T") << QByteArray("K");
}

void TestProfileFormat::unwritableNamesAreLeftOut()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);

    ProfileData data;
    data["SYSTEM"]["WEB-ADDRESS"] = "http://example.com/";
    data[Std(section)][Std(key)] = "value";

    QVERIFY(!IsWritableProfileKey(View(key)) || !IsWritableProfileSection(View(section)));
    QCOMPARE(Flatten(ParseProfile(WriteProfile(data))),
             (QByteArrayList{"SYSTEM", "WEB-ADDRESS", "http://example.com/"}));
}

QTEST_APPLESS_MAIN(TestProfileFormat)
#include "tst_profile_format.moc"
