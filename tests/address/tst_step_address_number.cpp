/*
 * Checks how a run of ASCII digits in an address is found and stepped in place, and how the text
 * of a step size is read. Tables give single cases: a "_data" function fills the rows, and the
 * test with the same name runs once for each. The tables for the number in front of the extension
 * share their columns and one checking helper; those for runs elsewhere mark the expected places
 * with brackets. One further test draws addresses from a fixed seed and compares the result with a
 * second, simpler reading of the address and with 64-bit sums. The tests share no state, so their
 * order does not matter.
 */
#include "step_address_number.h"
#include "step_size.h"

#include <QObject>
#include <QString>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using varnatel::DigitRun;
using varnatel::FindClassicRun;
using varnatel::FindDigitRuns;
using varnatel::ReadStepSize;
using varnatel::StepAddressNumber;
using varnatel::StepDigitRun;

namespace {

constexpr std::int32_t kBack = -1;
constexpr std::int32_t kNext = +1;
constexpr std::int32_t kMaxStep = std::numeric_limits<std::int32_t>::max();
// Its magnitude is one more than kMaxStep, so negating it does not fit in 32 bits. Code that turns
// a step around has to leave this value out.
constexpr std::int32_t kMinStep = std::numeric_limits<std::int32_t>::min();

/// An address read the way a user sees it: everything in front of the run, the run, and the
/// extension behind it. Written apart from the routine, from the plain reading of the pieces.
struct AddressPieces
{
    std::u16string front; // prefix and head
    std::u16string run;
    // Begins with the last dot and reaches to the end of the address, so a query may be part of
    // it: ".jpg?w=2".
    std::u16string extension;
};

// Compares code units with the ASCII range only, so full-width digits and those of other scripts
// are not digits here.
bool IsAsciiDigit(char16_t character)
{
    return character >= u'0' && character <= u'9';
}

// Example: in "dir/photo%2099.jpg" the file name begins at 4 and the dot is at 14. The digits
// reach back to 10, where "%" stands in front of them, so two go to the escape and the run is "99"
// from 12 on. The result is nothing when there is no run, so a returned run is never empty.
std::optional<AddressPieces> SplitAddress(const std::u16string &address)
{
    const std::size_t slash = address.rfind(u'/');
    const std::size_t fileName = slash == std::u16string::npos ? 0 : slash + 1;
    const std::size_t dot = address.rfind(u'.');
    // A dot in front of the last slash belongs to a folder or the host, not to the file name.
    if (dot == std::u16string::npos || dot < fileName)
        return std::nullopt;
    std::size_t runBegin = dot;
    // The bound at the file name keeps digits of a folder out, and without a slash it stops the
    // loop at 0 before the index could go below the text.
    while (runBegin > fileName && IsAsciiDigit(address[runBegin - 1]))
        --runBegin;
    // Behind "%" two digits finish the escape, behind "%" and a hexadecimal letter one does.
    const bool afterPercent = runBegin >= 1 && address[runBegin - 1] == u'%';
    // In "%E39" the letter stands directly in front of the digits and "%" one further, so the 3
    // finishes the escape and 9 is the run. The size check comes first so that an address that
    // begins with the digits is not read before its start.
    const bool afterPercentLetter =
        runBegin >= 2 && address[runBegin - 2] == u'%' &&
        std::u16string_view(u"ABCDEFabcdef").find(address[runBegin - 1]) !=
            std::u16string_view::npos;
    // The cap at the dot is needed for an escape with too few digits: in "%2.jpg" two places on
    // from the 2 is already behind the dot, and the length of the run would wrap round. With the
    // cap, the run is simply empty.
    runBegin = std::min(dot, runBegin + (afterPercent ? 2 : afterPercentLetter ? 1 : 0));
    if (runBegin == dot)
        return std::nullopt;
    // The three pieces put together give the address back unchanged, which the generated test
    // relies on when it cuts the new number out.
    return AddressPieces{address.substr(0, runBegin), address.substr(runBegin, dot - runBegin),
                         address.substr(dot)};
}

/// The value of a run of at most 18 significant digits; nothing for a longer one.
std::optional<std::int64_t> SmallValue(const std::u16string &digits)
{
    // Leading zeros do not count, so thirty digits such as 000...07 still have a small value. A
    // run of zeros alone has no significant digit and gives 0.
    const std::size_t significant = digits.find_first_not_of(u'0');
    // Eighteen nines are just below 10^18, while 64 bits with a sign hold more than 9 * 10^18.
    // That leaves ample room to add any 32-bit step afterwards.
    if (significant != std::u16string::npos && digits.size() - significant > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (char16_t digit : digits)
        value = value * 10 + (digit - u'0');
    return value;
}

QString Describe(const std::u16string &address, std::int32_t step)
{
    return QStringLiteral("address \"%1\", step %2")
        .arg(QString::fromStdU16String(address))
        .arg(step);
}

// The names and types have to match what VerifyStepRow fetches. "result" is whether the step found
// a number, and "expected" is the address afterwards, which equals the given one when the step
// fails.
void AddStepColumns()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("expected");
}

// Makes two rows, because an address without a number has to refuse both directions and keep its
// text in both.
void AddUnchanged(const char *name, const QString &address)
{
    QTest::newRow(qPrintable(QStringLiteral("%1, back").arg(QLatin1StringView(name))))
        << address << kBack << false << address;
    QTest::newRow(qPrintable(QStringLiteral("%1, next").arg(QLatin1StringView(name))))
        << address << kNext << false << address;
}

// QFETCH reads the current row of whichever test is running, so several tests can share this
// function. A failed comparison only returns from here, not from the caller, which is why the
// callers do nothing after it.
void VerifyStepRow()
{
    QFETCH(QString, address);
    QFETCH(int, step);
    QFETCH(bool, result);
    QFETCH(QString, expected);

    std::u16string text = address.toStdU16String();
    QCOMPARE(StepAddressNumber(text, step), result);
    QCOMPARE(QString::fromStdU16String(text), expected);
}

QString Digits(char digit, int count)
{
    return QString(count, QLatin1Char(digit));
}

/// An address with its runs of digits marked by "[" and "]", read into the address and the
/// runs' places. Example: "a/[12]/b" gives "a/12/b" and {2, 4}.
struct MarkedAddress
{
    QString address;
    QList<QPair<qsizetype, qsizetype>> runs;
};

// A place is the length of the text read so far, so the marks themselves are not counted: for
// "a/[12]/b" that is 2 at "[" and 4 at "]". Brackets cannot be part of a tested address.
MarkedAddress ReadMarks(const QString &marked)
{
    MarkedAddress read;
    for (const QChar character : marked) {
        if (character == u'[') {
            // The end is not known yet; -1 holds its place until "]" is reached.
            read.runs.append({read.address.size(), -1});
        } else if (character == u']') {
            // Fills in the run opened last, so a "]" needs a "[" in front of it and pairs cannot
            // be nested.
            read.runs.last().second = read.address.size();
        } else {
            read.address += character;
        }
    }
    return read;
}

// Turns the runs into the type ReadMarks gives, so that the found and the expected places can be
// compared as lists, order included.
QList<QPair<qsizetype, qsizetype>> Places(const std::vector<DigitRun> &runs)
{
    QList<QPair<qsizetype, qsizetype>> places;
    for (const DigitRun &run : runs)
        places.append({qsizetype(run.begin), qsizetype(run.end)});
    return places;
}

// The values go in by position, so their order must be that of the columns address, step and
// expected.
void AddRunRow(const char *name, const QString &address, int step, const QString &expected)
{
    QTest::newRow(name) << address << step << expected;
}

} // namespace

// Four of the tests differ only in their rows and hand the check to VerifyStepRow. A new case for
// stepping the number in front of the extension usually needs no more than a row in one of those
// tables.
class TestStepAddressNumber : public QObject
{
    Q_OBJECT

private slots:
    void stepsAndFailures_data();
    void stepsAndFailures() { VerifyStepRow(); }
    void longRunsAndBigSteps_data();
    void longRunsAndBigSteps() { VerifyStepRow(); }
    void percentEscapesAreNoNumbers_data();
    void percentEscapesAreNoNumbers() { VerifyStepRow(); }
    void otherScriptsAreOrdinaryCharacters_data();
    void otherScriptsAreOrdinaryCharacters() { VerifyStepRow(); }
    void generatedAddressesChangeOnlyTheRun();
    void stepsTheRunAtAPosition_data();
    void stepsTheRunAtAPosition();
    void findsRuns_data();
    void findsRuns();
    void readsStepSizes_data();
    void readsStepSizes();
};

void TestStepAddressNumber::stepsAndFailures_data()
{
    AddStepColumns();
    QTest::newRow("next carries into the tens")
        << "dir/img009.jpg" << kNext << true << "dir/img010.jpg";
    QTest::newRow("back borrows from the tens")
        << "dir/img010.jpg" << kBack << true << "dir/img009.jpg";
    QTest::newRow("next widens a full run") << "dir/img9.jpg" << kNext << true << "dir/img10.jpg";
    // 10 - 1 = 9 is filled up to the two digits the run had, so a step back never makes the number
    // narrower.
    QTest::newRow("back keeps the width of the current run")
        << "dir/img10.jpg" << kBack << true << "dir/img09.jpg";
    QTest::newRow("next widens three nines to four digits")
        << "dir/img999.jpg" << kNext << true << "dir/img1000.jpg";
    QTest::newRow("back never shrinks the width")
        << "dir/img1000.jpg" << kBack << true << "dir/img0999.jpg";
    QTest::newRow("back reaches zero") << "dir/img1.jpg" << kBack << true << "dir/img0.jpg";
    QTest::newRow("back below zero writes a minus sign")
        << "dir/img0.jpg" << kBack << true << "dir/img-1.jpg";
    // The width is that of the digits: 000 becomes 001 with the sign in front, so the address
    // grows by one character.
    QTest::newRow("minus sign does not count towards the width")
        << "dir/img000.jpg" << kBack << true << "dir/img-001.jpg";
    // The run here is 001 and the "-" is not read as its sign. BACK therefore gives -000, and NEXT
    // in the following row gives -002, away from zero.
    QTest::newRow("minus sign belongs to the head, back")
        << "dir/img-001.jpg" << kBack << true << "dir/img-000.jpg";
    QTest::newRow("minus sign belongs to the head, next")
        << "dir/img-001.jpg" << kNext << true << "dir/img-002.jpg";
    QTest::newRow("no slash: empty prefix") << "img009.jpg" << kNext << true << "img010.jpg";
    QTest::newRow("file name of digits alone; the digit in front of the slash is never reached")
        << "dir2/009.jpg" << kNext << true << "dir2/010.jpg";
    QTest::newRow("only the trailing run steps")
        << "dir/a1b2.jpg" << kNext << true << "dir/a1b3.jpg";
    QTest::newRow("a dot in the stem is part of the head")
        << "dir/photo.009.jpg" << kNext << true << "dir/photo.010.jpg";
    QTest::newRow("a dot in the folder does not count")
        << "dir.d/img009.jpg" << kNext << true << "dir.d/img010.jpg";
    QTest::newRow("an extension of the dot alone")
        << "dir/img009." << kNext << true << "dir/img010.";
    // The last dot is still the one of ".jpg", so the query counts as part of the extension and is
    // carried along unchanged.
    QTest::newRow("a query without a dot stays behind the extension")
        << "dir/img009.jpg?w=2" << kNext << true << "dir/img010.jpg?w=2";
    // The last dot now stands between 1 and 5, and the digit directly in front of it is the 1. It
    // becomes 2 while 009 stays.
    QTest::newRow("the last dot in a query decides the extension")
        << "dir/img009.jpg?v=1.5" << kNext << true << "dir/img009.jpg?v=2.5";
    QTest::newRow("a space in the head") << "dir/img 009.jpg" << kNext << true << "dir/img 010.jpg";
    QTest::newRow("the backslash is an ordinary character")
        << "pics\\img009.jpg" << kNext << true << "pics\\img010.jpg";
    // The result says that a number was found, not that the address changed.
    QTest::newRow("step zero succeeds and changes nothing")
        << "dir/img009.jpg" << 0 << true << "dir/img009.jpg";
    QTest::newRow("fifteen digits step exactly")
        << "dir/p999999999999999.jpg" << kNext << true << "dir/p1000000000000000.jpg";

    AddUnchanged("empty address", "");
    AddUnchanged("address ending in a slash", "dir/");
    AddUnchanged("no dot in the file name", "dir/img009");
    AddUnchanged("a dot in front of the last slash does not count", "dir.d/img009");
    AddUnchanged("stem without digits", "dir/img.jpg");
    AddUnchanged("empty stem", "dir/.jpg");
    // What stands in front of the last dot is "img", and the digits behind the dot are not looked
    // at by this rule.
    AddUnchanged("digits after the last dot are not stepped", "dir/img.009");
    AddUnchanged("digits not directly in front of the last dot", "dir/img009.tar.gz");
    // The last slash stands in the query, so the file name is "b", which has no dot.
    AddUnchanged("a slash in the query is the last one", "dir/img009.jpg?p=a/b");
}

// These numbers go beyond what a double or a 64-bit integer holds exactly, and they pair long runs
// with the largest and smallest 32-bit steps. A single conversion to such a type on the way would
// show as wrong digits.
void TestStepAddressNumber::longRunsAndBigSteps_data()
{
    AddStepColumns();
    QTest::newRow("16 digits, next widens to 17")
        << "dir/p9999999999999999.jpg" << kNext << true << "dir/p10000000000000000.jpg";
    // 9007199254740992 is 2 to the power of 53. A double cannot hold the number after it, so
    // stepping through one would lose the 1.
    QTest::newRow("16 digits beyond double precision, next")
        << "dir/p9007199254740992.jpg" << kNext << true << "dir/p9007199254740993.jpg";
    QTest::newRow("16 digits beyond double precision, back")
        << "dir/p9007199254740993.jpg" << kBack << true << "dir/p9007199254740992.jpg";
    QTest::newRow("20 digits beyond 64 bits, next")
        << "dir/t18446744073709551615.jpg" << kNext << true << "dir/t18446744073709551616.jpg";
    QTest::newRow("20 digits, back borrows through zeros")
        << "dir/t10000000000000000000.jpg" << kBack << true << "dir/t09999999999999999999.jpg";
    QTest::newRow("40 nines, next widens to 41 digits")
        << "dir/p" + Digits('9', 40) + ".jpg" << kNext << true
        << "dir/p1" + Digits('0', 40) + ".jpg";
    QTest::newRow("40 digits, back borrows through all of them")
        << "dir/p1" + Digits('0', 39) + ".jpg" << kBack << true
        << "dir/p0" + Digits('9', 39) + ".jpg";
    // The digits go from 0 to 1 although the step is back: past zero the magnitude grows. It is
    // filled to 40 digits again, here 39 zeros and the 1.
    QTest::newRow("40 zeros, back crosses zero") << "dir/p" + Digits('0', 40) + ".jpg" << kBack
                                                 << true << "dir/p-" + Digits('0', 39) + "1.jpg";
    QTest::newRow("40 digits, back by ten crosses zero")
        << "dir/p" + Digits('0', 39) + "5.jpg" << -10 << true
        << "dir/p-" + Digits('0', 39) + "5.jpg";
    QTest::newRow("38 digits, largest step")
        << "dir/p12345678901234567890123456789012345678.jpg" << kMaxStep << true
        << "dir/p12345678901234567890123456791159829325.jpg";
    QTest::newRow("38 digits, smallest step")
        << "dir/p12345678901234567890123456789012345678.jpg" << kMinStep << true
        << "dir/p12345678901234567890123456786864862030.jpg";
    QTest::newRow("20 nines, largest step widens") << "dir/p" + Digits('9', 20) + ".jpg" << kMaxStep
                                                   << true << "dir/p100000000002147483646.jpg";
    // 10^29 less 2147483648 has 29 digits, and a zero in front brings it back to the 30 the run
    // had.
    QTest::newRow("30 digits, smallest step borrows")
        << "dir/p1" + Digits('0', 29) + ".jpg" << kMinStep << true
        << "dir/p099999999999999999997852516352.jpg";
    QTest::newRow("20 zeros, largest step") << "dir/p" + Digits('0', 20) + ".jpg" << kMaxStep
                                            << true << "dir/p00000000002147483647.jpg";
    QTest::newRow("20 zeros, smallest step crosses zero")
        << "dir/p" + Digits('0', 20) + ".jpg" << kMinStep << true
        << "dir/p-00000000002147483648.jpg";
    QTest::newRow("40 digits, smallest step crosses zero")
        << "dir/p" + Digits('0', 39) + "1.jpg" << kMinStep << true
        << "dir/p-" + Digits('0', 30) + "2147483647.jpg";
    // 2147483648 - 2147483648 is exactly 0. The sign appears only for results below zero, so there
    // is none here.
    QTest::newRow("smallest step onto zero writes no sign")
        << "dir/p00000002147483648.jpg" << kMinStep << true << "dir/p00000000000000000.jpg";
    QTest::newRow("one digit, largest step widens to ten")
        << "dir/p9.jpg" << kMaxStep << true << "dir/p2147483656.jpg";
    // The magnitude 2147483648 does not fit in a signed 32-bit integer, so the step cannot simply
    // be negated in its own type.
    QTest::newRow("one zero, smallest step")
        << "dir/p0.jpg" << kMinStep << true << "dir/p-2147483648.jpg";
    // This row and the next lie one to either side of the step's magnitude: the first leaves 1,
    // the second gives -1, both filled to ten digits.
    QTest::newRow("ten digits just above the smallest step")
        << "dir/p2147483649.jpg" << kMinStep << true << "dir/p0000000001.jpg";
    QTest::newRow("ten digits just below the smallest step")
        << "dir/p2147483647.jpg" << kMinStep << true << "dir/p-0000000001.jpg";
    QTest::newRow("largest ten-digit value, smallest step")
        << "dir/p9999999999.jpg" << kMinStep << true << "dir/p7852516351.jpg";
    QTest::newRow("eleven digits, smallest step")
        << "dir/p10000000000.jpg" << kMinStep << true << "dir/p07852516352.jpg";
}

void TestStepAddressNumber::percentEscapesAreNoNumbers_data()
{
    AddStepColumns();
    // The escape takes 2 and 0, leaving 99 as the run. Read as the number 2099, the address would
    // have become "%2100" and the escape another one.
    QTest::newRow("the carry stays out of an escaped space")
        << "dir/photo%2099.jpg" << kNext << true << "dir/photo%20100.jpg";
    QTest::newRow("the borrow stays out of an escaped space")
        << "dir/photo%2000.jpg" << kBack << true << "dir/photo%20-01.jpg";
    QTest::newRow("below zero behind an escape")
        << "dir/photo%20000.jpg" << kBack << true << "dir/photo%20-001.jpg";
    // The letter is the first half of the escape and 3 the second, so the run is 9 and grows to 10
    // behind it.
    QTest::newRow("one digit finishes an escape that begins with a letter")
        << "dir/a%E39.jpg" << kNext << true << "dir/a%E310.jpg";
    QTest::newRow("a lower-case letter in the escape")
        << "dir/a%e300.jpg" << kBack << true << "dir/a%e3-01.jpg";
    QTest::newRow("a letter that is no hexadecimal digit ends no escape")
        << "dir/a%G9.jpg" << kNext << true << "dir/a%G10.jpg";
    // A and B already finish this escape, so the 9 behind them is free to step.
    QTest::newRow("a percent sign two letters back is an ordinary character")
        << "dir/%AB9.jpg" << kNext << true << "dir/%AB10.jpg";
    QTest::newRow("an escape in the head, apart from the run")
        << "dir/a%20b09.jpg" << kNext << true << "dir/a%20b10.jpg";
    QTest::newRow("a percent sign in the folder plays no part")
        << "d%20/09.jpg" << kNext << true << "d%20/10.jpg";
    QTest::newRow("three digits behind a percent sign keep one")
        << "dir/p%209.jpg" << kNext << true << "dir/p%2010.jpg";
    AddUnchanged("an escaped space and no number", "dir/photo%20.jpg");
    // The one digit behind "%" counts towards the escape even though a second one is lacking, so
    // nothing is left to step.
    AddUnchanged("one digit behind a percent sign", "dir/photo%2.jpg");
    AddUnchanged("an escape of a letter and a digit", "dir/photo%A1.jpg");
}

// Such characters may look like digits, slashes or dots, but they neither step nor divide the
// address. They act like letters, and a run ends at them.
void TestStepAddressNumber::otherScriptsAreOrdinaryCharacters_data()
{
    AddStepColumns();
    AddUnchanged("full-width digits do not form a run", "dir/img００９.jpg");
    QTest::newRow("full-width digits end the run")
        << "dir/img００9.jpg" << kNext << true << "dir/img００10.jpg";
    AddUnchanged("Arabic-Indic digits do not form a run", "dir/img٠٠٩.jpg");
    // This digit takes two UTF-16 code units, neither of which is an ASCII digit, so the run is
    // the plain 9 alone.
    QTest::newRow("a digit outside the basic plane ends the run")
        << "dir/img𝟗9.jpg" << kNext << true << "dir/img𝟗10.jpg";
    // No new file name begins at the full-width solidus. The name is "img1.d" together with what
    // follows, and the run is the 1 in front of the dot.
    QTest::newRow("a full-width solidus does not start the file name")
        << "dir/img1.d／page" << kNext << true << "dir/img2.d／page";
    AddUnchanged("a full-width full stop does not start the extension", "dir/img009．jpg");
    QTest::newRow("a full-width full stop stays in the head")
        << "dir/img009．5.jpg" << kBack << true << "dir/img009．4.jpg";
}

void TestStepAddressNumber::generatedAddressesChangeOnlyTheRun()
{
    // Addresses are drawn as a few random pieces, a run of ASCII digits (possibly empty) and an
    // ending, so that many have a run in front of the last dot and many do not.
    const std::vector<std::u16string> pieces = {
        u"0",    u"9",   u"12", u".",  u".",  u"/",  u"a",
        u"img",  u"-",   u"?",  u"=",  u" ",  u"\\", u"０",
        u"９",   u"／",  u"．", u"٣",  u"𝟗",  u"é",  u"https://example.com/",
        u".jpg", u"?v=", u"%",  u"%A", u"%e", u"%G",
    };
    const std::vector<std::u16string> endings = {
        u".jpg", u".jpg", u".",     u".html",      u".jpg?w=2", u".jpg?v=1.5", u".tar.gz",
        u"",     u"/",    u"．jpg", u".jpg?p=a/b", u".009",     u".jpg/",      u"-.jpg",
    };
    const std::vector<std::int32_t> steps = {kBack, kNext, 0, -10, 37, kMaxStep, kMinStep};

    // The seed is fixed, so a failure comes back when the test is run again with the same standard
    // library.
    std::mt19937 random(20240501);
    std::uniform_int_distribution<int> frontCount(0, 12);
    std::uniform_int_distribution<int> runLength(0, 30);
    std::uniform_int_distribution<std::size_t> endingIndex(0, endings.size() - 1);
    std::uniform_int_distribution<std::size_t> pieceIndex(0, pieces.size() - 1);
    std::uniform_int_distribution<int> digit(u'0', u'9');
    // The upper bound is one past the last step on purpose: of the eight values, the highest means
    // that a step is drawn from the whole 32-bit range.
    std::uniform_int_distribution<std::size_t> stepIndex(0, steps.size());
    std::uniform_int_distribution<std::int32_t> anyStep(kMinStep, kMaxStep);

    int stepped = 0;
    for (int round = 0; round < 5000; ++round) {
        std::u16string original;
        for (int count = frontCount(random); count > 0; --count)
            original += pieces[pieceIndex(random)];
        // Up to 30 digits are added, far more than 64 bits hold. The pieces in front may end in
        // digits too, so the run can be longer than what is drawn here, and it can exist even when
        // nothing is.
        for (int count = runLength(random); count > 0; --count)
            original += static_cast<char16_t>(digit(random));
        original += endings[endingIndex(random)];
        const std::size_t choice = stepIndex(random);
        const std::int32_t step = choice < steps.size() ? steps[choice] : anyStep(random);
        const QString what = Describe(original, step);
        // Read from the original before any step, so the expectation does not depend on the code
        // under test.
        const std::optional<AddressPieces> expectedPieces = SplitAddress(original);

        std::u16string text = original;
        const bool result = StepAddressNumber(text, step);
        QVERIFY2(result == expectedPieces.has_value(), qPrintable(what));
        if (!result) {
            QVERIFY2(text == original, qPrintable(what));
            continue;
        }
        ++stepped;

        // Only the run changed, into an optional "-" and at least as many ASCII digits.
        const AddressPieces &before = *expectedPieces;
        // The length is checked first because the next statement subtracts both outer pieces from
        // it. With a shorter text, the front and the extension could overlap and the length would
        // wrap round.
        QVERIFY2(text.size() >= original.size() && text.starts_with(before.front) &&
                     text.ends_with(before.extension),
                 qPrintable(what));
        const std::u16string number = text.substr(
            before.front.size(), text.size() - before.front.size() - before.extension.size());
        // A "-" that was there before belongs to the front, so one found here was written by this
        // step.
        const bool negative = number.starts_with(u'-');
        const std::u16string digits = negative ? number.substr(1) : number;
        QVERIFY2(digits.size() >= before.run.size(), qPrintable(what));
        QVERIFY2(digits.find_first_not_of(u"0123456789") == std::u16string::npos, qPrintable(what));

        // Where the numbers are small enough to add here, the new number is exactly their sum,
        // zero-filled to the run's width behind an optional sign.
        if (const std::optional<std::int64_t> value = SmallValue(before.run)) {
            const std::int64_t sum = *value + step;
            // Example: the run 007 with step -10 gives the sum -3, written as "-" and "003". A
            // number already wider than the run is not cut.
            const QString expected =
                QLatin1String(sum < 0 ? "-" : "") +
                QString::number(sum < 0 ? -sum : sum)
                    .rightJustified(static_cast<qsizetype>(before.run.size()), u'0');
            QCOMPARE(QString::fromStdU16String(number), expected);
        }

        // A step that did not widen the run is undone by the opposite step.
        if (text.size() == original.size() && step != kMinStep) {
            // A result below zero is longer by its sign, so it does not get here: stepping on from
            // "-003" would count its digits as a positive number. The smallest step is left out
            // because it cannot be negated.
            QVERIFY2(StepAddressNumber(text, -step), qPrintable(what));
            QVERIFY2(text == original, qPrintable(what));
        }

        // The run that the classic rule finds, given by its place, steps the same.
        std::u16string byPlace = original;
        std::u16string classically = original;
        const std::optional<DigitRun> classic = FindClassicRun(original);
        QVERIFY2(classic && classic->begin == before.front.size(), qPrintable(what));
        // The last digit of the run is enough to name it, and it exists because a found run is not
        // empty. The result must be the same by both ways of asking.
        QVERIFY2(StepDigitRun(byPlace, classic->end - 1, step) &&
                     StepAddressNumber(classically, step) && byPlace == classically,
                 qPrintable(what));

        // NEXT then BACK gives the original back whenever NEXT did not widen the run.
        std::u16string walked = original;
        QVERIFY2(StepAddressNumber(walked, kNext), qPrintable(what));
        // 999 becomes 1000, and BACK would give 0999 and not the original; the length shows that
        // case.
        if (walked.size() == original.size()) {
            QVERIFY2(StepAddressNumber(walked, kBack), qPrintable(what));
            QVERIFY2(walked == original, qPrintable(what));
        }
    }
    // The generator must really exercise stepping, not mostly failures.
    QVERIFY(stepped > 1000);
}

// Here the caller says which run to step, so the rows reach numbers the rule of the last dot would
// not: in the host, port, path, query and fragment.
void TestStepAddressNumber::stepsTheRunAtAPosition_data()
{
    // address: "^" stands in front of the character whose run is stepped; expected: the
    // stepped address with the new number's digits in "[" and "]", or empty when nothing is
    // stepped and the address stays as it was.
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("expected");

    AddRunRow("a page number at the end of the path", "https://example.com/gallery/page/^7", kNext,
              "https://example.com/gallery/page/[8]");
    AddRunRow("a number in the query", "https://example.com/view.php?id=^41&size=800", kNext,
              "https://example.com/view.php?id=[42]&size=800");
    AddRunRow("the last digit of a run steps the whole run",
              "https://example.com/view.php?id=4^1&size=800", kBack,
              "https://example.com/view.php?id=[40]&size=800");
    AddRunRow("a later number in the query", "https://example.com/view.php?id=41&size=^800", kBack,
              "https://example.com/view.php?id=41&size=[799]");
    AddRunRow("a month in the path keeps its width", "https://example.com/2024/^05/img007.jpg",
              kNext, "https://example.com/2024/[06]/img007.jpg");
    AddRunRow("a chapter in a folder's name", "https://example.com/ch^12/p03.png", kNext,
              "https://example.com/ch[13]/p03.png");
    AddRunRow("a number in the host", "https://cdn^9.example.com/a.jpg", kNext,
              "https://cdn[10].example.com/a.jpg");
    AddRunRow("a port", "http://127.0.0.1:^8080/a", kNext, "http://127.0.0.1:[8081]/a");
    AddRunRow("a number in the fragment", "https://example.com/doc.html#sec^9", kNext,
              "https://example.com/doc.html#sec[10]");
    AddRunRow("the classic run, given by its place", "dir/img^009.jpg", kNext, "dir/img[010].jpg");
    // The same address is refused when no place is given, as these digits stand behind the last
    // dot.
    AddRunRow("digits after the extension's dot", "dir/img.^009", kNext, "dir/img.[010]");

    AddRunRow("behind an escaped space, the carry stays out of it", "dir/photo%20^99.jpg", kNext,
              "dir/photo%20[100].jpg");
    AddRunRow("a run that begins inside an escape, chosen by an escape digit",
              "dir/photo%2^099.jpg", kNext, "");
    AddRunRow("behind an escape of a letter and a digit", "q=%E3^9&p", kBack, "q=%E3[8]&p");
    AddRunRow("a digit of an escape alone", "dir/photo%^20.jpg", kNext, "");
    AddRunRow("the second digit of an escape", "a%4^1b", kNext, "");
    AddRunRow("the digit of an escape that begins with a letter", "a%E^3b", kNext, "");
    // Digits in front of "%" are no part of an escape, so 100 steps as usual.
    AddRunRow("a number in front of a percent sign", "^100%25", kNext, "[101]%25");
    AddRunRow("a percent sign two letters back is an ordinary character", "%AB^9", kNext,
              "%AB[10]");

    AddRunRow("40 nines widen to 41 digits", "https://e.com/?n=^" + Digits('9', 40) + "#x", kNext,
              "https://e.com/?n=[1" + Digits('0', 40) + "]#x");
    AddRunRow("40 digits borrow through all of them", "https://e.com/^1" + Digits('0', 39) + "/a",
              kBack, "https://e.com/[0" + Digits('9', 39) + "]/a");
    AddRunRow("40 zeros, back crosses zero", "h/" + Digits('0', 39) + "^0/x", kBack,
              "h/-[" + Digits('0', 39) + "1]/x");

    AddRunRow("back reaches zero", "page/^1", kBack, "page/[0]");
    AddRunRow("back below zero writes a minus sign in front of the run", "page/^0", kBack,
              "page/-[1]");
    AddRunRow("the minus sign does not count towards the width", "page/^000?a=1", kBack,
              "page/-[001]?a=1");
    AddRunRow("a minus sign in front belongs to what stands before the run", "page/-^001", kBack,
              "page/-[000]");
    // 2024 - 2025 = -1, filled to the four digits of the run. The sign stands outside the marks.
    AddRunRow("a large step below zero", "y=^2024", -2025, "y=-[0001]");
    AddRunRow("the smallest step", "p^0", kMinStep, "p-[2147483648]");
    AddRunRow("the largest step widens", "p^9x", kMaxStep, "p[2147483656]x");
    // A step of zero still returns the place of the run.
    AddRunRow("step zero", "p^7", 0, "p[7]");

    AddRunRow("a letter", "^page/7", kNext, "");
    AddRunRow("a dot between two numbers", "1^.2", kNext, "");
    // The mark is the last character, so the place equals the length of the address. That is
    // allowed and steps nothing, also for the empty address in the next row.
    AddRunRow("the end of the address", "page/7^", kNext, "");
    AddRunRow("an empty address", "^", kNext, "");
    AddRunRow("a full-width digit is no digit", "a^９", kNext, "");
}

void TestStepAddressNumber::stepsTheRunAtAPosition()
{
    QFETCH(QString, address);
    QFETCH(int, step);
    QFETCH(QString, expected);

    // Taking the mark out moves the character behind it to the mark's own place, so the place
    // needs no correction.
    const qsizetype position = address.indexOf(u'^');
    address.remove(position, 1);
    std::u16string text = address.toStdU16String();
    const std::optional<DigitRun> run = StepDigitRun(text, std::size_t(position), step);
    // An empty text can stand for a refused step, because a step that succeeds leaves at least one
    // digit.
    if (expected.isEmpty()) {
        QVERIFY(!run);
        QCOMPARE(QString::fromStdU16String(text), address);
        return;
    }
    const MarkedAddress stepped = ReadMarks(expected);
    QVERIFY(run);
    QCOMPARE(QString::fromStdU16String(text), stepped.address);
    // The returned place covers the digits without a new sign, so for "page/-[1]" it is {6, 7}.
    QCOMPARE((QPair<qsizetype, qsizetype>(qsizetype(run->begin), qsizetype(run->end))),
             stepped.runs.first());
}

void TestStepAddressNumber::findsRuns_data()
{
    // runs: the address with the runs expected in [from, to) in "[" and "]".
    QTest::addColumn<QString>("runs");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to"); // -1: to the end

    QTest::newRow("host, path, query and fragment")
        << "https://cdn[2].example.com/[2024]/[05]/img[007].jpg?w=[800]#p[3]" << 0 << -1;
    // Place 8 is the 5 of 05 and place 13 the first 0 of 007, so the range touches both by one
    // digit. They are still given from begin to end.
    QTest::newRow("a range finds the runs it touches, whole")
        << "a/2024/[05]/img[007].jpg" << 8 << 14;
    QTest::newRow("a range inside a run") << "a/[2024]/05" << 4 << 5;
    // The 1 is at place 2, which the range no longer includes, so the run is not touched.
    QTest::newRow("a range that ends where a run begins") << "ab12" << 0 << 2;
    QTest::newRow("a range that begins where a run ends") << "12ab" << 2 << -1;
    QTest::newRow("an empty range") << "a/1" << 2 << 2;
    // A range that begins behind the end of the address is allowed and finds nothing.
    QTest::newRow("a range beyond the end") << "a/1" << 5 << 9;
    QTest::newRow("the digits of escapes belong to no run")
        << "photo%20[99]%E3%2F%41%A1x%E3[9]" << 0 << -1;
    // Places 6 and 7 are the 2 and the 0 of the escape. The next row goes one place further,
    // reaches the first 9 and finds the whole of 99.
    QTest::newRow("a range over an escape's digits alone") << "photo%2099" << 6 << 8;
    QTest::newRow("a range over an escape's digits and the run behind them")
        << "photo%20[99]" << 6 << 9;
    QTest::newRow("full-width and other scripts' digits are no digits") << "a９٣𝟗[1]" << 0 << -1;
    QTest::newRow("40 digits") << "n=[" + Digits('4', 40) + "]" << 0 << -1;
}

void TestStepAddressNumber::findsRuns()
{
    QFETCH(QString, runs);
    QFETCH(int, from);
    QFETCH(int, to);

    const MarkedAddress expected = ReadMarks(runs);
    const std::u16string address = expected.address.toStdU16String();
    // A negative "to" in a row becomes npos, which stands for the end of the address.
    QCOMPARE(Places(FindDigitRuns(address, std::size_t(from),
                                  to < 0 ? std::u16string::npos : std::size_t(to))),
             expected.runs);
}

void TestStepAddressNumber::readsStepSizes_data()
{
    // size: what ReadStepSize gives, 0 for nothing.
    QTest::addColumn<QString>("text");
    // 0 can stand for "nothing" because zero itself is no valid step size.
    QTest::addColumn<int>("size");
    QTest::newRow("one") << "1" << 1;
    QTest::newRow("ten") << "10" << 10;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("the largest") << "2147483647" << 2147483647;
    // The thirteen digits have a value that still fits, so the length of the text alone must not
    // decide.
    QTest::newRow("the largest, zero-filled") << "0002147483647" << 2147483647;
    QTest::newRow("one too many") << "2147483648" << 0;
    // So many digits overflow any built-in integer; they must be refused and not wrapped into some
    // valid size.
    QTest::newRow("many digits") << Digits('9', 40) << 0;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("zeros") << "000" << 0;
    QTest::newRow("below zero") << "-1" << 0;
    // Signs and blanks are refused even where a usual number parser would accept them.
    QTest::newRow("a plus sign") << "+5" << 0;
    QTest::newRow("a fraction") << "2.5" << 0;
    QTest::newRow("an exponent") << "1e3" << 0;
    QTest::newRow("blanks") << " 5" << 0;
    QTest::newRow("a word") << "abc" << 0;
    QTest::newRow("full-width digits") << "５" << 0;
    QTest::newRow("empty") << "" << 0;
}

// A step size is a whole number from 1 to 2,147,483,647 in ASCII digits; anything else is none.
void TestStepAddressNumber::readsStepSizes()
{
    QFETCH(QString, text);
    QFETCH(int, size);
    const std::optional<std::int32_t> read = ReadStepSize(text.toStdU16String());
    QCOMPARE(read.value_or(0), size);
}

// As no application object is made, the tests must get by without an event loop. The moc output
// follows because the test class is defined in this source file.
QTEST_APPLESS_MAIN(TestStepAddressNumber)
#include "tst_step_address_number.moc"
