// The choice of the number BACK and NEXT step, without any widget: how selections, steps,
// Alt+Up and Alt+Down and other changes of the address choose, move and end it, and that what a
// step would give (the buttons' previews) is what the step gives.

#include "number_choice.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <optional>
#include <string>

using varnatel::DigitRun;
using varnatel::NumberChoice;

namespace {

/// An address with at most one stretch in "[" and "]", read into the address and the
/// stretch's place (nothing when it has none).
struct Marked
{
    std::u16string address;
    // Half-open, from begin up to but not including end, counted in the address without the marks.
    // "[]" gives an empty stretch with begin equal to end, which differs from no stretch: the rows
    // use it for a selection of no characters.
    std::optional<DigitRun> stretch;
};

// "[" is taken out before "]" is looked for, so both places already count in the unmarked text:
// "a[12]" becomes "a12]", "]" is found at 3, and the stretch is {1, 3}. A text with "[" must have
// its "]" behind it.
Marked ReadMarked(QString text)
{
    Marked read;
    const qsizetype open = text.indexOf(u'[');
    if (open >= 0) {
        text.remove(open, 1);
        const qsizetype close = text.indexOf(u']');
        text.remove(close, 1);
        read.stretch = DigitRun{std::size_t(open), std::size_t(close)};
    }
    read.address = text.toStdU16String();
    return read;
}

/// The address with the run chosen in it in "[" and "]".
QString MarkedChoice(const NumberChoice &choice, const std::u16string &address)
{
    QString text = QString::fromStdU16String(address);
    if (const std::optional<DigitRun> run = choice.Chosen(address)) {
        // The mark at the end goes in first. With "[" put in first, the end would have moved by
        // one and "]" would land in front of the run's last digit.
        text.insert(qsizetype(run->end), u']');
        text.insert(qsizetype(run->begin), u'[');
    }
    return text;
}

} // namespace

// Qt Test calls a function named with "_data" first and then runs its test once per row, so the
// two must agree on the names and types of the columns. The two tests without such a partner run
// once, on addresses written in their code.
class TestNumberChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changesOfTheAddressMoveAndEndTheChoice_data();
    void changesOfTheAddressMoveAndEndTheChoice();
    void aChoiceCountsOnlyForItsOwnAddress();
    void onlyTheLatestChoicesLeftBehindAreKept();
    void stepsApartAreWhatStepAfterStepGives_data();
    void stepsApartAreWhatStepAfterStepGives();
};

void TestNumberChoice::changesOfTheAddressMoveAndEndTheChoice_data()
{
    // events, one after the other: N and B step (NEXT, BACK), U and D are Alt+Up and Alt+Down,
    // "S:" a selection the user makes (the address with the selection in "[" and "]"), "=" the
    // address becomes the text behind it, "<" the box's undo or redo brings back the text behind
    // it. after: the address after each event with the chosen
    // run in "[" and "]" (none: nothing is chosen).
    QTest::addColumn<QString>("address");
    // The texts in events and after belong together by index, so a row needs as many of one as of
    // the other.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("after");

    // This address holds three runs: 2024 at {14, 18}, 05 at {19, 21} and 007 at {25, 28}. The
    // last one stands in front of the extension and is what a step takes when nothing is chosen.
    const QString month = QStringLiteral("https://e.com/2024/05/img007.jpg");
    // A step without a choice does not create one, so no marks appear in the results and the next
    // step looks for the number in front of the extension again.
    QTest::newRow("nothing chosen: the number in front of the extension")
        << month << QStringList{"N", "B", "B"}
        << QStringList{"https://e.com/2024/05/img008.jpg", month,
                       "https://e.com/2024/05/img006.jpg"};
    // The last dot stands in the host, in front of the last slash, so the file name "7" has no
    // extension and no number in front of one. The step then fails and leaves the address as it
    // was.
    QTest::newRow("nothing to step: nothing changes")
        << "https://e.com/page/7" << QStringList{"N", "B"}
        << QStringList{"https://e.com/page/7", "https://e.com/page/7"};

    QTest::newRow(
        "a selection of one run chooses it, the step moves the choice onto the new digits")
        << month << QStringList{"S:https://e.com/2024/[05]/img007.jpg", "N", "N", "B"}
        << QStringList{"https://e.com/2024/[05]/img007.jpg", "https://e.com/2024/[06]/img007.jpg",
                       "https://e.com/2024/[07]/img007.jpg", "https://e.com/2024/[06]/img007.jpg"};
    QTest::newRow("a digit inside a number chooses the whole number")
        << "https://e.com/view.php?id=41&size=800"
        << QStringList{"S:https://e.com/view.php?id=4[1]&size=800", "N"}
        << QStringList{"https://e.com/view.php?id=[41]&size=800",
                       "https://e.com/view.php?id=[42]&size=800"};
    QTest::newRow("a chosen number where the classic rule finds none")
        << "https://e.com/page/7" << QStringList{"S:https://e.com/page/[7]", "N"}
        << QStringList{"https://e.com/page/[7]", "https://e.com/page/[8]"};
    // The selection covers letters, a slash and the whole of 12, but ends just where 03 begins. A
    // run that is only bordered on does not count, so one run is left to choose.
    QTest::newRow("letters around one number")
        << "https://e.com/ch12/p03.png" << QStringList{"S:https://e.com/[ch12/p]03.png", "N"}
        << QStringList{"https://e.com/ch[12]/p03.png", "https://e.com/ch[13]/p03.png"};
    // The selection also covers the digits of "%20", but those belong to the escape and form no
    // run. That leaves 99 alone, and 99 + 1 = 100 grows behind the escape without carrying into
    // it.
    QTest::newRow("the number behind an escape, selected from the escape on")
        << "https://e.com/a%2099.jpg" << QStringList{"S:https://e.com/a[%2099].jpg", "N"}
        << QStringList{"https://e.com/a%20[99].jpg", "https://e.com/a%20[100].jpg"};
    // The choice has to follow the new width: {16, 18} for 99 becomes {16, 19} for 100. Stepping
    // back keeps three digits, so 099 is chosen and not 99.
    QTest::newRow("a number that grows wider stays chosen whole")
        << "https://e.com/s/99/x.png" << QStringList{"S:https://e.com/s/[9]9/x.png", "N", "B"}
        << QStringList{"https://e.com/s/[99]/x.png", "https://e.com/s/[100]/x.png",
                       "https://e.com/s/[099]/x.png"};
    // Once written, the sign is an ordinary character in front of the run, and later steps work on
    // the digits alone. BACK turns 0 into -1 and then 1 into 0 behind the sign, giving -0; NEXT
    // then counts the digits up to -1 and -2.
    QTest::newRow("below zero the sign stands in front of the chosen digits")
        << "https://e.com/p/0/a.png"
        << QStringList{"S:https://e.com/p/[0]/a.png", "B", "B", "N", "N"}
        << QStringList{"https://e.com/p/[0]/a.png", "https://e.com/p/-[1]/a.png",
                       "https://e.com/p/-[0]/a.png", "https://e.com/p/-[1]/a.png",
                       "https://e.com/p/-[2]/a.png"};

    // With 05 and 007 both touched there is no single run to choose, and the earlier choice of 05
    // is dropped rather than kept. The step after it therefore takes 007 to 008.
    QTest::newRow("a selection of two runs ends the choice")
        << month
        << QStringList{"S:https://e.com/2024/[05]/img007.jpg",
                       "S:https://e.com/2024/[05/img007].jpg", "N"}
        << QStringList{"https://e.com/2024/[05]/img007.jpg", month,
                       "https://e.com/2024/05/img008.jpg"};
    QTest::newRow("a selection inside an escape ends the choice")
        << "https://e.com/a%2099.jpg"
        << QStringList{"S:https://e.com/a%20[99].jpg", "S:https://e.com/a%[20]99.jpg", "N"}
        << QStringList{"https://e.com/a%20[99].jpg", "https://e.com/a%2099.jpg",
                       "https://e.com/a%20100.jpg"};
    QTest::newRow("a selection without digits ends the choice")
        << month
        << QStringList{"S:https://e.com/2024/[05]/img007.jpg",
                       "S:https://e.com/2024/05/[img]007.jpg", "B"}
        << QStringList{"https://e.com/2024/[05]/img007.jpg", month,
                       "https://e.com/2024/05/img006.jpg"};
    // Moving the caret reaches the choice as a selection of length 0. It must be told apart from a
    // selection without digits, which ends the choice, or a click in the box would lose the chosen
    // number.
    QTest::newRow("an empty selection (a caret move) changes nothing")
        << month
        << QStringList{"S:https://e.com/2024/[05]/img007.jpg",
                       "S:https://e.com/[]2024/05/img007.jpg"}
        << QStringList{"https://e.com/2024/[05]/img007.jpg", "https://e.com/2024/[05]/img007.jpg"};
    // "0[5]" touches the run that is already chosen and changes nothing; "20[24]" touches another
    // one, and the choice moves to the whole of 2024.
    QTest::newRow("a selection of the same run keeps it, of another run moves it")
        << month
        << QStringList{"S:https://e.com/2024/[05]/img007.jpg",
                       "S:https://e.com/2024/0[5]/img007.jpg",
                       "S:https://e.com/20[24]/05/img007.jpg"}
        << QStringList{"https://e.com/2024/[05]/img007.jpg", "https://e.com/2024/[05]/img007.jpg",
                       "https://e.com/[2024]/05/img007.jpg"};

    QTest::newRow("the same address again keeps the choice")
        << month << QStringList{"S:https://e.com/2024/[05]/img007.jpg", "=" + month, "N"}
        << QStringList{"https://e.com/2024/[05]/img007.jpg", "https://e.com/2024/[05]/img007.jpg",
                       "https://e.com/2024/[06]/img007.jpg"};
    // Here the address comes back through "=", as typed text, and not through "<", so the choice
    // left behind is not looked up. The step falls back to 007 and gives 008.
    QTest::newRow("an edit ends the choice, and the same text typed again does not bring it back")
        << month
        << QStringList{"S:https://e.com/2024/[05]/img007.jpg", "=" + month + "x", "=" + month, "N"}
        << QStringList{"https://e.com/2024/[05]/img007.jpg", month + "x", month,
                       "https://e.com/2024/05/img008.jpg"};
    // A step has already tied the choice to the new address, so being told of that same address
    // afterwards must not count as an edit. Otherwise the second step would take 007 instead of
    // 06.
    QTest::newRow("the stepped address, told afterwards, keeps the choice")
        << month
        << QStringList{"S:https://e.com/2024/[05]/img007.jpg", "N",
                       "=https://e.com/2024/06/img007.jpg", "N"}
        << QStringList{"https://e.com/2024/[05]/img007.jpg", "https://e.com/2024/[06]/img007.jpg",
                       "https://e.com/2024/[06]/img007.jpg", "https://e.com/2024/[07]/img007.jpg"};

    // Each address has its own place for the choice, so the undo to 06 and the one to 05 each find
    // theirs. The last event is a redo: going back to 05 must not have forgotten the choice that
    // belongs to 06.
    QTest::newRow("undo of a step brings the choice back with the address before it, redo too")
        << month << QStringList{"S:https://e.com/2024/[05]/img007.jpg",
                                "N",
                                "N",
                                "<https://e.com/2024/06/img007.jpg",
                                "<" + month,
                                "<https://e.com/2024/06/img007.jpg"}
        << QStringList{"https://e.com/2024/[05]/img007.jpg", "https://e.com/2024/[06]/img007.jpg",
                       "https://e.com/2024/[07]/img007.jpg", "https://e.com/2024/[06]/img007.jpg",
                       "https://e.com/2024/[05]/img007.jpg", "https://e.com/2024/[06]/img007.jpg"};
    QTest::newRow("undo of an edit brings the choice back with its address")
        << month
        << QStringList{"S:https://e.com/2024/[05]/img007.jpg", "=" + month + "x", "<" + month, "N"}
        << QStringList{"https://e.com/2024/[05]/img007.jpg", month + "x",
                       "https://e.com/2024/[05]/img007.jpg", "https://e.com/2024/[06]/img007.jpg"};
    // The same address is left twice, first with 05 chosen and then with nothing chosen. The undo
    // must bring back the later state, so leaving an address without a choice has to displace what
    // was kept for it before.
    QTest::newRow("undo of a step with nothing chosen brings nothing chosen back")
        << month
        << QStringList{"S:https://e.com/2024/[05]/img007.jpg", "=" + month + "x", "=" + month, "N",
                       "<" + month}
        << QStringList{"https://e.com/2024/[05]/img007.jpg", month + "x", month,
                       "https://e.com/2024/05/img008.jpg", month};
    // The selection of "img" ends the choice while the address stays the same. What counts for the
    // undo is the state in which the address was left, not a choice it had earlier.
    QTest::newRow("a choice the user ended does not come back with its address")
        << month
        << QStringList{"S:https://e.com/2024/[05]/img007.jpg",
                       "S:https://e.com/2024/05/[img]007.jpg", "=" + month + "x", "<" + month}
        << QStringList{"https://e.com/2024/[05]/img007.jpg", month, month + "x", month};
    QTest::newRow("undo to an address that never had a choice chooses nothing")
        << month
        << QStringList{"S:https://e.com/2024/[05]/img007.jpg", "=" + month + "x", "<" + month + "y"}
        << QStringList{"https://e.com/2024/[05]/img007.jpg", month + "x", month + "y"};

    // The first press only chooses and does not move on: 007 is taken, then 05, then 2024. At the
    // first run another Alt+Up stays there instead of wrapping round to 007 or ending the choice.
    QTest::newRow("the first press takes the classic run, then the runs in front of it")
        << month << QStringList{"U", "U", "U", "U", "D", "D"}
        << QStringList{"https://e.com/2024/05/img[007].jpg", "https://e.com/2024/[05]/img007.jpg",
                       "https://e.com/[2024]/05/img007.jpg", "https://e.com/[2024]/05/img007.jpg",
                       "https://e.com/2024/[05]/img007.jpg", "https://e.com/2024/05/img[007].jpg"};
    QTest::newRow("at the last run Alt+Down keeps it")
        << month << QStringList{"D", "D"}
        << QStringList{"https://e.com/2024/05/img[007].jpg", "https://e.com/2024/05/img[007].jpg"};
    // The last dot is the one in "view.php" and no digit stands directly in front of it, so there
    // is no classic run. The press then takes the last run of the whole address, the 3 in the
    // fragment.
    QTest::newRow("without a classic run the first press takes the last run")
        << "https://e.com/view.php?id=41&size=800#p3" << QStringList{"D", "U", "U"}
        << QStringList{"https://e.com/view.php?id=41&size=800#p[3]",
                       "https://e.com/view.php?id=41&size=[800]#p3",
                       "https://e.com/view.php?id=[41]&size=800#p3"};
    QTest::newRow("the digits of an escape are passed over")
        << "https://e.com/a%2099/b7" << QStringList{"D", "U", "D"}
        << QStringList{"https://e.com/a%2099/b[7]", "https://e.com/a%20[99]/b7",
                       "https://e.com/a%2099/b[7]"};
    QTest::newRow("an address without a number has nothing to choose")
        << "https://e.com/a/" << QStringList{"D", "U"}
        << QStringList{"https://e.com/a/", "https://e.com/a/"};
    QTest::newRow("the keys move from a selected run, and steps step the run they chose")
        << month << QStringList{"S:https://e.com/2024/[05]/img007.jpg", "U", "N", "D", "B"}
        << QStringList{"https://e.com/2024/[05]/img007.jpg", "https://e.com/[2024]/05/img007.jpg",
                       "https://e.com/[2025]/05/img007.jpg", "https://e.com/2025/[05]/img007.jpg",
                       "https://e.com/2025/[04]/img007.jpg"};
    // The new address still has 007 in front of its last dot, so the press chooses that. Going on
    // from the old choice would have given 2024, and taking the last run would have given the 2 in
    // the query.
    QTest::newRow("after an edit the first press starts afresh")
        << month << QStringList{"U", "U", "=" + month + "?p=2", "U"}
        << QStringList{"https://e.com/2024/05/img[007].jpg", "https://e.com/2024/[05]/img007.jpg",
                       month + "?p=2", "https://e.com/2024/05/img[007].jpg?p=2"};
}

void TestNumberChoice::stepsApartAreWhatStepAfterStepGives_data()
{
    // address: the address, a selection of the user's in "[" and "]"; steps: the addresses
    // StepsOf gives, the chosen run in "[" and "]".
    QTest::addColumn<QString>("address");
    // step is added again for each address and count says how many are asked for: 009 with step 2
    // and count 3 gives 011, 013 and 015.
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("two apart, the width kept")
        << "https://e.com/img009.jpg" << 2 << 3
        << QStringList{"https://e.com/img011.jpg", "https://e.com/img013.jpg",
                       "https://e.com/img015.jpg"};
    QTest::newRow("a run that grows wider")
        << "https://e.com/p0098.png" << 5 << 2
        << QStringList{"https://e.com/p0103.png", "https://e.com/p0108.png"};
    // 3 - 5 = -2 is written as -002. The next step sees the digits 002 behind an ordinary "-", and
    // 2 - 5 = -3 puts another sign in front of them, hence "--003".
    QTest::newRow("back across zero, the sign in the head as for one step")
        << "https://e.com/img003.jpg" << -5 << 2
        << QStringList{"https://e.com/img-002.jpg", "https://e.com/img--003.jpg"};
    QTest::newRow("the chosen run, ten apart")
        << "https://e.com/2024/[05]/img007.jpg" << 10 << 2
        << QStringList{"https://e.com/2024/[15]/img007.jpg", "https://e.com/2024/[25]/img007.jpg"};
    // 1 + 2147483647 = 2147483648, and two more steps give 4294967295 and 6442450942. Multiplying
    // the step by the count in 32 bits would overflow here.
    QTest::newRow("the largest step, beyond 32 bits and exact")
        << "https://e.com/img1.jpg" << 2147483647 << 3
        << QStringList{"https://e.com/img2147483648.jpg", "https://e.com/img4294967295.jpg",
                       "https://e.com/img6442450942.jpg"};
    QTest::newRow("the largest step back")
        << "https://e.com/img99999999999999999999.jpg" << -2147483647 << 1
        << QStringList{"https://e.com/img99999999997852516352.jpg"};
    // When there is nothing to step, the list is empty, however many steps are asked for; it is
    // not filled with copies of the address.
    QTest::newRow("nothing to step") << "https://e.com/page/7" << 1 << 10 << QStringList{};
    QTest::newRow("ten of a chosen run")
        << "https://e.com/a/[7]" << 1 << 10
        << QStringList{"https://e.com/a/[8]",  "https://e.com/a/[9]",  "https://e.com/a/[10]",
                       "https://e.com/a/[11]", "https://e.com/a/[12]", "https://e.com/a/[13]",
                       "https://e.com/a/[14]", "https://e.com/a/[15]", "https://e.com/a/[16]",
                       "https://e.com/a/[17]"};
}

// StepsOf gives what Step gives pressed once, twice, ... and changes nothing; landing on one of
// them carries the choice there, so the next step goes on from it.
void TestNumberChoice::stepsApartAreWhatStepAfterStepGives()
{
    QFETCH(QString, address);
    QFETCH(int, step);
    QFETCH(int, count);
    QFETCH(QStringList, steps);

    const Marked start = ReadMarked(address);
    NumberChoice choice;
    if (start.stretch) {
        // Select takes a place and a length, while the stretch holds a begin and an end.
        choice.Select(start.address, start.stretch->begin,
                      start.stretch->end - start.stretch->begin);
    }
    const QString before = MarkedChoice(choice, start.address);
    const std::vector<NumberChoice::Stepped> given =
        choice.StepsOf(start.address, step, std::size_t(count));
    QCOMPARE(MarkedChoice(choice, start.address), before);

    // The steps are pressed on a copy, because choice has to stay at the start address for the
    // landing further down.
    NumberChoice pressed = choice;
    std::u16string text = start.address;
    QStringList marked;
    for (const NumberChoice::Stepped &each : given) {
        const std::optional<std::size_t> numberEnd = pressed.Step(text, step);
        // Step changes the text in place and returns the end of the new number, or nothing on
        // failure, so the result is checked before it is used.
        QVERIFY(numberEnd && text == each.address);
        QCOMPARE(*numberEnd, each.numberEnd);
        QCOMPARE(each.chosen, pressed.Chosen(text));
        marked << MarkedChoice(pressed, text);
    }
    // This also catches a list of the wrong length: had StepsOf given too few or too many
    // addresses, the marked texts would not match the row.
    QCOMPARE(marked, steps);

    if (!given.empty()) {
        NumberChoice landed = choice;
        // Landing takes the address the list was made from and one of its entries. With 05 chosen
        // and steps of ten, it goes to 25 at once.
        landed.Land(start.address, given.back());
        std::u16string last = given.back().address;
        // Asking the untouched choice for one address more gives the expected next step: 15, 25,
        // 35. The landed choice has to reach 35 from 25 with a single step.
        const std::vector<NumberChoice::Stepped> further =
            choice.StepsOf(start.address, step, given.size() + 1);
        QCOMPARE(further.size(), given.size() + 1);
        QVERIFY(landed.Step(last, step));
        QVERIFY(last == further.back().address);
        QCOMPARE(landed.Chosen(last), further.back().chosen);
    }
}

// Every event changes the choice as the rules say; before every step, what a step would give
// (the previews) is exactly what the step then gives, and asking for it changes nothing.
void TestNumberChoice::changesOfTheAddressMoveAndEndTheChoice()
{
    QFETCH(QString, address);
    QFETCH(QStringList, events);
    QFETCH(QStringList, after);
    QCOMPARE(events.size(), after.size());

    // The choice and the text live through the whole row, so each event works on what the events
    // before it left behind.
    NumberChoice choice;
    std::u16string text = address.toStdU16String();
    for (qsizetype i = 0; i < events.size(); ++i) {
        const QString &event = events.at(i);
        const Marked expected = ReadMarked(after.at(i));
        if (event == u"N" || event == u"B") {
            const std::int32_t step = event == u"N" ? +1 : -1;
            const QString before = MarkedChoice(choice, text);
            const std::optional<NumberChoice::Stepped> preview = choice.StepOf(text, step);
            QCOMPARE(MarkedChoice(choice, text), before);
            const std::u16string original = text;
            const std::optional<std::size_t> numberEnd = choice.Step(text, step);
            QCOMPARE(numberEnd.has_value(), preview.has_value());
            // A step that succeeds must change the address and one that fails must not. This
            // comparison holds because N and B step by one and never by zero.
            QCOMPARE(numberEnd.has_value(), expected.address != original);
            if (numberEnd) {
                QVERIFY(preview->address == text);
                QCOMPARE(*numberEnd, preview->numberEnd);
                QCOMPARE(preview->chosen, choice.Chosen(text));
                QCOMPARE(*numberEnd,
                         expected.stretch ? expected.stretch->end : expected.address.rfind(u'.'));
            }
        } else if (event == u"U" || event == u"D") {
            // Move returns the run that is chosen afterwards, also when it could not move any
            // further, and nothing for an address without a run.
            const std::optional<DigitRun> moved = choice.Move(text, event == u"U" ? -1 : +1);
            QCOMPARE(moved, expected.stretch);
        } else if (event.startsWith(u"S:")) {
            const Marked selection = ReadMarked(event.mid(2));
            // This checks the row itself: a selection must be written into the address as it
            // stands at that moment, or its places would point into another text.
            QVERIFY(selection.address == text && selection.stretch);
            choice.Select(text, selection.stretch->begin,
                          selection.stretch->end - selection.stretch->begin);
        } else if (event.startsWith(u'<')) {
            text = event.mid(1).toStdU16String();
            QCOMPARE(choice.Restore(text), expected.stretch);
        } else {
            // An event that is none of the known kinds ends up here and fails, so a slip in a row
            // cannot pass as an edit.
            QVERIFY(event.startsWith(u'='));
            text = event.mid(1).toStdU16String();
            choice.Follow(text);
        }
        QCOMPARE(MarkedChoice(choice, text), after.at(i));
    }
}

// Asked about another address than the one it was made in, a choice counts for nothing: a
// step there steps the number in front of the extension, and the choice stays for its own.
void TestNumberChoice::aChoiceCountsOnlyForItsOwnAddress()
{
    const std::u16string mine = u"https://e.com/2024/05/img007.jpg";
    const std::u16string other = u"https://e.com/2024/05/img009.jpg";
    NumberChoice choice;
    // Place 19 with length 2 is exactly the 05 behind "2024/".
    choice.Select(mine, 19, 2);
    QCOMPARE(choice.Chosen(mine), std::optional(DigitRun{19, 21}));
    QCOMPARE(choice.Chosen(other), std::nullopt);

    const std::optional<NumberChoice::Stepped> preview = choice.StepOf(other, +1);
    QVERIFY(preview && preview->address == u"https://e.com/2024/05/img010.jpg");
    QCOMPARE(preview->chosen, std::nullopt);
    std::u16string stepped = other;
    // 28 is the end of 009 at {25, 28}, and it stays the end because 010 is just as wide.
    QCOMPARE(choice.Step(stepped, +1), std::optional<std::size_t>(28));
    QVERIFY(stepped == preview->address);
    QCOMPARE(choice.Chosen(mine), std::optional(DigitRun{19, 21}));

    // Alt+Down there starts afresh from the number in front of the extension.
    QCOMPARE(choice.Move(other, +1), std::optional(DigitRun{25, 28}));
    // Unlike the step before it, Move makes a choice in the address it is given. There is one
    // current choice, so the one in the first address no longer counts.
    QCOMPARE(choice.Chosen(mine), std::nullopt);
}

// However many addresses the box has left with a choice on them, only the latest few are kept
// for an undo to bring back, so that a long session holds no copy of every address it stepped.
void TestNumberChoice::onlyTheLatestChoicesLeftBehindAreKept()
{
    // The number begins at place 19, so selecting one character there chooses the whole of it,
    // also for page numbers of several digits.
    const auto address = [](std::size_t page) {
        return u"https://e.com/page/" + QString::number(page).toStdU16String();
    };
    NumberChoice choice;
    const std::size_t left = NumberChoice::kKeptChoices + 4;
    for (std::size_t page = 0; page < left; ++page) {
        choice.Select(address(page), 19, 1);
        // Following to an address without a number leaves the page behind while its number is
        // still chosen, and that is what gets stored for an undo.
        choice.Follow(u"https://e.com/");
    }
    for (std::size_t page = 0; page < left; ++page) {
        // With four pages more than are kept, pages 0 to 3 must be forgotten. The rest are
        // restored one after the other, and doing so must not push out those still to be asked
        // for.
        const bool kept = page >= left - NumberChoice::kKeptChoices;
        QCOMPARE(choice.Restore(address(page)).has_value(), kept);
    }
}

// This main creates no application object, as the tests use no widgets or event loop. The moc
// output is included below because the class with Q_OBJECT is defined in this source file.
QTEST_APPLESS_MAIN(TestNumberChoice)
#include "tst_number_choice.moc"
