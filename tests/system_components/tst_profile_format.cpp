// The profile file dialect on its own: what hand-edited files read as, and that a write edits
// only the lines of the keys it writes, reads back exactly and never breaks the file.

#include "profile_edit_check.h"
#include "profile_format.h"

#include <QByteArrayList>
#include <QTest>
#include <random>

using namespace varnatel;
using namespace varnatel::testing;

namespace {

// Copies nothing, so the view must not outlive the array. The length is passed on, which keeps NUL
// bytes from cutting the text short.
std::string_view View(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

// A copy of its own, for the fields of a ProfileWrite, which are kept after the arrays of the
// table row were used.
std::string Std(const QByteArray &bytes)
{
    return std::string(View(bytes));
}

/// The data as a flat list: section, key, value, section, key, value, ...
QByteArrayList Flatten(const ProfileData &data)
{
    // The entries come in the order in which ProfileData holds them, sorted by bytes, and not in
    // that of the file. The expected lists are written that way. A section without keys leaves no
    // trace here.
    QByteArrayList flat;
    for (const auto &[section, keys] : data) {
        for (const auto &[key, value] : keys) {
            flat << QByteArray::fromStdString(section) << QByteArray::fromStdString(key)
                 << QByteArray::fromStdString(value);
        }
    }
    return flat;
}

/// The text with the value written, or a null array when SetProfileValue refuses it.
QByteArray Set(const QByteArray &text, const QByteArray &section, const QByteArray &key,
               const QByteArray &value)
{
    const std::optional<std::string> edited =
        SetProfileValue(View(text), View(section), View(key), View(value));
    // The edited text is never a null array, even if it were empty, so isNull() means a refusal
    // and nothing else.
    return edited ? QByteArray::fromStdString(*edited) : QByteArray();
}

// A hand-edited file: a byte order mark, comments, blank lines, an unknown key, a section
// whose header has a comment after "]" (a broken header to the reader) with a value in
// Shift-JIS bytes.
const QByteArray kHandEdited = "\xEF\xBB\xBF; Varnatel settings, kept by hand\n"
                               "\n"
                               "[SYSTEM]\n"
                               "# the address last opened\n"
                               "WEB-ADDRESS=http://example.com/img007.jpg\n"
                               "EXTRA=keep me\n"
                               "\n"
                               "[Other App] ; keep this section\n"
                               "name=\x83\x65\x83\x58\x83\x67\n"
                               "size=12\n";

} // namespace

// Tables pin down reading, writing and refusing by exact bytes; the last function then tries
// random texts and writes against the rules that the tables show by example.
class TestProfileFormat : public QObject
{
    Q_OBJECT

private slots:
    void handEditedFiles_data();
    void handEditedFiles();
    void writesEditOnlyTheirLines_data();
    void writesEditOnlyTheirLines();
    void writtenValuesReadBack_data();
    void writtenValuesReadBack();
    void unwritableNamesAreRefused_data();
    void unwritableNamesAreRefused();
    void anyTextTakesAnyWrites();
};

void TestProfileFormat::handEditedFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("expected");

    // There is no blank before the equals sign, so the one after it belongs to the value. Compare
    // the row with "KEY = value" below.
    QTest::newRow("comma, semicolon, hash and edge spaces stay in the value")
        << QByteArray("[SYSTEM]\nWEB-ADDRESS= http://x/a,b.jpg ;c #d \n")
        << QByteArrayList{"SYSTEM", "WEB-ADDRESS", " http://x/a,b.jpg ;c #d "};
    // Nothing is unescaped: the backslash and the n after it stay two characters, and the quotes
    // remain part of the value.
    QTest::newRow("quotes and backslashes are taken literally")
        << QByteArray("[S]\nK=\"a\\\"b\\\\c\\n\"\n")
        << QByteArrayList{"S", "K", "\"a\\\"b\\\\c\\n\""};
    QTest::newRow("the value is everything after the first equals sign")
        << QByteArray("[S]\nK=a=b==\n") << QByteArrayList{"S", "K", "a=b=="};
    // A key with nothing after the equals sign is still an entry, unlike a key that is absent.
    QTest::newRow("empty value") << QByteArray("[S]\nK=\n") << QByteArrayList{"S", "K", ""};
    // The CR goes with the line end while the blank in front of it stays: "B= 2 " reads as " 2 ".
    QTest::newRow("CR LF line ends")
        << QByteArray("[S]\r\nA=1\r\nB= 2 \r\n") << QByteArrayList{"S", "A", "1", "S", "B", " 2 "};
    // The last line has no line end and counts all the same.
    QTest::newRow("lone CR line ends")
        << QByteArray("[S]\rA=1\rB=2") << QByteArrayList{"S", "A", "1", "S", "B", "2"};
    // If the mark were not skipped, the first line would not begin with "[" and A would end up
    // without a section.
    QTest::newRow("byte order mark at the start")
        << QByteArray("\xEF\xBB\xBF[S]\nA=1") << QByteArrayList{"S", "A", "1"};
    QTest::newRow("a later duplicate key wins")
        << QByteArray("[S]\nA=1\nA=2\n") << QByteArrayList{"S", "A", "2"};
    // C=3 joins the first block of S, and T follows in the sorted result although it stands
    // between them in the file.
    QTest::newRow("duplicate sections are merged")
        << QByteArray("[S]\nA=1\n[T]\nB=2\n[S]\nC=3\n")
        << QByteArrayList{"S", "A", "1", "S", "C", "3", "T", "B", "2"};
    // Capitals come before small letters in byte order, hence KEY before key and S before s in the
    // expected list.
    QTest::newRow("sections and keys are case-sensitive")
        << QByteArray("[S]\nkey=1\nKEY=2\n[s]\nKEY=3\n")
        << QByteArrayList{"S", "KEY", "2", "S", "key", "1", "s", "KEY", "3"};
    // The blank before the equals sign is what makes the difference: with it, the blanks and tabs
    // after the sign are dropped too, so "E = " reads as an empty value.
    QTest::newRow("KEY = value: the blanks after = belong to the separator")
        << QByteArray("[SYSTEM]\nWEB-ADDRESS = http://x/a.jpg\nTEXT-WIDTH \t=\t 6000\nE = \n")
        << QByteArrayList{"SYSTEM", "E",           "",
                          "SYSTEM", "TEXT-WIDTH",  "6000",
                          "SYSTEM", "WEB-ADDRESS", "http://x/a.jpg"};
    QTest::newRow("blanks around headers and keys are ignored")
        << QByteArray("  [S]\t \n\t KEY \t=v\n") << QByteArrayList{"S", "KEY", "v"};
    // The name is what stands between the brackets, blanks included, so " S " is a different
    // section from "S".
    QTest::newRow("blanks inside a section name are kept")
        << QByteArray("[ S ]\nA=1\n") << QByteArrayList{" S ", "A", "1"};
    QTest::newRow("comments, plain lines and empty keys are skipped")
        << QByteArray("; c=1\n# d=2\n[S]\n  ;A=1\nplain line\n=3\n  =4\nB=2\n")
        << QByteArrayList{"S", "B", "2"};
    // Such keys are read under an empty section name. They cannot be written that way, see
    // unwritableNamesAreRefused.
    QTest::newRow("keys before the first header have no section")
        << QByteArray("A=1\n[S]\nB=2\n") << QByteArrayList{"", "A", "1", "S", "B", "2"};
    // The broken header still ends the section before it. B must not fall to S, where a writer
    // would then take it for one of its keys.
    QTest::newRow("the keys under a broken header are skipped")
        << QByteArray("[S]\nA=1\n[BROKEN\nB=2\n[T]\nC=3\n")
        << QByteArrayList{"S", "A", "1", "T", "C", "3"};
    // QByteArrayLiteral keeps the bytes after a NUL, where the plain constructor would stop at the
    // first. The NUL in front of "[S]" makes that line no header, so A has no section, and its
    // value keeps all three bytes.
    QTest::newRow("garbage and NUL bytes")
        << QByteArrayLiteral("\0\xFF\xFE[S]\0\nA=\x01\0\xFF\n")
        << QByteArrayList{"", "A", QByteArrayLiteral("\x01\0\xFF")};
    // The bytes are not valid UTF-8, so a reader that converted the text would change them.
    QTest::newRow("Shift-JIS bytes are kept as they are")
        << QByteArray("[S]\nA=\x83\x65\x83\x58\x83\x67\n")
        << QByteArrayList{"S", "A", "\x83\x65\x83\x58\x83\x67"};
    QTest::newRow("empty file") << QByteArray() << QByteArrayList{};
    // 10,485,760 bytes in one value. The key on the line after it shows that reading goes on
    // behind a line of that length.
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

void TestProfileFormat::writesEditOnlyTheirLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("writes"); // section, key, value, section, key, value, ...
    QTest::addColumn<QByteArray>("expected");

    // The first write replaces a value in place. The second adds a line after EXTRA, the last key
    // of the section, so the blank line still separates the sections.
    QTest::newRow("a hand-edited file: a new key at the end of its section, before the blank")
        << kHandEdited << QByteArrayList{"SYSTEM", "WEB-ADDRESS", "http://example.com/img008.jpg",
                                         "SYSTEM", "TEXT-WIDTH",  "5500"}
        << QByteArray("\xEF\xBB\xBF; Varnatel settings, kept by hand\n"
                      "\n"
                      "[SYSTEM]\n"
                      "# the address last opened\n"
                      "WEB-ADDRESS=http://example.com/img008.jpg\n"
                      "EXTRA=keep me\n"
                      "TEXT-WIDTH=5500\n"
                      "\n"
                      "[Other App] ; keep this section\n"
                      "name=\x83\x65\x83\x58\x83\x67\n"
                      "size=12\n");
    // The second write finds the section that the first one made, so one header holds both keys.
    QTest::newRow("a new section at the end, after one blank line")
        << kHandEdited << QByteArrayList{"PLACEMENT", "LEFT", "10", "PLACEMENT", "TOP", "20"}
        << kHandEdited + "\n[PLACEMENT]\nLEFT=10\nTOP=20\n";
    // The reader does not see the old size=12 as a key of that section, so changing it would not
    // make the new value readable. The old lines stay as they are.
    QTest::newRow("a header with text after ] is no header: its name gets a section of its own")
        << kHandEdited << QByteArrayList{"Other App", "size", "13"}
        << kHandEdited + "\n[Other App]\nsize=13\n";
    // The new key follows the last key and not the comment at the end. The blank line and the
    // header of the new section take over CR LF as well.
    QTest::newRow("CR LF line ends")
        << QByteArray("[SYSTEM]\r\nWEB-ADDRESS=a\r\n; end\r\n")
        << QByteArrayList{"SYSTEM", "WEB-ADDRESS", "b", "SYSTEM", "TEXT-WIDTH",
                          "6000",   "P",           "L", "1"}
        << QByteArray(
               "[SYSTEM]\r\nWEB-ADDRESS=b\r\nTEXT-WIDTH=6000\r\n; end\r\n\r\n[P]\r\nL=1\r\n");
    QTest::newRow("lone CR line ends")
        << QByteArray("[S]\rA=1\r") << QByteArrayList{"S", "B", "2", "T", "C", "3"}
        << QByteArray("[S]\rA=1\rB=2\r\r[T]\rC=3\r");
    // C follows a line that ends in LF, and D one that ends in CR LF. Neither the first line end
    // of the file nor the commonest one decides.
    QTest::newRow("mixed line ends: a new line ends as the line before it")
        << QByteArray("[S]\r\nA=1\n[T]\nB=2\r\n") << QByteArrayList{"S", "C", "3", "T", "D", "4"}
        << QByteArray("[S]\r\nA=1\nC=3\n[T]\nB=2\r\nD=4\r\n");
    // The last line must first get a line end, or the new key would be glued to the value of A. CR
    // LF comes from the line above.
    QTest::newRow("no line end at the end")
        << QByteArray("[S]\r\nA=1") << QByteArrayList{"S", "B", "2"}
        << QByteArray("[S]\r\nA=1\r\nB=2\r\n");
    // With no line end in the file to copy, LF is used, also to end the comment before the blank
    // line.
    QTest::newRow("no line end at the end, a new section")
        << QByteArray("; only a comment") << QByteArrayList{"S", "A", "1"}
        << QByteArray("; only a comment\n\n[S]\nA=1\n");
    // Both blanks after the first equals sign belong to the separator and stay, so the file keeps
    // the layout of its author.
    QTest::newRow("KEY = value: only the value changes, the blanks stay")
        << QByteArray("[S]\n\t A \t=  old\nTEXT-WIDTH = 6000\n")
        << QByteArrayList{"S", "A", "new", "S", "TEXT-WIDTH", "5500"}
        << QByteArray("[S]\n\t A \t=  new\nTEXT-WIDTH = 5500\n");
    // With a blank left before the equals sign, the reader would count the value's own leading
    // blank as part of the separator and return "new". The indentation in front of the key does no
    // harm and stays.
    QTest::newRow("a value with a leading blank over KEY = value: the blanks around = go")
        << QByteArray("[S]\n\t A \t= old\nB=2\n") << QByteArrayList{"S", "A", " new"}
        << QByteArray("[S]\n\t A= new\nB=2\n");
    // Taking out the line break leaves "\tnew", which begins with a blank. Whether the blanks
    // around the sign must go can therefore be decided only after the breaks are gone.
    QTest::newRow("a value whose line break hides its leading blank, over KEY = value")
        << QByteArray("[S]\nA = old\n") << QByteArrayList{"S", "A", "\n\tnew"}
        << QByteArray("[S]\nA=\tnew\n");
    QTest::newRow("no blank before =: a blank after it is the value's")
        << QByteArray("[S]\nA= old\n") << QByteArrayList{"S", "A", "new"}
        << QByteArray("[S]\nA=new\n");
    // The reader takes the later of two equal keys, so a change to the first line would have no
    // effect on what is read.
    QTest::newRow("a key given twice: the line read, the last, changes")
        << QByteArray("[S]\nA=1\n[T]\nA=t\n[S]\nA=2\n") << QByteArrayList{"S", "A", "3"}
        << QByteArray("[S]\nA=1\n[T]\nA=t\n[S]\nA=3\n");
    // The key goes behind C=3 and in front of the blank line that ends the file.
    QTest::newRow("a section given twice: a new key goes to its last block")
        << QByteArray("[S]\nA=1\n[T]\nB=2\n[S]\nC=3\n\n") << QByteArrayList{"S", "D", "4"}
        << QByteArray("[S]\nA=1\n[T]\nB=2\n[S]\nC=3\nD=4\n\n");
    QTest::newRow("comments in front of the next header stay in front of it")
        << QByteArray("[S]\nA=1\n\n; about T\n[T]\n") << QByteArrayList{"S", "B", "2"}
        << QByteArray("[S]\nA=1\nB=2\n\n; about T\n[T]\n");
    // A comment does not count as a key line, so with no key in the section the header is the line
    // to follow.
    QTest::newRow("a lone header gets its key right under it")
        << QByteArray("[S]\n# nothing yet\n") << QByteArrayList{"S", "A", "1"}
        << QByteArray("[S]\nA=1\n# nothing yet\n");
    // Three lines that look like the key are passed over: A=top has no section, ;A=old is a
    // comment, and A=t belongs to T.
    QTest::newRow("commented keys, keys of other sections and before the first header stay")
        << QByteArray("A=top\n[S]\n;A=old\n[T]\nA=t\n") << QByteArrayList{"S", "A", "1"}
        << QByteArray("A=top\n[S]\nA=1\n;A=old\n[T]\nA=t\n");
    // B=x is not read as a key of S, so B is added as a new line, in front of the broken header
    // that ends the section.
    QTest::newRow("keys under a broken header are not the section's")
        << QByteArray("[S]\nA=1\n[S\nB=x\n") << QByteArrayList{"S", "B", "2"}
        << QByteArray("[S]\nA=1\nB=2\n[S\nB=x\n");
    QTest::newRow("the byte order mark stays in front of a key on the first line")
        << QByteArray("\xEF\xBB\xBF[S]\nA=1\n") << QByteArrayList{"S", "A", "2"}
        << QByteArray("\xEF\xBB\xBF[S]\nA=2\n");
    // The mark alone counts as an empty file: the header follows it directly, without the blank
    // line that otherwise goes before a new section.
    QTest::newRow("a file of only a byte order mark")
        << QByteArray("\xEF\xBB\xBF") << QByteArrayList{"S", "A", "1"}
        << QByteArray("\xEF\xBB\xBF[S]\nA=1\n");
    QTest::newRow("an empty file")
        << QByteArray() << QByteArrayList{"S", "A", "1"} << QByteArray("[S]\nA=1\n");
    QTest::newRow("a blank line at the end is not doubled")
        << QByteArray("[S]\nA=1\n\n") << QByteArrayList{"T", "B", "2"}
        << QByteArray("[S]\nA=1\n\n[T]\nB=2\n");
    // Written as they are, the breaks would put a header [T] and a key B into the file. Just the
    // break characters go; the rest stays joined as one line.
    QTest::newRow("line breaks are taken out of a value")
        << QByteArray("[S]\nA=1\n") << QByteArrayList{"S", "A", "x\r\n[T]\rB=2\n"}
        << QByteArray("[S]\nA=x[T]B=2\n");
    // The last line, a single byte without a line end, is neither dropped nor completed.
    QTest::newRow("NUL and other bytes around stay")
        << QByteArrayLiteral("\0\xFF\n[S]\nA=\x01\0\n\xFE") << QByteArrayList{"S", "A", "2"}
        << QByteArrayLiteral("\0\xFF\n[S]\nA=2\n\xFE");
    QTest::newRow("the same value again changes nothing")
        << kHandEdited << QByteArrayList{"SYSTEM", "WEB-ADDRESS", "http://example.com/img007.jpg"}
        << kHandEdited;
}

void TestProfileFormat::writesEditOnlyTheirLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, writes);
    QFETCH(QByteArray, expected);

    // Each write works on the result of the one before, as when several settings are saved in
    // turn.
    QByteArray edited = text;
    std::vector<ProfileWrite> written;
    // Steps through the list in threes. An incomplete group at the end would be left out by the
    // condition.
    for (qsizetype i = 0; i + 2 < writes.size(); i += 3) {
        edited = Set(edited, writes[i], writes[i + 1], writes[i + 2]);
        QVERIFY(!edited.isNull());
        written.push_back({Std(writes[i]), Std(writes[i + 1]), Std(writes[i + 2])});
    }
    QCOMPARE(edited, expected);
    // An empty string means no mismatch. Besides checking the edit, this runs the checker on cases
    // whose exact result is known, before anyTextTakesAnyWrites relies on it alone.
    QCOMPARE(ProfileEditMismatch(View(text), written, View(edited)), std::string());
}

void TestProfileFormat::writtenValuesReadBack_data()
{
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("comma") << QByteArray("http://example.com/a,b.jpg");
    QTest::newRow("quotes") << QByteArray("\"http://example.com/'a'.jpg\"");
    QTest::newRow("semicolon and hash") << QByteArray("http://example.com/a;b#c");
    QTest::newRow("equals and at") << QByteArray("http://u@example.com/?a=b=c");
    QTest::newRow("backslashes") << QByteArray("C:\\a\\\\b\\n");
    // Both ends count: nothing may be trimmed when the value is written or when it is read.
    QTest::newRow("edge spaces and tabs") << QByteArray("  \thttp://example.com/ \t ");
    QTest::newRow("Japanese") << QByteArray("http://例え.jp/ページ００１.jpg");
    QTest::newRow("emoji") << QByteArray("http://example.com/\xF0\x9F\x98\x80.png");
    QTest::newRow("empty") << QByteArray();
    // The value stands behind "KEY=", so its line does not begin with the bracket and is not taken
    // for a header.
    QTest::newRow("looks like a header") << QByteArray("[SYSTEM]");
    QTest::newRow("looks like a comment") << QByteArray("; WEB-ADDRESS=x");
    // Holds bytes that a C string or a conversion to UTF-8 text would lose or replace.
    QTest::newRow("NUL and invalid UTF-8") << QByteArrayLiteral("a\0b\xFF\xC0");
    QTest::newRow("100,000 characters") << QByteArray(100000, 'a');
}

// Into a new file, a new key of a section and over a stored value, also one written
// "KEY = value" by another editor, each value reads back.
void TestProfileFormat::writtenValuesReadBack()
{
    QFETCH(QByteArray, value);

    QByteArray text = "[SPACED]\nWEB-ADDRESS = old\n";
    // Here the value replaces one written with blanks around the equals sign. Values with a
    // leading blank need those blanks removed, others keep them.
    text = Set(text, "SPACED", "WEB-ADDRESS", value);
    // The second name has brackets and blanks of its own, so the header becomes "[ [odd] section
    // ]" and must be read up to its last bracket.
    for (const QByteArray &section : {QByteArray("SYSTEM"), QByteArray(" [odd] section ")}) {
        text = Set(text, section, "WEB-ADDRESS", value);
        // Stored first so that the next write replaces a value, while WEB-ADDRESS above is written
        // as a new key.
        text = Set(text, section, "TEXT-WIDTH", "5500");
        text = Set(text, section, "TEXT-WIDTH", value);
    }
    // Sorted by bytes: the name with the leading blank first, then SPACED before SYSTEM. The added
    // parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(Flatten(ParseProfile(View(text))),
             (QByteArrayList{" [odd] section ", "TEXT-WIDTH", value, " [odd] section ",
                             "WEB-ADDRESS", value, "SPACED", "WEB-ADDRESS", value, "SYSTEM",
                             "TEXT-WIDTH", value, "SYSTEM", "WEB-ADDRESS", value}));
}

void TestProfileFormat::unwritableNamesAreRefused_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");

    QTest::newRow("empty key") << QByteArray("S") << QByteArray();
    // The reader ignores blanks around a key, so this one would come back as "K" and never be
    // found under the name it was written with.
    QTest::newRow("key with leading blank") << QByteArray("S") << QByteArray(" K");
    QTest::newRow("key with trailing tab") << QByteArray("S") << QByteArray("K\t");
    // The reader splits at the first equals sign, so the line would be read as key A with a value
    // that begins with "B=".
    QTest::newRow("key with equals sign") << QByteArray("S") << QByteArray("A=B");
    QTest::newRow("key like a header") << QByteArray("S") << QByteArray("[K]");
    QTest::newRow("key like a comment") << QByteArray("S") << QByteArray(";K");
    QTest::newRow("key like a hash comment") << QByteArray("S") << QByteArray("#K");
    // Would close the line early and bring a section T into the file. In a value line breaks are
    // taken out, but a name is refused, since changing it would write a different key.
    QTest::newRow("key with a line break") << QByteArray("S") << QByteArray("K\n[T]\nX");
    QTest::newRow("section with a line break") << QByteArray("S]\n[T") << QByteArray("K");
    QTest::newRow("no section: keys before the first header are not written")
        << QByteArray() << QByteArray("K");
}

void TestProfileFormat::unwritableNamesAreRefused()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);

    // The text itself is valid and has the section S, so the refusal can come from the names
    // alone.
    QVERIFY(Set("[S]\nA=1\n", section, key, "value").isNull());
}

// Property: whatever the text and whatever is written into it, the result is the text with
// exactly the lines of the written keys changed or added, and reads back with the written
// values. Texts and writes are drawn from the pieces that matter to the dialect.
void TestProfileFormat::anyTextTakesAnyWrites()
{
    // Headers that count and some that do not, keys with and without blanks around them, comments,
    // blank and plain lines. The piece with the NUL is given its length, 6, because the string
    // would otherwise end after the N.
    const std::vector<std::string> lines = {"[S]",
                                            "[T]",
                                            " [S] ",
                                            "[S] ; note",
                                            "[BROKEN",
                                            "[]",
                                            "A=1",
                                            " A = x ",
                                            "B=",
                                            "=3",
                                            "# A=c",
                                            "; c",
                                            "",
                                            " \t",
                                            "plain",
                                            "\x83\x65\x83\x58",
                                            std::string("N\0UL=1", 6),
                                            "WEB-ADDRESS=http://x/a1.jpg"};
    const std::vector<std::string> lineEnds = {"\n", "\r\n", "\r"};
    // "S] ; note" gives the header "[S] ; note]", which is valid, while the similar piece "[S] ;
    // note" above is a broken one. "NEW" is in none of the pieces, so its first write has to make
    // a section.
    const std::vector<std::string> sections = {"S", "T", " S ", "S] ; note", "NEW"};
    // C is in none of the pieces, so it begins as a new key; the others may meet a stored line.
    const std::vector<std::string> keys = {"A", "B", "C", "WEB-ADDRESS"};
    // The value with a line break is expected back without it, and " s " tries the leading blank
    // against lines such as " A = x ".
    const std::vector<std::string> values = {"", "v", "a=b", "x\r\ny", "[S]", " s ", "; c"};
    // A fixed seed gives the same cases in each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(22);
    const auto pick = [&random](const std::vector<std::string> &from) {
        // Both limits of the distribution are included, hence the size less one. The list must not
        // be empty, or that would wrap around.
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    for (int round = 0; round < 20000; ++round) {
        // One text in four begins with a byte order mark. With a count of 0 below, the text is
        // then just the mark, or empty.
        std::string text = random() % 4 == 0 ? "\xEF\xBB\xBF" : "";
        const std::size_t count = random() % 12;
        for (std::size_t i = 0; i < count; ++i) {
            text += pick(lines);
            // The last line goes without a line end in one case out of three.
            if (i + 1 < count || random() % 3 != 0) {
                // Each round has a main kind of line end, and about one line in five draws its
                // own, so that uniform and mixed files both occur.
                text += random() % 5 == 0 ? pick(lineEnds) : lineEnds[round % 3];
            }
        }
        std::vector<ProfileWrite> writes;
        std::string edited = text;
        // One to four writes per text, which may hit the same key again or a section that an
        // earlier write has made.
        for (std::size_t i = random() % 4 + 1; i > 0; --i) {
            writes.push_back({pick(sections), pick(keys), pick(values)});
            // All the names drawn can be written, so a refusal is an error here: value() throws on
            // an empty result and the test fails.
            edited = SetProfileValue(edited, writes.back().section, writes.back().key,
                                     writes.back().value)
                         .value();
        }
        const std::string mismatch = ProfileEditMismatch(text, writes, edited);
        // Percent encoding makes line ends, NUL and other unprintable bytes visible in the
        // message. The three texts go into a single arg() call because in a chain of calls a "%20"
        // from one text could be taken for a place marker by the next.
        QVERIFY2(mismatch.empty(),
                 qPrintable(QStringLiteral("%1\nbefore: %2\nafter:  %3")
                                .arg(QString::fromStdString(mismatch),
                                     QString::fromLatin1(
                                         QByteArray::fromStdString(text).toPercentEncoding()),
                                     QString::fromLatin1(
                                         QByteArray::fromStdString(edited).toPercentEncoding()))));
    }
}

// Works on byte strings alone, so no application object or event loop is needed.
QTEST_APPLESS_MAIN(TestProfileFormat)
#include "tst_profile_format.moc"
