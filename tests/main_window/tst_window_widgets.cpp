// The main window's small widgets on their own: how a hint wraps and shortens its text, what a
// drop and a paste bring, where a step preview marks the change, and how a replaced text is
// undone.

#include "address_drop.h"
#include "address_paste.h"
#include "box_text.h"
#include "message_bar.h"
#include "step_preview.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <cmath>

using namespace varnatel;

namespace {

// One character, not three full stops; the expected lines are split at it.
const QChar kEllipsis(0x2026);

/// The relative luminance of a colour, as the contrast ratio of WCAG reckons it.
double Luminance(const QColor &colour)
{
    // Undoes the sRGB curve for a channel from 0 to 1: a straight line near black, a power above
    // it. A channel of 0.5 gives (0.555 / 1.055)^2.4, about 0.21, so a middle grey has far less
    // than half the light of white.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    // The three weights add up to 1, so white reckons 1 and black 0.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

/// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double Contrast(const QColor &one, const QColor &other)
{
    // Sorting the two first makes the order of the arguments irrelevant and keeps the ratio at 1
    // or more. White on black gives 1.05 / 0.05 = 21; the 0.05 also keeps the divisor above zero.
    const double lighter = std::max(Luminance(one), Luminance(other));
    const double darker = std::min(Luminance(one), Luminance(other));
    return (lighter + 0.05) / (darker + 0.05);
}

} // namespace

// Each slot builds its own widgets or data on the stack, so no row leaves anything behind in them
// for the next. The clipboard, the pointer and the active window belong to the session and are set
// anew by the slots that depend on them.
class TestWindowWidgets : public QObject
{
    Q_OBJECT

private slots:
    void hintWrapsBetweenWordsAndShortensInTheMiddle_data();
    void hintWrapsBetweenWordsAndShortensInTheMiddle();
    void closeButtonIsAUsualToolButtonWithAVisibleFocus_data();
    void closeButtonIsAUsualToolButtonWithAVisibleFocus();
    void outcomeCountsOnlyWhileSeen_data();
    void outcomeCountsOnlyWhileSeen();
    void dropBringsFirstAddressTrimmed_data();
    void dropBringsFirstAddressTrimmed();
    void pasteBringsOneLineAsOneUndoStep_data();
    void pasteBringsOneLineAsOneUndoStep();
    void previewMarksTheDigitsThatChange_data();
    void previewMarksTheDigitsThatChange();
    void replacedTextIsOneUndoStep_data();
    void replacedTextIsOneUndoStep();
};

void TestWindowWidgets::hintWrapsBetweenWordsAndShortensInTheMiddle_data()
{
    // The line width is that of the widest expected line; "…" in an expected line stands for
    // the ellipsis with any characters left out around it.
    QTest::addColumn<QString>("text");
    // Pieces of the text that must stay on one line even where they hold a space.
    QTest::addColumn<QStringList>("whole");
    QTest::addColumn<QString>("widthOf");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("fits on one line")
        << "Short text." << QStringList() << "Short text." << QStringList{"Short text."};
    // The line is as wide as "one two": "three" no longer fits behind it, and "three four" is
    // wider than the line, so the last two words part as well.
    QTest::newRow("wraps between words") << "one two three four" << QStringList() << "one two"
                                         << QStringList{"one two", "three", "four"};
    const QString path = QStringLiteral("/home/user/My Settings/Tovrane/Varnatel.ini");
    // The space in "My Settings" would be a place to wrap if the path were not listed as whole.
    QTest::newRow("a path with a space stays on one line")
        << "Cannot save: " + path + " is not writable." << QStringList{path} << path
        << QStringList{"Cannot save:", path, "is not writable."};
    // The width is measured with the full stop included. A wrap that treated the path as a word of
    // its own could push the stop onto a third line.
    QTest::newRow("a full stop stays with the path before it")
        << "Cannot read " + path + "." << QStringList{path} << path + "."
        << QStringList{"Cannot read", path + "."};
    // There is no space to break at; the fourteen characters part into two lines of seven.
    QTest::newRow("Japanese wraps between its characters")
        << "このアドレスにはありません。" << QStringList() << "このアドレスに"
        << QStringList{"このアドレスに", "はありません。"};
    // The width is now that of "is not writable.", too narrow for the path. How many characters
    // remain depends on the font, so the expected line fixes just the start "/home" and the end
    // "ini".
    QTest::newRow("a path wider than a line is shortened in its middle")
        << "Cannot save: " + path + " is not writable." << QStringList{path} << "is not writable."
        << QStringList{"Cannot save:", "/home…ini", "is not writable."};
}

void TestWindowWidgets::hintWrapsBetweenWordsAndShortensInTheMiddle()
{
    QFETCH(QString, text);
    QFETCH(QStringList, whole);
    QFETCH(QString, widthOf);
    QFETCH(QStringList, expected);
    const QFontMetrics metrics(QApplication::font());
    // Measured in the font of the run instead of given in pixels, so the rows hold whatever font
    // the desktop has.
    const int width = metrics.horizontalAdvance(widthOf);
    const QStringList lines = MessageBar::WrapText(text, whole, metrics, width);
    // Compared before the loop, which uses the index of a line for the expected list too.
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QVERIFY2(metrics.horizontalAdvance(lines[i]) <= width, qPrintable(lines[i]));
        // An expected line without an ellipsis gives one part and must match exactly. "/home…ini"
        // gives two: the line must start with the first, end with the second and have an ellipsis
        // of its own.
        const QStringList ends = expected[i].split(kEllipsis);
        QVERIFY2(ends.size() == 1
                     ? lines[i] == expected[i]
                     : lines[i].startsWith(ends.first()) && lines[i].endsWith(ends.last()) &&
                           lines[i].contains(kEllipsis),
                 qPrintable(lines[i]));
    }
}

void TestWindowWidgets::closeButtonIsAUsualToolButtonWithAVisibleFocus_data()
{
    QTest::addColumn<MessageBar::Severity>("severity");
    QTest::newRow("information") << MessageBar::Severity::Information;
    QTest::newRow("warning") << MessageBar::Severity::Warning;
    QTest::newRow("error") << MessageBar::Severity::Error;
}

// A message's close button has the style's size of a small tool button (its icon the small
// icon size), and with the focus a ring around it that stands out from the message's ground
// at 3:1 or more.
void TestWindowWidgets::closeButtonIsAUsualToolButtonWithAVisibleFocus()
{
    QFETCH(MessageBar::Severity, severity);

    QWidget window;
    window.resize(420, 120);
    auto *bar = new MessageBar(window);
    bar->SetWidth(400);
    bar->setGeometry(10, 10, 400, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // A widget gets the keyboard focus only in the active window, and activation comes later
    // through the window system, so it is awaited before the focus is asked for.
    QTRY_VERIFY(window.isActiveWindow());
    bar->Show(MessageBar::Kind::Outcome, severity, QStringLiteral("A message to close."));

    auto *close = bar->findChild<QToolButton *>(QStringLiteral("messageClose"));
    QVERIFY(close && close->isVisible());
    // Asked of the button's own style, since the small icon size differs from style to style.
    const int small = close->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, close);
    QCOMPARE(close->iconSize(), QSize(small, small));
    QCOMPARE(close->size(), close->sizeHint());

    // The picture without the focus is taken first: it is the base of the comparison, and its
    // corner pixel, outside the icon, gives the ground colour.
    const QImage plain = close->grab().toImage();
    const QColor ground = plain.pixelColor(0, 0);
    // The reason matters: Qt notes a focus that came by the Tab key as one from the keyboard, and
    // many styles draw their focus ring for that alone.
    close->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(close->hasFocus());
    const QImage focused = close->grab().toImage();
    // The loop reads the same position in both pictures, so their sizes have to agree.
    QCOMPARE(focused.size(), plain.size());
    // The edges measure about twice width plus height, so the limit below asks for half of them: a
    // button of 22 by 22 has some 88 edge pixels and needs 44.
    int ring = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            const QColor now = focused.pixelColor(x, y);
            // A pixel counts as 1 when it changed with the focus and also stands out from the
            // ground. The first condition leaves out the icon, whose pixels contrast with the
            // ground without any focus.
            ring += now != plain.pixelColor(x, y) && Contrast(now, ground) >= 3.0;
        }
    }
    // At least one pixel in two along the button's edges.
    QVERIFY2(ring >= close->width() + close->height(),
             qPrintable(QStringLiteral("%1 pixels of the focus stand out").arg(ring)));
}

void TestWindowWidgets::outcomeCountsOnlyWhileSeen_data()
{
    // Picks the one condition that holds the time back; the test arranges for the other not to
    // apply at the start.
    QTest::addColumn<QString>("unseen");
    QTest::newRow("another window is active") << "inactive";
    QTest::newRow("the pointer rests on the message") << "pointer";
}

// An outcome's time runs only while the user can see it: it outlives its time while another
// window is active or the pointer rests on it, and goes by itself once it is seen again.
void TestWindowWidgets::outcomeCountsOnlyWhileSeen()
{
    QFETCH(QString, unseen);

    QWidget window;
    window.resize(400, 200);
    auto *bar = new MessageBar(window);
    bar->SetWidth(380);
    bar->setGeometry(10, 10, 380, 150);
    // A window of its own without a parent, so that it can take the activation away from the
    // first.
    QWidget other;
    other.resize(100, 100);
    window.show();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    // The message is shown after this, so in the "inactive" row its time starts out held back. In
    // the "pointer" row the window has to be active, or the test could not tell which of the two
    // conditions kept the message.
    if (unseen == u"inactive") {
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
    } else {
        window.activateWindow();
        QTRY_VERIFY(window.isActiveWindow());
    }

    const QString text = QStringLiteral("The address box is empty.");
    bar->Show(MessageBar::Kind::Outcome, MessageBar::Severity::Information, text);
    auto *message = window.findChild<QWidget *>(QStringLiteral("outcomeMessage"));
    QVERIFY(message);
    if (unseen == u"pointer") {
        // The pointer event may arrive later, so the test waits until Qt counts the message as
        // under the mouse before it measures any time.
        QTest::mouseMove(message, message->rect().center());
        QTRY_VERIFY(message->underMouse());
    }
    // The time depends on the text, so it is asked for here and not written down as a number.
    const int time = MessageBar::OutcomeMilliseconds(text);
    // A second more than the whole time: a clock that had run on unseen would have removed the
    // message by now.
    QTest::qWait(time + 1000);
    QCOMPARE(bar->Text(MessageBar::Kind::Outcome), text);

    if (unseen == u"inactive") {
        window.activateWindow();
    } else {
        // The bar covers 10 to 389 across and 10 to 159 down, so this point lies outside it but
        // still within the window of 400 by 200.
        QTest::mouseMove(&window, QPoint(395, 195));
    }
    // The row passes as soon as the message has gone; four times its time leaves room for a slow
    // machine and for a count that starts afresh.
    QTRY_VERIFY_WITH_TIMEOUT(bar->Text(MessageBar::Kind::Outcome).isEmpty(), 4 * time);
}

void TestWindowWidgets::dropBringsFirstAddressTrimmed_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("expected");

    // In a link list a line that starts with "#" is a comment and must not be taken for the first
    // address. The "%20" has to survive, as decoding it would put a space into the address.
    QTest::newRow("the first link of a list, escapes kept")
        << "text/uri-list"
        << QByteArray("# comment\r\nhttps://a.example/x%20y/1.jpg\r\nhttps://b.example/\r\n")
        << "https://a.example/x%20y/1.jpg";
    QTest::newRow("text trimmed of spaces and line breaks")
        << "text/plain" << QByteArray(" \n https://a.example/1.jpg \r\n")
        << "https://a.example/1.jpg";
    QTest::newRow("two lines of text bring the first, never glued")
        << "text/plain" << QByteArray("http://a.example/1.jpg\nhttp://b.example/2.jpg")
        << "http://a.example/1.jpg";
    QTest::newRow("white space alone brings nothing") << "text/plain" << QByteArray(" \n ") << "";
    QTest::newRow("a picture brings nothing") << "image/png" << QByteArray("\x89PNG") << "";
}

void TestWindowWidgets::dropBringsFirstAddressTrimmed()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, data);
    QFETCH(QString, expected);
    QMimeData mime;
    // Raw bytes under a format name are what a drop from another program brings; setUrls() or
    // setText() would have Qt write the data itself.
    mime.setData(format, data);
    QCOMPARE(AddressDrop::DroppedAddress(mime), expected);
}

void TestWindowWidgets::previewMarksTheDigitsThatChange_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("step");
    // Begin and end count characters from 0, and the end is the position after the last digit.
    QTest::addColumn<int>("runBegin"); // -1: no chosen run, the classic rule
    QTest::addColumn<int>("runEnd");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("parts");

    // 009 becomes 010. The first 0 is the same in both and goes to the part before, so "10" is
    // marked and not the whole number.
    QTest::newRow("next carries") << "https://e.example/img009.jpg" << 1 << -1 << -1 << true
                                  << QStringList{"https://e.example/img0", "10", ".jpg"};
    // 010 becomes 009: again the first 0 stays outside the mark, and the other two digits change.
    QTest::newRow("back") << "https://e.example/img010.jpg" << -1 << -1 << -1 << true
                          << QStringList{"https://e.example/img0", "09", ".jpg"};
    // Without a number to step the answer is false and the three parts are empty, so a caller has
    // no half-filled preview to show.
    QTest::newRow("no number") << "https://e.example/page/7" << 1 << -1 << -1 << false
                               << QStringList{"", "", ""};
    // Beside the change 40 characters stay on either side: 36 a's and "/img" before it, ".jpg?"
    // and 35 q's after it. In front the first 24 characters are kept as well, so that the host
    // stays readable, with the ellipsis between the two pieces.
    QTest::newRow("a long address shortened on both sides")
        << "https://e.example/" + QString(100, u'a') + "/img1.jpg?" + QString(100, u'q') << 1 << -1
        << -1 << true
        << QStringList{"https://e.example/aaaaaa" + QString(kEllipsis) + QString(36, u'a') + "/img",
                       "2", ".jpg?" + QString(35, u'q') + kEllipsis};
    QTest::newRow("a chosen month instead of the file's number")
        << "https://e.example/2024/05/img009.jpg" << 1 << 23 << 25 << true
        << QStringList{"https://e.example/2024/0", "6", "/img009.jpg"};
    // The same address gives false in the row "no number"; a chosen run makes its 7 a number that
    // can be stepped.
    QTest::newRow("a chosen number where the classic rule finds none")
        << "https://e.example/page/7" << 1 << 23 << 24 << true
        << QStringList{"https://e.example/page/", "8", ""};
    // A step below zero still counts as a result here; the minus sign belongs to the marked part.
    QTest::newRow("a chosen number below zero")
        << "https://e.example/page/0" << -1 << 23 << 24 << true
        << QStringList{"https://e.example/page/", "-1", ""};
}

void TestWindowWidgets::previewMarksTheDigitsThatChange()
{
    QFETCH(QString, address);
    QFETCH(int, step);
    QFETCH(int, runBegin);
    QFETCH(int, runEnd);
    QFETCH(bool, result);
    QFETCH(QStringList, parts);
    NumberChoice choice;
    // With -1 the choice stays as constructed, which leaves the classic rule in force. Select()
    // takes a start and a length, so 23 to 25 is passed as 23 and 2; the positions agree with
    // QString's because both texts are UTF-16.
    if (runBegin >= 0) {
        choice.Select(address.toStdU16String(), std::size_t(runBegin),
                      std::size_t(runEnd - runBegin));
    }
    StepPreview::Parts split;
    QCOMPARE(StepPreview::Split(address, step, choice, split), result);
    // The extra parentheses keep the commas inside the braces from being read by the preprocessor
    // as further arguments of the macro.
    QCOMPARE((QStringList{split.before, split.changed, split.after}), parts);
}

void TestWindowWidgets::pasteBringsOneLineAsOneUndoStep_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("before"); // typed into the box
    QTest::addColumn<bool>("selectAll"); // otherwise the caret stands at the end
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("after");

    // A paste reaches the box by different routes, so the two main cases are run through all
    // three.
    for (const char *way : {"Ctrl+V", "Shift+Insert", "edit menu"}) {
        // The whole text is selected, so the first link replaces "old" and the second is dropped,
        // not joined on.
        QTest::addRow("%s: two links give the first", way)
            << way << "old" << true << "http://a/1.jpg\nhttp://b/2.jpg"
            << "http://a/1.jpg";
        QTest::addRow("%s: a line copied with its line end", way)
            << way << "http://x/" << false << "img 1.jpg\r\n"
            << "http://x/img 1.jpg";
    }
    // Lines with nothing but blanks are passed over, the first one with text is trimmed, and "zzz"
    // after it is left out.
    QTest::newRow("blank lines before, blanks around")
        << "Ctrl+V"
        << "old" << true << "\r\n \t\n  http://a/1.jpg  \r\nzzz"
        << "http://a/1.jpg";
    // Nothing is trimmed when the clipboard holds no line break: the blanks around "a b" may be
    // wanted in the middle of an address being typed.
    QTest::newRow("one line goes in as it is") << "Ctrl+V"
                                               << "http://x/" << false << " a b "
                                               << "http://x/ a b ";
}

// Whatever a paste brings is one line, and Ctrl+Z takes the paste back in one step to the text
// before it, however many lines were pasted.
void TestWindowWidgets::pasteBringsOneLineAsOneUndoStep()
{
    QFETCH(QString, way);
    QFETCH(QString, before);
    QFETCH(bool, selectAll);
    QFETCH(QString, clipboard);
    QFETCH(QString, after);
    QLineEdit box;
    new AddressPaste(box);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Typed and not set, because setText() clears the undo history of a QLineEdit and the last
    // check needs the history to lead back to this text.
    QTest::keyClicks(&box, before);
    if (selectAll) {
        // Replacing a selection both removes and inserts; the single undo at the end has to take
        // back the two together.
        box.selectAll();
    }
    QGuiApplication::clipboard()->setText(clipboard);

    if (way == QStringLiteral("Ctrl+V")) {
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    } else if (way == QStringLiteral("Shift+Insert")) {
        QTest::keyClick(&box, Qt::Key_Insert, Qt::ShiftModifier);
    } else {
        const QPoint centre = box.rect().center();
        // A request as from the keyboard's menu key, sent straight to the box, so the test needs
        // no pointer to open the menu.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, centre, box.mapToGlobal(centre));
        QApplication::sendEvent(&box, &request);
        // The menu is found as the active popup, which may take a moment to appear; the next line
        // relies on there being one.
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // Looked up by its object name, since the text of the entry changes with the language.
        QAction *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"));
        QVERIFY(paste);
        paste->trigger();
        // Closed before the next key press, so that no popup is open when the box gets Ctrl+Z.
        menu->close();
    }
    QCOMPARE(box.text(), after);
    // Pressed once: a paste recorded as several steps would stop at a text in between, and one
    // joined to the typing would also take away what was typed.
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box.text(), before);
}

void TestWindowWidgets::replacedTextIsOneUndoStep_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caret");

    // The number starts at position 5 of "a/img9.jpg"; "10" then fills 5 and 6, and the caret
    // belongs right behind it at 7.
    QTest::newRow("a step widens the number") << "a/img9.jpg"
                                              << "a/img10.jpg" << 7;
    QTest::newRow("only characters added at the end") << "https://a"
                                                      << "https://a/b" << 11;
    QTest::newRow("only characters taken away") << "https://a/b"
                                                << "https://a" << 9;
    // The two texts share neither beginning nor end, so the whole box is replaced.
    QTest::newRow("everything different") << "abc"
                                          << "xyz" << 3;
}

void TestWindowWidgets::replacedTextIsOneUndoStep()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, caret);
    // Typed, so that a replacement that joined the typing would be undone with all of it.
    QLineEdit box;
    QTest::keyClicks(&box, before);
    ReplaceBoxText(box, after, caret);
    QCOMPARE(box.text(), after);
    // The caret is checked before the undo, which may move it.
    QCOMPARE(box.cursorPosition(), caret);
    // Exactly one undo: a removal and an insertion recorded apart would leave a text that is
    // neither the old nor the new one.
    box.undo();
    QCOMPARE(box.text(), before);
}

// Line edits, menus and the clipboard need a full QApplication, which this macro sets up before it
// runs the slots.
QTEST_MAIN(TestWindowWidgets)
#include "tst_window_widgets.moc"
