// The main window against a recording fake component library: start-up and closing order,
// start-up errors, the commands, the popup menu, the focus and the version display.

#include "address_box.h"
#include "fake_components.h"
#include "frm_main.h"
#include "remote_commands.h"
#include "startup_messages.h"
#include "step_address_number.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <cstdio>
#include <functional>
#include <optional>
#include <unistd.h>
#include <utility>

using namespace varnatel;
using namespace varnatel::testing;

// Drives real main windows through start-up, use and end while a fake component library logs the
// calls it gets, then compares the log, the box, the buttons and the messages with what is
// expected. Started is the hub: it fills the FakeState, hands frmMain its services and runs
// Initialize(); LoadAndShow() then makes the window usable. The splash and the message boxes run
// event loops of their own inside those calls, so timers that are already running have to watch
// and close them. Data functions feed rows to the slot of the same name, and each row builds its
// own window, log and settings.
Q_DECLARE_METATYPE(varnatel::ChannelRequest)
Q_DECLARE_METATYPE(varnatel::ChannelAnswer)

namespace {

const QString kPath = FakeProfilePath();
const QString kHome = QStringLiteral("https://www.example.com/tovrane/img001.jpg");
/// The keys of "SYSTEM" that a close stores: TEXT-WIDTH, WEB-ADDRESS, STEP-SIZE, SKIP-MISSING.
constexpr qsizetype kStoredKeys = 4;

// Title and version together give the caption "Varnatel Ver:1.0", which the start-up and the
// accessibility tests compare. PrevInstance is left alone, so a test that needs it sets it on the
// copy.
ApplicationObject TestApplication()
{
    ApplicationObject app;
    app.Title = app.ProductName = QStringLiteral("Varnatel");
    app.Major = 1;
    app.Minor = 0;
    return app;
}

/// The main window under test, also while it is still starting and not yet visible.
frmMain *FindForm()
{
    // Timers that fire while a Started is still being constructed cannot use that variable yet, so
    // they look for its form among the application's windows. The first form found is returned, so
    // this suits tests with one form alive.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *form = qobject_cast<frmMain *>(window)) {
            return form;
        }
    }
    return nullptr;
}

/// The answer the window's commands from outside give, waited for as a later start waits.
std::optional<ChannelAnswer> AnswerOf(frmMain &form, const ChannelRequest &request)
{
    std::optional<ChannelAnswer> answer;
    form.Commands().CarryOut(request, [&answer](const ChannelAnswer &given) { answer = given; });
    if (!QTest::qWaitFor([&answer] { return answer.has_value(); },
                         2 * kBrowserStartMilliseconds + 5000)) {
        qWarning("no answer");
    }
    return answer;
}

/// The message of the bar that shows the text, or nothing: the settings and browser conditions
/// and the commands' outcomes each have their own.
QWidget *MessageShowing(QWidget &form, const QString &text)
{
    // A row counts only while it is visible and when its accessible name is the whole text. The
    // labels inside it would not do for the comparison, since they hold the text broken into
    // lines.
    for (const char *name : {"settingsMessage", "browserMessage", "outcomeMessage"}) {
        auto *row = form.findChild<QWidget *>(QString::fromLatin1(name));
        if (row && row->isVisible() && row->accessibleName() == text) {
            return row;
        }
    }
    return nullptr;
}

QWidget *VisibleTopLevel(const QString &objectName)
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        // The splash and the version window share the object name frmLogo, so a name alone does
        // not tell whether one of them is on screen now.
        if (window->objectName() == objectName && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

/// Closes the splash or version window as soon as it shows, so that tests do not wait for it;
/// `whileShown`, when given, runs first, while the window still shows.
class WindowCloser : public QObject
{
public:
    // Looks for the window every 10 ms. A timer fires in whichever event loop is running, also in
    // one that a window opens for itself, so the closer has to be made before the call that shows
    // the window.
    explicit WindowCloser(const QString &objectName, std::function<void()> whileShown = {})
        : m_name(objectName), m_whileShown(std::move(whileShown))
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (QWidget *window = VisibleTopLevel(m_name)) {
                ++closed;
                if (m_whileShown) {
                    m_whileShown();
                }
                window->close();
            }
        });
        m_timer.start();
    }
    // How often the window was found and closed. A 0 at the end of a test means that no look ever
    // met it, which is how a test shows that a window stayed away.
    int closed = 0;

private:
    QString m_name;
    std::function<void()> m_whileShown;
    QTimer m_timer;
};

/// An address with one stretch in "[" and "]" (a selection, or the chosen run), read into the
/// address and that stretch's start and length (-1 and 0 when it has none).
struct Marked
{
    QString address;
    int start = -1;
    int length = 0;
};

// The brackets are taken out one after the other, so both numbers count in the plain address. For
// "a[12]b" the "[" is at 1; in "a12]b" the "]" is at 3; the result is "a12b" with start 1 and
// length 2. A text with a "[" needs its "]" as well.
Marked ReadMarked(QString text)
{
    Marked read;
    read.start = int(text.indexOf(u'['));
    if (read.start >= 0) {
        text.remove(read.start, 1);
        const auto end = int(text.indexOf(u']'));
        text.remove(end, 1);
        read.length = end - read.start;
    }
    read.address = text;
    return read;
}

/// The box's text with the stretch it marks in "[" and "]".
QString MarkedText(const AddressBox &box)
{
    QString text = box.text();
    if (box.MarkLength() > 0) {
        // The closing bracket goes in first, because inserting at the start would shift the end by
        // one. With a mark at 19 of length 2, "]" goes to 21 and then "[" to 19. The result has
        // the form that ReadMarked() takes apart, so a table entry can be compared as one string.
        text.insert(box.MarkStart() + box.MarkLength(), u']');
        text.insert(box.MarkStart(), u'[');
    }
    return text;
}

/// Selects length characters from start the way a user does with the keyboard: the caret to
/// start, then Shift+Right.
void SelectWithKeys(QLineEdit &box, int start, int length)
{
    box.setFocus(Qt::MouseFocusReason);
    // When this fails it returns from the helper alone, with the failure recorded; the calling
    // test runs on.
    QTRY_VERIFY(box.hasFocus());
    QCoreApplication::processEvents(); // the selection that the focus-in asked for is done
    // Placing the caret also drops the selection that came with the focus, so the key presses
    // extend from an empty one. Start 19 and length 2 end with characters 19 and 20 selected.
    box.setCursorPosition(start);
    for (int i = 0; i < length; ++i) {
        QTest::keyClick(&box, Qt::Key_Right, Qt::ShiftModifier);
    }
}

/// The text of the command's outcome the message bar shows; empty when it shows none.
QString OutcomeShown(QWidget &form)
{
    const auto *row = form.findChild<QWidget *>(QStringLiteral("outcomeMessage"));
    return row && row->isVisible() ? row->accessibleName() : QString();
}

/// The popup menu's item of that name, the menu opened once (it is made at its first opening)
/// and closed again.
QAction *PopupItem(QWidget &form, const QString &name)
{
    auto *menu = form.findChild<QMenu *>(QStringLiteral("StdPopUp"));
    if (!menu) {
        QTest::mouseClick(form.windowHandle(), Qt::RightButton, {},
                          QPoint(form.width() - 5, form.height() - 5));
        if (!QTest::qWaitFor([&] { return (menu = form.findChild<QMenu *>(
                                               QStringLiteral("StdPopUp"))) != nullptr; })) {
            return nullptr;
        }
        menu->hide();
    }
    return menu->findChild<QAction *>(name);
}

/// Chooses the step size in the popup menu: one of its sizes, or another one typed into its
/// dialog.
bool ChooseStepSize(QWidget &form, int size)
{
    QAction *usual = PopupItem(form, QStringLiteral("popStepSize%1").arg(size));
    if (usual) {
        usual->trigger();
        return true;
    }
    QAction *other = PopupItem(form, QStringLiteral("popStepSizeOther"));
    if (!other) {
        return false;
    }
    other->trigger();
    QInputDialog *dialog = nullptr;
    if (!QTest::qWaitFor([&] {
            dialog = form.findChild<QInputDialog *>(QStringLiteral("stepSizeDialog"));
            return dialog && dialog->isVisible();
        })) {
        return false;
    }
    dialog->setIntValue(size);
    dialog->accept();
    return true;
}

/// The request of a command from outside: "n" --next, "b" --back, "n=3" --next=3.
ChannelRequest StepRequest(const QString &command, const QStringList &languages = {})
{
    return {command.startsWith(u'b') ? ChannelRequest::Kind::Back : ChannelRequest::Kind::Next,
            {},
            languages,
            command.contains(u'=') ? command.section(u'=', 1).toInt() : 0};
}

} // namespace

class FrmMainTest : public QObject
{
    Q_OBJECT

private:
    /// A started and loaded main window over the fake library.
    struct Started
    {
        // The order of the members matters: they are destroyed from the last to the first, so the
        // form goes while the library and the log it releases its components into still exist.
        FakeState state;
        FakeLibrary library{state};
        // The status EndProgram was last called with. It stays empty while start-up goes well, and
        // also when a loaded window closes, which is told by the signal Closed instead.
        std::optional<int> endStatus;
        std::unique_ptr<frmMain> form;
        // What Initialize() returned: false after a start-up error and when the end was requested
        // during the splash.
        bool initialized = false;

        // failAt names the logged call that is to fail, and an empty one lets start-up pass.
        // failNumber is the error number it fails with, unless stdException asks for a standard
        // exception. stored fills the settings by key, and placement is where the saved placement
        // puts the window.
        explicit Started(const QMap<QString, QString> &stored = {}, const QString &failAt = {},
                         int failNumber = ComponentError::kCannotCreateComponent,
                         bool stdException = false, std::optional<QPoint> placement = {},
                         const std::function<void(FakeState &)> &prepare = {})
        {
            state.placement = placement;
            state.settings = stored;
            // prepare sees the stored settings and the placement and may change them or other
            // switches of the fake. The three failure fields are set after it, so they always come
            // from the constructor's arguments.
            if (prepare) {
                prepare(state);
            }
            state.failAt = failAt;
            state.failNumber = failNumber;
            state.failWithStdException = stdException;
            // Both services capture this, so a Started has to stay where it was built.
            frmMain::Services services;
            services.LoadComponentLibrary = [this]() -> SystemComponentLibrary & {
                // Loading comes before there is a library object to log it, so the call is entered
                // here. That also lets failAt "LoadLibrary" fail at this point.
                state.Call(QStringLiteral("LoadLibrary"));
                return library;
            };
            // The status is only written down. Really ending the program would end the test run
            // with it.
            services.EndProgram = [this](int status) { endStatus = status; };
            form = std::make_unique<frmMain>(TestApplication(), services);
            // The splash shows inside Initialize(), so the closer must be running before that
            // call. It goes out of scope with the constructor; if it stayed, it would also close
            // the version window, which has the same object name.
            WindowCloser splashCloser(QStringLiteral("frmLogo"));
            initialized = form->Initialize();
        }

        // Kept apart from the constructor so that tests can look at a window that is initialised
        // but not loaded. The wait for exposure is needed because many tests send keys and clicks
        // to the native window.
        void LoadAndShow()
        {
            form->Load();
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        }

        QLineEdit *Box() const
        {
            return form->findChild<QLineEdit *>(QStringLiteral("txtAddress"));
        }
        // Index 0 is RENEW, 1 is BACK and 2 is NEXT. On screen they stand in another order, from
        // left to right BACK, RENEW and NEXT.
        QAbstractButton *Button(int index) const
        {
            return form->findChild<QAbstractButton *>(QStringLiteral("cmdButton%1").arg(index));
        }
        // Null until the menu has been asked for once, so callers check the pointer before they
        // use it.
        QMenu *Popup() const { return form->findChild<QMenu *>(QStringLiteral("StdPopUp")); }
        AddressBox *MarkingBox() const { return qobject_cast<AddressBox *>(Box()); }
        /// Selects the stretch in "[" and "]" of marked, the box's text, with the keyboard.
        void Select(const QString &marked)
        {
            const Marked selection = ReadMarked(marked);
            // Makes sure that the box holds the very text in which the positions were counted. In
            // another text the same start and length would select something else.
            QCOMPARE(Box()->text(), selection.address);
            SelectWithKeys(*Box(), selection.start, selection.length);
        }
    };

private Q_SLOTS:
    void startUpAndLoadCallTheComponentsInOrder();
    void closingStoresPlacementWidthAndAddressThenReleasesComponents();
    void startUpErrorsShowTheirMessageAndStoreNothing_data();
    void startUpErrorsShowTheirMessageAndStoreNothing();
    void previousInstanceEndsSilently();
    void commands_data();
    void commands();
    void stepCanBeUndoneInTheBox();
    void undoBringsBackTheAddressWithItsChoice_data();
    void undoBringsBackTheAddressWithItsChoice();
    void chosenRunIsStepped_data();
    void chosenRunIsStepped();
    void choiceLastsUntilAnEditOrAnotherSelection_data();
    void choiceLastsUntilAnEditOrAnotherSelection();
    void mouseSelectionsChoose();
    void keysMoveTheChoice_data();
    void keysMoveTheChoice();
    void stepKeepsTheNumberInSight_data();
    void stepKeepsTheNumberInSight();
    void commandsFromOutsideAnswerAsClicks_data();
    void commandsFromOutsideAnswerAsClicks();
    void takeAsksTheComponents_data();
    void takeAsksTheComponents();
    void commandsFromOutsideInEveryStage_data();
    void commandsFromOutsideInEveryStage();
    void eachCommandAnswersForItselfBesideALastingCondition();
    void answersInTheCallersLanguage_data();
    void answersInTheCallersLanguage();
    void takeWithoutABrowserAnswersInTheCallersLanguage_data();
    void takeWithoutABrowserAnswersInTheCallersLanguage();
    void everyFailureIsToldInTheMessageBar_data();
    void everyFailureIsToldInTheMessageBar();
    void messageGoesOnceItIsNoLongerTrue_data();
    void messageGoesOnceItIsNoLongerTrue();
    void toolTipsNeverCoverAMessage_data();
    void toolTipsNeverCoverAMessage();
    void messageBarMovesNoControl_data();
    void messageBarMovesNoControl();
    void failedSaveIsToldOnStandardErrorAndNeverHoldsTheEnd_data();
    void failedSaveIsToldOnStandardErrorAndNeverHoldsTheEnd();
    void popupOnlyOnRightReleaseOverFreeArea_data();
    void popupOnlyOnRightReleaseOverFreeArea();
    void focusSelectsTheAddress();
    void focusSelectsOnlyWhenItComesToTheBox_data();
    void focusSelectsOnlyWhenItComesToTheBox();
    void versionHidesMainWindowAndBringsItBackInPlace();
    void endDuringTheVersionClickShowsNoVersionWindow();
    void secondStartRequestBringsTheIdleWindowOnly();
    void endRequestBeforeLoadStoresNothing();
    void everyStateEndsOnRequest_data();
    void everyStateEndsOnRequest();
    void keysDoWhatTheButtonsDo_data();
    void keysDoWhatTheButtonsDo();
    void menuKeysOpenThePopupOverButtonsOnly_data();
    void menuKeysOpenThePopupOverButtonsOnly();
    void controlsCarryAccessibleNames();
    void controlGeometryFollowsStoredWidth_data();
    void controlGeometryFollowsStoredWidth();
    void stageFollowsWhatIsOnScreen();
    void stepByNWherever_data();
    void stepByNWherever();
    void stepSettingsKeepWhatWasRead_data();
    void stepSettingsKeepWhatWasRead();
    void skippingLandsOnTheFirstPageThere_data();
    void skippingLandsOnTheFirstPageThere();
    void searchEndsWithoutOpening_data();
    void searchEndsWithoutOpening();
    void searchSaysWhatItLooksForAfterAMoment();
};

void FrmMainTest::startUpAndLoadCallTheComponentsInOrder()
{
    Started started;
    QVERIFY(started.initialized);
    started.LoadAndShow();

    const QStringList expected{
        QStringLiteral("LoadLibrary"),
        QStringLiteral("CreateSysApplication"),
        QStringLiteral("SysApplication.Init 20041211000000000130 Varnatel <null> True \"\""),
        QStringLiteral("ProfilePath"),
        QStringLiteral("CreateSysWindow"),
        QStringLiteral("SysWindow.Init 20041211000000000130 Varnatel <null> True"),
        QStringLiteral("Profile"),
        QStringLiteral("GetValue %1 SYSTEM TEXT-WIDTH default=\"5500\"").arg(kPath),
        QStringLiteral("Profile.Release"),
        QStringLiteral("Profile"),
        QStringLiteral("GetValue %1 SYSTEM WEB-ADDRESS default=\"%2\"").arg(kPath, kHome),
        QStringLiteral("Profile.Release"),
        QStringLiteral("Profile"),
        QStringLiteral("GetValue %1 SYSTEM STEP-SIZE default=\"1\"").arg(kPath),
        QStringLiteral("Profile.Release"),
        QStringLiteral("Profile"),
        QStringLiteral("GetValue %1 SYSTEM SKIP-MISSING default=\"0\"").arg(kPath),
        QStringLiteral("Profile.Release"),
        QStringLiteral("RestorePlacement frmMain %1 4").arg(kPath),
        QStringLiteral("SetWindowOption handle True"),
    };
    QCOMPARE(started.state.log.mid(0, expected.size()), expected);
    QCOMPARE(started.form->windowTitle(), QStringLiteral("Varnatel Ver:1.0"));
    QCOMPARE(started.Box()->text(), kHome);
    QVERIFY(!started.endStatus.has_value());
}

void FrmMainTest::closingStoresPlacementWidthAndAddressThenReleasesComponents()
{
    Started started({{QStringLiteral("WEB-ADDRESS"), QStringLiteral("http://a/b/c009.png")}});
    started.LoadAndShow();
    // An edited address that was never opened is stored as it stands.
    started.Box()->setText(QStringLiteral(" edited, never opened ;#= "));
    started.state.log.clear();

    QVERIFY(started.form->close());
    started.form.reset();

    const QStringList expected{
        QStringLiteral("SavePlacement frmMain %1").arg(kPath),
        QStringLiteral("Profile"),
        QStringLiteral("PutValue %1 SYSTEM TEXT-WIDTH \"5500\"").arg(kPath),
        QStringLiteral("Profile.Release"),
        QStringLiteral("Profile"),
        QStringLiteral("PutValue %1 SYSTEM WEB-ADDRESS \" edited, never opened ;#= \"").arg(kPath),
        QStringLiteral("Profile.Release"),
        QStringLiteral("Profile"),
        QStringLiteral("PutValue %1 SYSTEM STEP-SIZE \"1\"").arg(kPath),
        QStringLiteral("Profile.Release"),
        QStringLiteral("Profile"),
        QStringLiteral("PutValue %1 SYSTEM SKIP-MISSING \"0\"").arg(kPath),
        QStringLiteral("Profile.Release"),
        QStringLiteral("SysWindow.Release"),
        QStringLiteral("SysApplication.Release"),
    };
    QCOMPARE(started.state.log, expected);
}

void FrmMainTest::startUpErrorsShowTheirMessageAndStoreNothing_data()
{
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("stdException");
    QTest::addColumn<QString>("message");

    // The texts spelled out code point by code point: half-width katakana, U+FF01, U+0020,
    // U+3000 and the CR LF layout.
    const QString classAutomation = QString::fromUtf16(
        u"ErrNo.430 : Class Automation Error!\r\n\r\n"
        u"\u30FB\uFF7C\uFF7D\uFF83\uFF91\uFF8C\uFF67\uFF72\uFF99\uFF64\uFF71\uFF8C\uFF9F\uFF98"
        u"\uFF79\uFF70\uFF7C\uFF6E\uFF9D\u306E\uFF8A\uFF9E\uFF70\uFF7C\uFF9E\uFF6E\uFF9D\u7B49"
        u"\u3092\u78BA\u8A8D\u3057\u3066\u4E0B\u3055\u3044\uFF01\u0020\u3000\r\n"
        u"\u30FB\uFF7C\uFF7D\uFF83\uFF91\u74B0\u5883\u304C\u4E0D\u9069\u5207\u3067\u3059("
        u"\u7BA1\u7406\u8005\u306B\u78BA\u8A8D\u4E0B\u3055\u3044)\uFF01\u0020\u3000");
    const QString unexpected = QString::fromUtf16(
        u"\u4E88\u671F\u3057\u306A\u3044\u30A8\u30E9\u30FC\u304C\u767A\u751F\u3057\u307E\u3057"
        u"\u305F\uFF01\u3000");

    // The same failing call gives either message, so it is the error's number that decides.
    // kClassAutomationError leads to the long text; the other failures in this table end in the
    // short one.
    QTest::newRow("library without the expected interface")
        << "LoadLibrary" << int(ComponentError::kClassAutomationError) << false << classAutomation;
    QTest::newRow("library missing")
        << "LoadLibrary" << int(ComponentError::kCannotCreateComponent) << false << unexpected;
    QTest::newRow("application component of another version")
        << "CreateSysApplication" << int(ComponentError::kClassAutomationError) << false
        << classAutomation;
    // A standard exception carries no component error number, so the 0 here and in the next row
    // only fills the column.
    QTest::newRow("application Init fails") << "SysApplication.Init" << 0 << true << unexpected;
    QTest::newRow("ProfilePath fails") << "ProfilePath" << 0 << true << unexpected;
    QTest::newRow("window component cannot be created")
        << "CreateSysWindow" << int(ComponentError::kCannotCreateComponent) << false << unexpected;
    // A number other than the two named constants also ends in the short text.
    QTest::newRow("window Init fails") << "SysWindow.Init" << 7 << false << unexpected;
}

void FrmMainTest::startUpErrorsShowTheirMessageAndStoreNothing()
{
    QFETCH(QString, failAt);
    QFETCH(int, number);
    QFETCH(bool, stdException);
    QFETCH(QString, message);

    QString shownText;
    QString shownTitle;
    bool plainBox = false;
    // The message box runs its event loop inside the constructor of Started below, so no line
    // after it runs while the box is open. The timer fires in that loop, copies what the box shows
    // and then accepts it, which lets the constructor go on.
    QTimer reader;
    reader.setInterval(10);
    connect(&reader, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // No box is up yet, as during the splash, so the next tick looks again.
        if (!box) {
            return;
        }
        shownText = box->text();
        shownTitle = box->windowTitle();
        // Plain means no icon and OK as the sole button. It is read before accept(), since the box
        // may be gone once its loop has ended.
        plainBox = box->icon() == QMessageBox::NoIcon &&
                   box->standardButtons() == QMessageBox::StandardButtons(QMessageBox::Ok);
        box->accept();
    });
    reader.start();

    Started started({}, failAt, number, stdException);

    QVERIFY(!started.initialized);
    QCOMPARE(shownText, message);
    QCOMPARE(shownTitle, QStringLiteral("Varnatel"));
    QVERIFY(plainBox);
    QVERIFY(started.endStatus.has_value());
    // The test asks for a failure status, whichever number it is.
    QVERIFY(*started.endStatus != 0);
    QVERIFY(!started.form->isVisible());
    QVERIFY(started.state.Calls(QStringLiteral("PutValue")).isEmpty());
    QVERIFY(started.state.Calls(QStringLiteral("SavePlacement")).isEmpty());
    // Whatever had been created is released, the window component first.
    const qsizetype window = started.state.log.indexOf(QStringLiteral("SysWindow.Release"));
    const qsizetype application =
        started.state.log.indexOf(QStringLiteral("SysApplication.Release"));
    // -1 means that no window component was released, as when CreateSysWindow or a call before it
    // fails. There is no order to check then.
    if (window >= 0) {
        QVERIFY(window < application);
    }
}

void FrmMainTest::previousInstanceEndsSilently()
{
    // Built by hand, because Started passes on TestApplication() as it is, while here PrevInstance
    // has to be set before the form is made.
    FakeState state;
    FakeLibrary library(state);
    std::optional<int> endStatus;
    ApplicationObject app = TestApplication();
    app.PrevInstance = true;
    frmMain::Services services{[&]() -> SystemComponentLibrary & { return library; },
                               [&](int status) { endStatus = status; }};
    frmMain form(app, services);

    QVERIFY(!form.Initialize());
    // Status 0, since a second start is no failure.
    QCOMPARE(endStatus, std::optional<int>(0));
    // No component was created or called. The loading lambda of this test writes no line of its
    // own, so the log speaks for the components alone.
    QVERIFY(state.log.isEmpty());
}

void FrmMainTest::commands_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("boxAfter");
    QTest::addColumn<QStringList>("opened");

    const QString numbered = QStringLiteral("http://example.com/dir/img009.jpg");
    // 009 becomes 010: the carry goes through the zeros and the run keeps its three digits.
    QTest::newRow("NEXT steps up and opens")
        << numbered << 2 << "http://example.com/dir/img010.jpg"
        << QStringList{"OpenAddress \"http://example.com/dir/img010.jpg\""};
    QTest::newRow("BACK steps down and opens")
        << numbered << 1 << "http://example.com/dir/img008.jpg"
        << QStringList{"OpenAddress \"http://example.com/dir/img008.jpg\""};
    // The digits have to stand right before the extension. Without them the box stays as it is and
    // the browser is not called.
    QTest::newRow("BACK without a number opens nothing")
        << "http://example.com/dir/img.jpg" << 1 << "http://example.com/dir/img.jpg"
        << QStringList{};
    QTest::newRow("NEXT without an extension opens nothing")
        << "http://example.com/dir/img009" << 2 << "http://example.com/dir/img009" << QStringList{};
    QTest::newRow("RENEW opens the box as it stands")
        << numbered << 0 << numbered << QStringList{"OpenAddress \"" + numbered + "\""};
    // RENEW hands over whatever the box holds, even nothing. That it also tells the user about the
    // empty box is checked in the tests of the message bar.
    QTest::newRow("RENEW of an empty box hands over the empty text")
        << "" << 0 << "" << QStringList{"OpenAddress \"\""};
}

void FrmMainTest::commands()
{
    QFETCH(QString, address);
    QFETCH(int, button);
    QFETCH(QString, boxAfter);
    QFETCH(QStringList, opened);

    Started started({{QStringLiteral("WEB-ADDRESS"), address}});
    started.LoadAndShow();
    QTest::mouseClick(started.Button(button), Qt::LeftButton);

    QCOMPARE(started.Box()->text(), boxAfter);
    // Comparing the complete list of opened addresses also catches a click that opens twice.
    QCOMPARE(started.state.Calls(QStringLiteral("OpenAddress")), opened);
}

void FrmMainTest::stepCanBeUndoneInTheBox()
{
    Started started({{QStringLiteral("WEB-ADDRESS"), QStringLiteral("http://e.com/p/a7.png")}});
    started.LoadAndShow();
    QTest::mouseClick(started.Button(2), Qt::LeftButton);
    QCOMPARE(started.Box()->text(), QStringLiteral("http://e.com/p/a8.png"));

    started.Box()->setFocus();
    // QLineEdit::setText() clears the undo history, so Ctrl+Z can bring a7 back only if the step
    // went into the box as an edit.
    QTest::keyClick(started.Box(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(started.Box()->text(), QStringLiteral("http://e.com/p/a7.png"));
}

void FrmMainTest::undoBringsBackTheAddressWithItsChoice_data()
{
    // selected: the stored address with the user's selection in "[" and "]" (none: nothing is
    // chosen); button: the step clicked; how: Ctrl+Z (Ctrl+Shift+Z) in the box, the box's edit
    // menu, or Ctrl+Z where the click left the focus; redo: undone, then done again; boxAfter:
    // the box at the end, the chosen run in "[" and "]".
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("redo");
    QTest::addColumn<QString>("boxAfter");

    const QString month = QStringLiteral("https://e.com/2024/[05]/img007.jpg");
    const QString plain = QStringLiteral("https://e.com/2024/05/img007.jpg");
    for (const char *how : {"keys in the box", "edit menu", "keys on the button"}) {
        QTest::addRow("%s, a chosen number", how) << month << 2 << how << false << month;
        QTest::addRow("%s, nothing chosen", how) << plain << 1 << how << false << plain;
    }
    for (const char *how : {"keys in the box", "edit menu"}) {
        QTest::addRow("%s, undone and done again", how)
            << month << 2 << how << true << QStringLiteral("https://e.com/2024/[06]/img007.jpg");
    }
}

// Every way of undoing a step gives the same: the address before it, with the number that was
// chosen in it (or none), wherever the focus is in the window; a redo gives the step back with
// its chosen number.
void FrmMainTest::undoBringsBackTheAddressWithItsChoice()
{
    QFETCH(QString, selected);
    QFETCH(int, button);
    QFETCH(QString, how);
    QFETCH(bool, redo);
    QFETCH(QString, boxAfter);

    Started started({{QStringLiteral("WEB-ADDRESS"), ReadMarked(selected).address}});
    started.LoadAndShow();
    if (selected.contains(u'[')) {
        started.Select(selected);
    }
    QAbstractButton *step = started.Button(button);
    QTest::mouseClick(step, Qt::LeftButton);
    QVERIFY(started.Box()->text() != ReadMarked(selected).address);
    // The edit menu's item by Qt's own words for it ("&Undo", then a tab and the key).
    const auto fromEditMenu = [&](const char *item) -> QAction * {
        const QPoint centre = started.Box()->rect().center();
        QContextMenuEvent menuRequest(QContextMenuEvent::Keyboard, centre,
                                      started.Box()->mapToGlobal(centre));
        QApplication::sendEvent(started.Box(), &menuRequest);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        const QString text = QCoreApplication::translate("QLineEdit", item);
        for (QAction *action : menu ? menu->actions() : QList<QAction *>()) {
            if (action->text().section(u'\t', 0, 0) == text) {
                return action;
            }
        }
        return nullptr;
    };
    const auto undoOrRedo = [&](bool again) {
        if (how == u"keys in the box") {
            started.Box()->setFocus();
            QTest::keyClick(started.Box(), Qt::Key_Z,
                            again ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        } else if (how == u"edit menu") {
            QAction *item = fromEditMenu(again ? "&Redo" : "&Undo");
            if (item && item->isEnabled()) {
                item->trigger();
            }
            if (QWidget *menu = QApplication::activePopupWidget()) {
                menu->close();
            }
        } else {
            step->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(started.form->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        }
    };
    undoOrRedo(false);
    if (redo) {
        QCOMPARE(MarkedText(*started.MarkingBox()), selected);
        undoOrRedo(true);
    }
    QCOMPARE(MarkedText(*started.MarkingBox()), boxAfter);
    // The choice is the one the steps go by, and nothing more was opened.
    QCOMPARE(started.state.Calls(QStringLiteral("OpenAddress")).size(), 1);
    const Marked after = ReadMarked(boxAfter);
    std::u16string stepped = after.address.toStdU16String();
    QVERIFY(after.start < 0 ? StepAddressNumber(stepped, +1)
                            : StepDigitRun(stepped, std::size_t(after.start), +1).has_value());
    QCOMPARE(started.Button(2)->accessibleDescription(), QString::fromStdU16String(stepped));
}

void FrmMainTest::chosenRunIsStepped_data()
{
    // selected: the stored address with the user's selection in "[" and "]"; commands: B and N
    // click BACK and NEXT, b and n are --back and --next from outside; boxes: the box after each
    // command, the chosen run in "[" and "]" (none: nothing is chosen).
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QStringList>("boxes");

    QTest::newRow("a page number at the end of the path")
        << "https://example.com/gallery/page/[7]"
        << "NNB"
        << QStringList{"https://example.com/gallery/page/[8]",
                       "https://example.com/gallery/page/[9]",
                       "https://example.com/gallery/page/[8]"};
    // Only the 1 of 41 is selected, yet the step gives 42 and not 4 followed by 2 as a number of
    // its own. The mark then covers both digits.
    QTest::newRow("a digit inside a number in the query chooses the whole number")
        << "https://example.com/view.php?id=4[1]&size=800"
        << "NN"
        << QStringList{"https://example.com/view.php?id=[42]&size=800",
                       "https://example.com/view.php?id=[43]&size=800"};
    // NN leads from 05 to 06 and 07, and the seven B go down to 00. Both digits are kept all the
    // way, and the 007 of the file name is never touched.
    QTest::newRow("the month instead of the file's number, and back again")
        << "https://example.com/2024/[05]/img007.jpg"
        << "NNBBBBBBB" << QStringList{"https://example.com/2024/[06]/img007.jpg",
                                      "https://example.com/2024/[07]/img007.jpg",
                                      "https://example.com/2024/[06]/img007.jpg",
                                      "https://example.com/2024/[05]/img007.jpg",
                                      "https://example.com/2024/[04]/img007.jpg",
                                      "https://example.com/2024/[03]/img007.jpg",
                                      "https://example.com/2024/[02]/img007.jpg",
                                      "https://example.com/2024/[01]/img007.jpg",
                                      "https://example.com/2024/[00]/img007.jpg"};
    // The selection "ch12/p" holds one run of digits, 12, so the letters around it do not matter.
    // The 03 right behind the selection is not part of it.
    QTest::newRow("a selection with letters around one number")
        << "https://example.com/[ch12/p]03.png"
        << "N" << QStringList{"https://example.com/ch[13]/p03.png"};
    // 0 down gives "-1" with the minus sign outside the mark. From then on the marked digits are
    // stepped by themselves: down from 1 to 0, up again to 1 and 2, with the sign left standing.
    QTest::newRow("below zero the sign stands in front of the chosen digits, as in the head")
        << "https://e.com/p/[0]/a.png"
        << "BBNN"
        << QStringList{"https://e.com/p/-[1]/a.png", "https://e.com/p/-[0]/a.png",
                       "https://e.com/p/-[1]/a.png", "https://e.com/p/-[2]/a.png"};
    // 99 up gives 100, and all three digits are marked. BACK then keeps the new width, so it gives
    // 099 and not the 99 it started from.
    QTest::newRow("a number that grows wider stays chosen whole")
        << "https://e.com/s/[9]9/x.png"
        << "NB" << QStringList{"https://e.com/s/[100]/x.png", "https://e.com/s/[099]/x.png"};
    QTest::newRow("commands from outside step the chosen run")
        << "https://example.com/ch[1]2/p03.png"
        << "nnb"
        << QStringList{"https://example.com/ch[13]/p03.png", "https://example.com/ch[14]/p03.png",
                       "https://example.com/ch[13]/p03.png"};
    // %20 is an escaped blank, so its 20 is not a number to step. The selection starts at the "%",
    // and still 99 is the one run it chooses; the next number is 100.
    QTest::newRow("the number behind an escape, chosen from the escape on")
        << "https://e.com/a[%2099].jpg"
        << "N" << QStringList{"https://e.com/a%20[100].jpg"};
    // 05 and 007 both lie in the selection. Nothing is chosen then, and NEXT falls back to the
    // number in front of the extension, from 007 to 008.
    QTest::newRow("a selection of two numbers chooses none")
        << "https://example.com/2024/[05/img007].jpg"
        << "N" << QStringList{"https://example.com/2024/05/img008.jpg"};
    // The selected 20 belongs to the escape, so nothing is chosen and the 99 before the extension
    // goes up to 100.
    QTest::newRow("a selection inside an escape chooses none")
        << "https://e.com/a%[20]99.jpg"
        << "N" << QStringList{"https://e.com/a%20100.jpg"};
    QTest::newRow("a selection without digits chooses none")
        << "https://e.com/[img]007.jpg"
        << "B" << QStringList{"https://e.com/img006.jpg"};
}

// A selection the user makes chooses the run it holds; BACK and NEXT, clicked or from outside,
// step that run, which stays chosen and marked; the buttons' previews show where they go.
void FrmMainTest::chosenRunIsStepped()
{
    QFETCH(QString, selected);
    QFETCH(QString, commands);
    QFETCH(QStringList, boxes);

    Started started({{QStringLiteral("WEB-ADDRESS"), ReadMarked(selected).address}});
    started.LoadAndShow();
    started.Select(selected);
    QStringList opened;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const QChar command = commands.at(i);
        const QString expected = ReadMarked(boxes.at(i)).address;
        // Checked before the command is given: the button's accessible description must already
        // hold the address the command will lead to. Upper and lower case share a button, since a
        // command from outside takes the same step as a click.
        QCOMPARE(started.Button(command.toLower() == u'b' ? 1 : 2)->accessibleDescription(),
                 expected);
        if (command.isUpper()) {
            QTest::mouseClick(started.Button(command == u'B' ? 1 : 2), Qt::LeftButton);
        } else {
            const ChannelRequest request{
                command == u'b' ? ChannelRequest::Kind::Back : ChannelRequest::Kind::Next, {}};
            QCOMPARE(AnswerOf(*started.form, request),
                     (ChannelAnswer{ChannelAnswer::Result::Done, expected}));
        }
        QCOMPARE(MarkedText(*started.MarkingBox()), boxes.at(i));
        opened.append("OpenAddress \"" + expected + "\"");
    }
    // The loop looked at the box after each command. This checks that each command also opened its
    // address once, in the same order.
    QCOMPARE(started.state.Calls(QStringLiteral("OpenAddress")), opened);
    // The new number is in sight, the caret right behind it.
    const Marked last = ReadMarked(boxes.last());
    // With a chosen run the caret belongs at start plus length. Without one the classic number was
    // stepped, which ends at the last dot: in "img008.jpg" the caret stands between the 8 and the
    // dot.
    QCOMPARE(started.Box()->cursorPosition(),
             last.start < 0 ? last.address.lastIndexOf(u'.') : last.start + last.length);
}

void FrmMainTest::choiceLastsUntilAnEditOrAnotherSelection_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("boxAfterNext");

    const QString month = QStringLiteral("https://e.com/2024/[06]/img007.jpg");
    const QString classic = QStringLiteral("https://e.com/2024/05/img008.jpg");
    QTest::newRow("the caret moves") << "caret" << month;
    QTest::newRow("the focus goes to a button and comes back with Tab") << "focus" << month;
    QTest::newRow("the window goes inactive and comes back") << "window" << month;
    QTest::newRow("a selection of the same run") << "same" << month;
    QTest::newRow("a character typed")
        << "type" << QStringLiteral("https://e.com/2024/05/img008.jpgx");
    QTest::newRow("Ctrl+Z of an edit brings it back with the address") << "undo" << month;
    QTest::newRow("another address from outside")
        << "address" << QStringLiteral("https://e.com/2024/05/img010.jpg");
    QTest::newRow("a selection of another run")
        << "other" << QStringLiteral("https://e.com/[2025]/05/img007.jpg");
    QTest::newRow("a selection of no run") << "letters" << classic;
}

// The chosen run lasts through caret moves, the focus leaving and coming back (which selects the
// whole address) and a selection of the same run; an edit, another address or a selection that
// chooses another run or none ends it; Ctrl+Z of the edit brings it back with the address.
void FrmMainTest::choiceLastsUntilAnEditOrAnotherSelection()
{
    QFETCH(QString, what);
    QFETCH(QString, boxAfterNext);

    const QString address = QStringLiteral("https://e.com/2024/05/img007.jpg");
    Started started({{QStringLiteral("WEB-ADDRESS"), address}});
    started.LoadAndShow();
    QLineEdit *box = started.Box();
    started.Select(QStringLiteral("https://e.com/2024/[05]/img007.jpg"));
    QCOMPARE(MarkedText(*started.MarkingBox()),
             QStringLiteral("https://e.com/2024/[05]/img007.jpg"));

    if (what == u"caret") {
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClick(box, Qt::Key_Left);
        // A plain click near the left edge moves the caret there without selecting anything.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    } else if (what == u"focus") {
        started.Button(1)->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(started.Button(1)->hasFocus());
        box->setFocus(Qt::BacktabFocusReason);
        QTRY_VERIFY(box->hasFocus());
        // The selection follows the focus through the event loop. Waiting for it makes sure that
        // the choice is checked after the whole address was selected, not before.
        QTRY_COMPARE(box->selectedText(), address);
    } else if (what == u"window") {
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        started.form->activateWindow();
        QTRY_VERIFY(started.form->isActiveWindow());
    } else if (what == u"same") {
        SelectWithKeys(*box, 19, 1);
    } else if (what == u"type") {
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClicks(box, QStringLiteral("x"));
    } else if (what == u"undo") {
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClicks(box, QStringLiteral("x"));
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box->text(), address);
    } else if (what == u"address") {
        started.form->TypeAddress(QStringLiteral("https://e.com/2024/05/img009.jpg"));
    } else if (what == u"other") {
        // Characters 14 and 15 are the "20" of 2024, a part of another run.
        SelectWithKeys(*box, 14, 2);
    } else if (what == u"letters") {
        // Characters 22 to 24 are "img", which holds no digits, so this selection ends the choice
        // without making a new one.
        SelectWithKeys(*box, 22, 3);
    }
    // Marked whether or not the box has the focus, until the choice ends.
    const bool chosen = boxAfterNext.contains(u'[');
    QCOMPARE(started.MarkingBox()->MarkLength() > 0, chosen);

    QTest::mouseClick(started.Button(2), Qt::LeftButton);
    QCOMPARE(MarkedText(*started.MarkingBox()), boxAfterNext);
}

// A double-click on a number and a drag across one choose it, as a selection with the keys does.
void FrmMainTest::mouseSelectionsChoose()
{
    const QString address = QStringLiteral("https://e.com/2024/05/img007.jpg");
    Started started({{QStringLiteral("WEB-ADDRESS"), address}});
    started.LoadAndShow();
    QLineEdit *box = started.Box();
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QCoreApplication::processEvents();
    // Where the caret stands in front of the character at position.
    const auto pointAt = [box](int position) {
        box->setCursorPosition(position);
        return box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    };
    // Position 20 is the gap between the 0 and the 5 of "05". Two pixels further right the point
    // lies on the 5.
    const QPoint five = pointAt(20) + QPoint(2, 0);
    QTest::mouseDClick(box, Qt::LeftButton, {}, five);
    QCOMPARE(MarkedText(*started.MarkingBox()),
             QStringLiteral("https://e.com/2024/[05]/img007.jpg"));

    // From 15 to 18 the drag covers "024", without the first digit of the year. The box keeps that
    // selection, while the mark takes in all of 2024.
    const QPoint from = pointAt(15);
    const QPoint to = pointAt(18);
    QTest::mousePress(box, Qt::LeftButton, {}, from);
    QTest::mouseMove(box, to);
    QTest::mouseRelease(box, Qt::LeftButton, {}, to);
    QCOMPARE(box->selectedText(), QStringLiteral("024"));
    QCOMPARE(MarkedText(*started.MarkingBox()),
             QStringLiteral("https://e.com/[2024]/05/img007.jpg"));
}

void FrmMainTest::keysMoveTheChoice_data()
{
    // keys: U for Alt+Up, D for Alt+Down, pressed in turn; marked: the chosen run after each.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("marked");

    // The first U has no choice to start from and takes 007, the next two go to 05 and 2024. The
    // fourth stays at 2024, as no run stands in front of it. The two D then go back to 05 and 007.
    QTest::newRow("the first press takes the classic run, then the runs in front of it")
        << "https://e.com/2024/05/img007.jpg"
        << "UUUUDD"
        << QStringList{"https://e.com/2024/05/img[007].jpg", "https://e.com/2024/[05]/img007.jpg",
                       "https://e.com/[2024]/05/img007.jpg", "https://e.com/[2024]/05/img007.jpg",
                       "https://e.com/2024/[05]/img007.jpg", "https://e.com/2024/05/img[007].jpg"};
    // No number stands before an extension here, so the first press takes the 3 at the end,
    // although the key was D. U then goes on to 800 and to 41.
    QTest::newRow("without a classic run the first press takes the last run")
        << "https://e.com/view.php?id=41&size=800#p3"
        << "DUU"
        << QStringList{"https://e.com/view.php?id=41&size=800#p[3]",
                       "https://e.com/view.php?id=41&size=[800]#p3",
                       "https://e.com/view.php?id=[41]&size=800#p3"};
    // After b7 comes 99 and not the 20 of "%20", and D from there leads back to b7.
    QTest::newRow("the digits of an escape are passed over")
        << "https://e.com/a%2099/b7"
        << "DUD"
        << QStringList{"https://e.com/a%2099/b[7]", "https://e.com/a%20[99]/b7",
                       "https://e.com/a%2099/b[7]"};
    QTest::newRow("an address without a number") << "https://e.com/a/"
                                                 << "D" << QStringList{"https://e.com/a/"};
}

// Alt+Up and Alt+Down move the choice to the run in front or behind, and bring it in sight;
// an address without a run says so.
void FrmMainTest::keysMoveTheChoice()
{
    QFETCH(QString, address);
    QFETCH(QString, keys);
    QFETCH(QStringList, marked);

    Started started({{QStringLiteral("WEB-ADDRESS"), address}});
    started.LoadAndShow();
    // The focus is put on a button to show that the keys work without the box having it.
    started.Button(0)->setFocus();
    QTRY_VERIFY(started.Button(0)->hasFocus());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // The key goes to the native window, so that Qt treats it as it does a real key press and
        // can find a shortcut for it.
        QTest::keyClick(started.form->windowHandle(),
                        keys.at(i) == u'U' ? Qt::Key_Up : Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(MarkedText(*started.MarkingBox()), marked.at(i));
    }
    const Marked last = ReadMarked(marked.last());
    const QString noNumber = QStringLiteral("This address has no number to choose.");
    // Only the address without a number ends here. There is no caret position or preview to check,
    // just the message.
    if (last.start < 0) {
        QTRY_VERIFY(MessageShowing(*started.form, noNumber));
        return;
    }
    QVERIFY(!MessageShowing(*started.form, noNumber));
    QCOMPARE(started.Box()->cursorPosition(), last.start + last.length);
    // The buttons' previews follow the choice.
    std::u16string stepped = address.toStdU16String();
    // Works out the expected preview from the plain address and the start of the run chosen last,
    // which saves a column in the table. The string is changed in place: in the first row 007
    // becomes 008.
    QVERIFY(StepDigitRun(stepped, std::size_t(last.start), +1));
    QCOMPARE(started.Button(2)->accessibleDescription(), QString::fromStdU16String(stepped));
}

void FrmMainTest::stepKeepsTheNumberInSight_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("stepped");

    QTest::newRow("short") << "http://e.com/p/a7.png"
                           << "8"
                           << "http://e.com/p/a8.png";
    // The 300 extra characters, behind the number here and in front of it in the next row, make
    // the text far wider than the box, so the number can only be seen if the box scrolls to it.
    QTest::newRow("a long query behind the file name")
        << "http://e.com/p/img099.jpg?" + QString(300, u'q') << "100"
        << "http://e.com/p/img100.jpg?" + QString(300, u'q');
    QTest::newRow("a long path in front of the file name")
        << "http://e.com/" + QString(300, u'p') + "/img099.jpg"
        << "100"
        << "http://e.com/" + QString(300, u'p') + "/img100.jpg";
}

// After a step the caret stands right behind the new number, and the number is in sight,
// whatever the box showed before (here: the end of the address, as after a click into it).
void FrmMainTest::stepKeepsTheNumberInSight()
{
    QFETCH(QString, address);
    QFETCH(QString, number);
    QFETCH(QString, stepped);
    Started started({{QStringLiteral("WEB-ADDRESS"), address}});
    started.LoadAndShow();
    QLineEdit *box = started.Box();
    box->end(false);
    // The line edit brings its scrolling up to date when it paints. Painting at once makes sure
    // that the end of the address is really what shows before the click; the second repaint below
    // does the same for the new caret position.
    box->repaint();
    QTest::mouseClick(started.Button(2), Qt::LeftButton);
    QCOMPARE(box->text(), stepped);
    // In each row the last dot is the one of the extension, right behind the new number, also
    // where a query follows.
    QCOMPARE(box->cursorPosition(), stepped.lastIndexOf(u'.'));
    box->repaint();
    const QRect caret = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY2(box->rect().contains(caret.center()),
             qPrintable(
                 QStringLiteral("caret at %1 in a box %2 wide").arg(caret.x()).arg(box->width())));
    // The caret stands at the number's right edge, so the number begins its own width further
    // left. A result of 0 or more means that its first digit is not cut off at the left side of
    // the box.
    QVERIFY(caret.left() - box->fontMetrics().horizontalAdvance(number) >= 0);
}

void FrmMainTest::commandsFromOutsideAnswerAsClicks_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("browserMissing");
    QTest::addColumn<ChannelRequest>("request");
    QTest::addColumn<ChannelAnswer>("answer");
    QTest::addColumn<QString>("boxAfter");
    QTest::addColumn<QStringList>("opened");

    using Kind = ChannelRequest::Kind;
    const QString numbered = QStringLiteral("http://e.com/p/a07.png");
    const QString stepped = QStringLiteral("http://e.com/p/a08.png");
    const QString noNumber =
        QStringLiteral("BACK and NEXT step the number just before the file name's extension "
                       "(img007.jpg); this address has none. Select the number to step, or "
                       "choose one with Alt+Up.");
    using Result = ChannelAnswer::Result;
    QTest::newRow("NEXT") << numbered << false << ChannelRequest{Kind::Next, {}}
                          << ChannelAnswer{Result::Done, stepped} << stepped
                          << QStringList{"OpenAddress \"" + stepped + "\""};
    QTest::newRow("BACK without a number")
        << QStringLiteral("https://e.com/page/7") << false << ChannelRequest{Kind::Back, {}}
        << ChannelAnswer{Result::Failed, noNumber} << QStringLiteral("https://e.com/page/7")
        << QStringList{};
    QTest::newRow("RENEW of an empty box")
        << QString() << false << ChannelRequest{Kind::Renew, {}}
        << ChannelAnswer{Result::Failed, QStringLiteral("The address box is empty.")} << QString()
        << QStringList{"OpenAddress \"\""};
    QTest::newRow("RENEW without a browser")
        << numbered << true << ChannelRequest{Kind::Renew, {}}
        << ChannelAnswer{Result::Failed,
                         QStringLiteral(
                             "The browser could not be started: xdg-open was not found.")}
        << numbered << QStringList{"OpenAddress \"" + numbered + "\""};
    QTest::newRow("an address") << numbered << false << ChannelRequest{Kind::Address, stepped}
                                << ChannelAnswer{Result::Done, stepped} << stepped << QStringList{};
}

// A command from outside does what the click does (box, browser, hint) and answers with the
// opened address or the hint's text; Ctrl+Z in the box takes back what it wrote.
void FrmMainTest::commandsFromOutsideAnswerAsClicks()
{
    QFETCH(QString, address);
    QFETCH(bool, browserMissing);
    QFETCH(ChannelRequest, request);
    QFETCH(ChannelAnswer, answer);
    QFETCH(QString, boxAfter);
    QFETCH(QStringList, opened);

    Started started({{QStringLiteral("WEB-ADDRESS"), address}}, {},
                    ComponentError::kCannotCreateComponent, false, {}, [&](FakeState &state) {
                        if (browserMissing) {
                            // The refused address is the stored one. RENEW opens the box as it
                            // stands and so meets the refusal.
                            state.refuseAddress = address;
                            state.refusal = QStringLiteral(
                                "The browser could not be started: xdg-open was not found.");
                            state.refusalNumber = ComponentError::kCannotCreateComponent;
                        }
                    });
    started.LoadAndShow();
    QCOMPARE(AnswerOf(*started.form, request), answer);
    QCOMPARE(started.Box()->text(), boxAfter);
    QCOMPARE(started.state.Calls(QStringLiteral("OpenAddress")), opened);
    // The answer is the message's whole text, not the lines the window breaks it into.
    if (!answer.Done()) {
        QVERIFY(MessageShowing(*started.form, answer.text));
    }

    started.Box()->setFocus();
    QTest::keyClick(started.Box(), Qt::Key_Z, Qt::ControlModifier);
    // Where the command wrote nothing there is nothing to undo, and the box still holds the stored
    // address, so one comparison serves all rows.
    QCOMPARE(started.Box()->text(), address);
}

void FrmMainTest::takeAsksTheComponents_data()
{
    QTest::addColumn<bool>("fromOutside");
    QTest::addColumn<QString>("browserAddress");

    const QString shown = QStringLiteral("https://e.com/p/a12.png");
    QTest::newRow("Ctrl+T, a web page") << false << shown;
    QTest::newRow("Ctrl+T, none") << false << QString();
    QTest::newRow("--take, a web page") << true << shown;
    QTest::newRow("--take, none") << true << QString();
}

// Ctrl+T and --take ask the component library for the browser's address, as opening goes
// through it: the address comes into the box as if typed (Ctrl+Z takes it back); none leaves the
// box as it was and says so.
void FrmMainTest::takeAsksTheComponents()
{
    QFETCH(bool, fromOutside);
    QFETCH(QString, browserAddress);

    const QString stored = QStringLiteral("http://e.com/p/a07.png");
    const QString none = QStringLiteral("No web browser with Varnatel's browser link answered, or "
                                        "its tab shows no web page.");
    Started started({{QStringLiteral("WEB-ADDRESS"), stored}}, {},
                    ComponentError::kCannotCreateComponent, false, {},
                    [&](FakeState &state) { state.browserAddress = browserAddress; });
    started.LoadAndShow();
    using Result = ChannelAnswer::Result;
    if (fromOutside) {
        const ChannelAnswer answer = browserAddress.isEmpty()
                                         ? ChannelAnswer{Result::Failed, none}
                                         : ChannelAnswer{Result::Done, browserAddress};
        QCOMPARE(AnswerOf(*started.form, {ChannelRequest::Kind::Take, {}}), answer);
    } else {
        started.Box()->setFocus();
        QTRY_VERIFY(started.Box()->hasFocus());
        QTest::keyClick(started.form->windowHandle(), Qt::Key_T, Qt::ControlModifier);
    }
    QCOMPARE(started.state.Calls(QStringLiteral("TakeBrowserAddress")).size(), 1);
    QCOMPARE(started.Box()->text(), browserAddress.isEmpty() ? stored : browserAddress);
    QCOMPARE(MessageShowing(*started.form, none) != nullptr, browserAddress.isEmpty());

    started.Box()->setFocus();
    QTest::keyClick(started.Box(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(started.Box()->text(), stored);
}

void FrmMainTest::commandsFromOutsideInEveryStage_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<ChannelAnswer>("answer");

    using Result = ChannelAnswer::Result;
    const ChannelAnswer starting{
        Result::Failed,
        QStringLiteral("Varnatel is still starting; try again once its window shows.")};
    QTest::newRow("starting") << "starting" << starting;
    QTest::newRow("splash") << "splash" << starting;
    QTest::newRow("start-up error box")
        << "error box"
        << ChannelAnswer{Result::Failed,
                         QStringLiteral("Varnatel could not start; see its message.")};
    const ChannelAnswer stepped{Result::Done, QStringLiteral("http://e.com/p/a08.png")};
    QTest::newRow("loaded") << "loaded" << stepped;
    QTest::newRow("version display") << "version display" << stepped;
    QTest::newRow("ended") << "ended"
                           << ChannelAnswer{Result::Failed, QStringLiteral("Varnatel is closing.")};
}

// A command from outside in every stage of the window: refused at once with the reason before
// the window is loaded, after a start-up error and once it has ended; carried out while it is
// loaded; during the version display the version window closes as a click would, the main
// window shows again and then the command runs. Bringing the window forward is never refused.
void FrmMainTest::commandsFromOutsideInEveryStage()
{
    QFETCH(QString, stage);
    QFETCH(ChannelAnswer, answer);

    const ChannelRequest next{ChannelRequest::Kind::Next, {}};
    const QString address = QStringLiteral("http://e.com/p/a07.png");
    std::optional<ChannelAnswer> given;
    std::optional<ChannelAnswer> forward;
    // Asked from inside the stage's own event loop, as the channel asks; answered then or later.
    const auto ask = [&](frmMain &form) {
        form.Commands().CarryOut(next, [&given](const ChannelAnswer &told) { given = told; });
        form.Commands().CarryOut(ChannelRequest{},
                                 [&forward](const ChannelAnswer &told) { forward = told; });
    };
    QTimer watcher;
    watcher.setInterval(10);
    std::optional<WindowCloser> splashAsker;
    if (stage == u"splash") {
        splashAsker.emplace(QStringLiteral("frmLogo"), [&] { ask(*FindForm()); });
    } else if (stage == u"error box") {
        connect(&watcher, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                watcher.stop();
                ask(*FindForm());
                box->accept();
            }
        });
        watcher.start();
    }
    Started started({{QStringLiteral("WEB-ADDRESS"), address}},
                    stage == u"error box" ? QStringLiteral("CreateSysWindow") : QString());
    splashAsker.reset();
    if (stage == u"starting") {
        ask(*started.form);
    } else if (stage == u"loaded") {
        started.LoadAndShow();
        ask(*started.form);
    } else if (stage == u"version display") {
        started.LoadAndShow();
        connect(&watcher, &QTimer::timeout, this, [&] {
            if (VisibleTopLevel(QStringLiteral("frmLogo"))) {
                watcher.stop();
                ask(*started.form);
            }
        });
        watcher.start();
        started.form->findChild<QAction *>(QStringLiteral("popVersion"))->trigger();
    } else if (stage == u"ended") {
        started.LoadAndShow();
        started.form->close();
        ask(*started.form);
    }

    QTRY_VERIFY_WITH_TIMEOUT(given.has_value(), 2 * kBrowserStartMilliseconds + 5000);
    QCOMPARE(*given, answer);
    QCOMPARE(forward, std::optional<ChannelAnswer>(ChannelAnswer{ChannelAnswer::Result::Done, {}}));
    const bool done = answer.Done();
    QCOMPARE(started.state.Calls(QStringLiteral("OpenAddress")),
             done ? QStringList{"OpenAddress \"" + answer.text + "\""} : QStringList());
    if (stage == u"version display") {
        QCOMPARE(VisibleTopLevel(QStringLiteral("frmLogo")), nullptr);
        QVERIFY(started.form->isVisible());
        QCOMPARE(started.form->CurrentStage(), frmMain::Stage::Loaded);
    }
    if (started.form->CurrentStage() == frmMain::Stage::Loaded) {
        QCOMPARE(started.Box()->text(), done ? answer.text : address);
    }
}

// A lasting condition (settings that cannot be read) stays while commands come and go, each
// answering with its own outcome: a step without a number fails with its own reason, beside the
// condition; a RENEW opens and is done although the condition still shows.
void FrmMainTest::eachCommandAnswersForItselfBesideALastingCondition()
{
    Started started({{QStringLiteral("WEB-ADDRESS"), QStringLiteral("https://e.com/page/7")}}, {},
                    ComponentError::kCannotCreateComponent, false, {},
                    [](FakeState &state) { state.readFails = true; });
    started.LoadAndShow();
    const QString condition = "The settings could not be read from " + kPath + ".";
    // The condition is in the bar before the first command, so what follows is measured beside it.
    QVERIFY(MessageShowing(*started.form, condition));

    const std::optional<ChannelAnswer> next =
        AnswerOf(*started.form, ChannelRequest{ChannelRequest::Kind::Next, {}});
    QVERIFY(next && !next->Done());
    QVERIFY(next->text.startsWith(QStringLiteral("BACK and NEXT")));
    QVERIFY(MessageShowing(*started.form, condition));
    QVERIFY(MessageShowing(*started.form, next->text));

    QCOMPARE(AnswerOf(*started.form, ChannelRequest{ChannelRequest::Kind::Renew, {}}),
             (ChannelAnswer{ChannelAnswer::Result::Done, QStringLiteral("https://e.com/page/7")}));
    QVERIFY(MessageShowing(*started.form, condition));
    // The success takes away the message of the step that failed before it, while the condition,
    // checked one line up, stays.
    QVERIFY(!MessageShowing(*started.form, next->text));
}

void FrmMainTest::answersInTheCallersLanguage_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("answer");
    QTest::newRow("Japanese caller")
        << QStringList{"ja-JP", "en-US"} << QStringLiteral("アドレス欄が空です。");
    QTest::newRow("English caller")
        << QStringList{"en-GB", "ja"} << QStringLiteral("The address box is empty.");
    QTest::newRow("C locale") << QStringList{"C"} << QStringLiteral("The address box is empty.");
    QTest::newRow("a language without a translation, then Japanese")
        << QStringList{"de-DE", "ja"} << QStringLiteral("アドレス欄が空です。");
}

// The answer's text is in the caller's languages; the window keeps its own (English here).
void FrmMainTest::answersInTheCallersLanguage()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, answer);
    Started started({{QStringLiteral("WEB-ADDRESS"), QString()}});
    started.LoadAndShow();
    // RENEW of an empty box is used because it fails with a short fixed text, which shows the
    // language of the answer.
    const std::optional<ChannelAnswer> given =
        AnswerOf(*started.form, ChannelRequest{ChannelRequest::Kind::Renew, {}, languages});
    QVERIFY(given);
    QCOMPARE(given->text, answer);
    QVERIFY(MessageShowing(*started.form, QStringLiteral("The address box is empty.")));
    QCOMPARE(started.form->findChild<QWidget *>(QStringLiteral("cmdButton0"))->accessibleName(),
             QStringLiteral("Renew"));
}

void FrmMainTest::takeWithoutABrowserAnswersInTheCallersLanguage_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("answer");
    QTest::newRow("Japanese caller")
        << QStringList{"ja-JP"}
        << QStringLiteral("Varnatel のブラウザーリンクを持つウェブブラウザーが応答しなかったか、"
                          "そのタブにウェブページが表示されていません。");
    QTest::newRow("English caller")
        << QStringList{"en-US"}
        << QStringLiteral("No web browser with Varnatel's browser link answered, or its tab "
                          "shows no web page.");
}

// With no browser link to ask, --take fails with the hint in the caller's languages; the window
// shows it in its own and keeps its address.
void FrmMainTest::takeWithoutABrowserAnswersInTheCallersLanguage()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, answer);
    Started started({{QStringLiteral("WEB-ADDRESS"), kHome}});
    started.LoadAndShow();
    QCOMPARE(AnswerOf(*started.form, ChannelRequest{ChannelRequest::Kind::Take, {}, languages}),
             (ChannelAnswer{ChannelAnswer::Result::Failed, answer}));
    QVERIFY(MessageShowing(*started.form,
                           QStringLiteral("No web browser with Varnatel's browser link answered, "
                                          "or its tab shows no web page.")));
    QCOMPARE(started.Box()->text(), kHome);
}

void FrmMainTest::everyFailureIsToldInTheMessageBar_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("button"); // -1: no command, the failure comes at the start
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QStringList>("opened");

    const QString numbered = QStringLiteral("http://e.com/p/a07.png");
    const QString blockedPath = QDir::tempPath() + QStringLiteral("/varnatel-hint-test/a-file");
    QTest::newRow("settings folder is a file")
        << "settings folder is a file" << numbered << -1
        << "The settings cannot be saved: " + blockedPath + "/Tovrane/Varnatel.ini is not writable."
        << QStringList{};
    QTest::newRow("settings cannot be read")
        << "settings cannot be read" << numbered << -1
        << "The settings could not be read from " + kPath + "." << QStringList{};
    QTest::newRow("browser cannot be started")
        << "browser cannot be started" << numbered << 0
        << "The browser could not be started: xdg-open was not found. Is a default web browser set?"
        << QStringList{"OpenAddress \"" + numbered + "\""};
    QTest::newRow("browser fails after the hand-off")
        << "browser fails later" << numbered << 2
        << "The browser could not be started: xdg-open ended with status 4. Is a default web "
           "browser set?"
        << QStringList{"OpenAddress \"http://e.com/p/a08.png\""};
    const QString numberElsewhere =
        QStringLiteral("BACK and NEXT step the number just before the file name's extension "
                       "(img007.jpg); this address has none. Select the number to step, or "
                       "choose one with Alt+Up.");
    QTest::newRow("NEXT on a query number")
        << ""
        << "https://e.com/view.php?id=41" << 2 << numberElsewhere << QStringList{};
    QTest::newRow("BACK on a number without extension")
        << ""
        << "https://e.com/page/7" << 1 << numberElsewhere << QStringList{};
    QTest::newRow("NEXT on a folder")
        << ""
        << "https://e.com/gallery/" << 2 << "This address has no number." << QStringList{};
    QTest::newRow("BACK on an escape's digits alone")
        << ""
        << "https://e.com/a/photo%20.jpg" << 1 << "This address has no number." << QStringList{};
    QTest::newRow("RENEW on an empty box")
        << ""
        << "" << 0 << "The address box is empty." << QStringList{"OpenAddress \"\""};
    QTest::newRow("NEXT on a blank box")
        << ""
        << "  " << 2 << "The address box is empty." << QStringList{};
    QTest::newRow("refused scheme")
        << "refused"
        << "file:///etc/img001.jpg" << 0 << "Only http and https addresses can be opened."
        << QStringList{"OpenAddress \"file:///etc/img001.jpg\""};
}

// Each failure shows its message in the bar under the buttons, as an alert for screen readers;
// the window grows to hold it and shrinks back when it goes; the box keeps its text where
// nothing was stepped.
void FrmMainTest::everyFailureIsToldInTheMessageBar()
{
    QFETCH(QString, failure);
    QFETCH(QString, address);
    QFETCH(int, button);
    QFETCH(QString, hint);
    QFETCH(QStringList, opened);

    const QString blockedHome = QDir::tempPath() + QStringLiteral("/varnatel-hint-test");
    QDir(blockedHome).removeRecursively();
    QVERIFY(QDir().mkpath(blockedHome));
    QFile aFile(blockedHome + QStringLiteral("/a-file"));
    QVERIFY(aFile.open(QIODevice::WriteOnly));
    aFile.close();

    Started started({{QStringLiteral("WEB-ADDRESS"), address}}, {},
                    ComponentError::kCannotCreateComponent, false, {}, [&](FakeState &state) {
                        if (failure == u"settings folder is a file") {
                            state.profilePath = blockedHome + "/a-file/Tovrane/Varnatel.ini";
                        } else if (failure == u"settings cannot be read") {
                            state.readFails = true;
                        } else if (failure == u"browser cannot be started") {
                            state.refuseAddress = address;
                            state.refusal =
                                QStringLiteral("The browser could not be started: xdg-open was not "
                                               "found. Is a default web browser set?");
                            state.refusalNumber = ComponentError::kCannotCreateComponent;
                        } else if (failure == u"refused") {
                            state.refuseAddress = address;
                        }
                    });
    started.LoadAndShow();
    if (button >= 0) {
        QTest::mouseClick(started.Button(button), Qt::LeftButton);
    }
    if (failure == u"browser fails later") {
        QVERIFY(started.state.openFailureReceiver);
        started.state.openFailureReceiver(hint);
    }

    QWidget *shown = nullptr;
    QTRY_VERIFY((shown = MessageShowing(*started.form, hint)) != nullptr);
    // Wrapped between words, and nothing shortened at the bar's width.
    QString text;
    for (const QLabel *label : shown->findChildren<QLabel *>()) {
        text += label->text();
    }
    QCOMPARE(text.replace(u'\n', u' '), hint);
    // Part of the window's layout: under the buttons, as wide as the box, inside the window,
    // which has grown to hold it with the margin below.
    auto *bar = started.form->findChild<QWidget *>(QStringLiteral("messageBar"));
    QVERIFY(bar && bar->isVisible() && !bar->isWindow());
    QCOMPARE(bar->x(), started.Box()->x());
    QCOMPARE(bar->width(), started.Box()->width());
    for (int index = 0; index < 3; ++index) {
        QVERIFY(bar->y() > started.Button(index)->geometry().bottom());
    }
    QVERIFY(started.form->rect().contains(bar->geometry()));
    // The same margin below the bar as beside the box.
    QCOMPARE(started.form->height(), bar->geometry().bottom() + 1 + started.Box()->x());
    // Screen readers take it for an alert named by its text (the X tests hear it announced).
    QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(shown);
    QVERIFY(alert);
    QCOMPARE(alert->role(), QAccessible::AlertMessage);
    QCOMPARE(alert->text(QAccessible::Name), hint);
    QVERIFY(!alert->state().invisible);
    QCOMPARE(started.state.Calls(QStringLiteral("OpenAddress")), opened);
    if (opened.isEmpty() && button >= 0) {
        QCOMPARE(started.Box()->text(), address);
    }
    QDir(blockedHome).removeRecursively();

    // The user's next edit takes a command's outcome away; a lasting condition stays.
    const bool lasting = shown->objectName() != u"outcomeMessage";
    QTest::keyClick(started.Box(), Qt::Key_End);
    QTest::keyClicks(started.Box(), QStringLiteral("x"));
    QCOMPARE(shown->isVisible(), lasting);
    // Escape on its close button closes any message; the window shrinks back to its design.
    if (lasting) {
        auto *close = shown->findChild<QWidget *>(QStringLiteral("messageClose"));
        QVERIFY(close);
        close->setFocus();
        QTest::keyClick(close, Qt::Key_Escape);
        QVERIFY(!shown->isVisible());
    }
    QVERIFY(!bar->isVisible());
    QCOMPARE(started.form->height(),
             started.Button(0)->geometry().bottom() + 1 + started.Box()->x());
}

void FrmMainTest::failedSaveIsToldOnStandardErrorAndNeverHoldsTheEnd_data()
{
    QTest::addColumn<bool>("bySignal");
    QTest::newRow("closed by the user") << false;
    QTest::newRow("ended by a termination signal") << true;
}

// A save that fails is one line on stderr; the window still closes at once, hint or not.
void FrmMainTest::failedSaveIsToldOnStandardErrorAndNeverHoldsTheEnd()
{
    QFETCH(bool, bySignal);
    Started started({}, {}, ComponentError::kCannotCreateComponent, false, {},
                    [](FakeState &state) { state.writeFails = true; });
    started.LoadAndShow();
    QTest::mouseClick(started.Button(2), Qt::LeftButton);

    QTemporaryFile errors;
    QVERIFY(errors.open());
    std::fflush(stderr);
    const int standardError = dup(STDERR_FILENO);
    dup2(errors.handle(), STDERR_FILENO);
    if (bySignal) {
        started.form->RequestEnd();
    } else {
        started.form->close();
    }
    std::fflush(stderr);
    dup2(standardError, STDERR_FILENO);
    close(standardError);

    QVERIFY(!started.form->isVisible());
    QCOMPARE(started.state.Calls(QStringLiteral("PutValue")).size(), kStoredKeys);
    errors.seek(0);
    QCOMPARE(errors.readAll(),
             "varnatel: the settings could not be saved to " + kPath.toLocal8Bit() + '\n');
}

void FrmMainTest::messageGoesOnceItIsNoLongerTrue_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("goes");

    const QString query = QStringLiteral("https://e.com/view.php?id=41");
    QTest::newRow("a selection chooses the number") << query << "select the number" << true;
    QTest::newRow("Alt+Up chooses the number") << query << "Alt+Up" << true;
    QTest::newRow("a selection of letters chooses none") << query << "select letters" << false;
    QTest::newRow("the settings can be saved again, and the user comes back")
        << query << "settings writable" << true;
    QTest::newRow("the settings still cannot be saved when the user comes back")
        << query << "settings still blocked" << false;
}

// A message goes as soon as what it says is no longer true: the address's number is chosen
// after "this address has none", the settings folder has become writable when the user comes
// back to the window. Where it is still true, it stays.
void FrmMainTest::messageGoesOnceItIsNoLongerTrue()
{
    QFETCH(QString, address);
    QFETCH(QString, then);
    QFETCH(bool, goes);

    const bool settings = then.startsWith(u"settings");
    const QString blockedHome = QDir::tempPath() + QStringLiteral("/varnatel-no-longer-true");
    QDir(blockedHome).removeRecursively();
    QVERIFY(QDir().mkpath(blockedHome));
    QFile aFile(blockedHome + QStringLiteral("/a-file"));
    QVERIFY(aFile.open(QIODevice::WriteOnly));
    aFile.close();
    Started started({{QStringLiteral("WEB-ADDRESS"), address}}, {},
                    ComponentError::kCannotCreateComponent, false, {}, [&](FakeState &state) {
                        if (settings) {
                            state.profilePath = blockedHome + "/a-file/Tovrane/Varnatel.ini";
                        }
                    });
    started.LoadAndShow();
    QWidget *shown = nullptr;
    if (settings) {
        QTRY_VERIFY((shown = started.form->findChild<QWidget *>("settingsMessage")) &&
                    shown->isVisible());
    } else {
        QTest::mouseClick(started.Button(2), Qt::LeftButton);
        QTRY_VERIFY((shown = started.form->findChild<QWidget *>("outcomeMessage")) &&
                    shown->isVisible());
    }

    if (then == u"select the number") {
        SelectWithKeys(*started.Box(), int(address.indexOf(u'4')), 1);
    } else if (then == u"select letters") {
        SelectWithKeys(*started.Box(), int(address.indexOf(u'v')), 4);
    } else if (then == u"Alt+Up") {
        QTest::keyClick(started.form->windowHandle(), Qt::Key_Up, Qt::AltModifier);
    } else {
        if (then == u"settings writable") {
            QVERIFY(QFile::remove(blockedHome + QStringLiteral("/a-file")));
        }
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        started.form->activateWindow();
        QTRY_VERIFY(started.form->isActiveWindow());
    }
    QCOMPARE(shown->isVisible(), !goes);
    QDir(blockedHome).removeRecursively();
}

void FrmMainTest::toolTipsNeverCoverAMessage_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QPoint>("placement");
    QTest::newRow("BACK's preview") << "cmdButton1" << QPoint(100, 100);
    QTest::newRow("RENEW's name") << "cmdButton0" << QPoint(100, 100);
    QTest::newRow("NEXT's preview") << "cmdButton2" << QPoint(100, 100);
    QTest::newRow("NEXT's preview at the screen's top") << "cmdButton2" << QPoint(100, 0);
    QTest::newRow("the message's close button") << "messageClose" << QPoint(100, 100);
}

// With a message under the buttons, the buttons' previews and the close button's name show
// where they cover no part of it, whole and on the screen.
void FrmMainTest::toolTipsNeverCoverAMessage()
{
    QFETCH(QString, control);
    QFETCH(QPoint, placement);

    Started started({{QStringLiteral("WEB-ADDRESS"), QStringLiteral("https://e.com/gallery/")}}, {},
                    ComponentError::kCannotCreateComponent, false, placement);
    started.LoadAndShow();
    QTest::mouseClick(started.Button(2), Qt::LeftButton);
    auto *bar = started.form->findChild<QWidget *>(QStringLiteral("messageBar"));
    QTRY_VERIFY(bar && bar->isVisible());
    const QRect message(bar->mapToGlobal(QPoint(0, 0)), bar->size());

    auto *target = started.form->findChild<QWidget *>(control);
    QVERIFY(target && target->isVisible() && !target->toolTip().isEmpty());
    const QPoint at = target->rect().center();
    QHelpEvent ask(QEvent::ToolTip, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &ask);
    QWidget *tip = nullptr;
    QTRY_VERIFY((tip = VisibleTopLevel(QStringLiteral("qtooltip_label"))) != nullptr);
    QCOMPARE(QToolTip::text(), target->toolTip());
    QVERIFY2(!tip->frameGeometry().intersects(message),
             qPrintable(QStringLiteral("tip at %1,%2 %3x%4 over the message at %5,%6 %7x%8")
                            .arg(tip->x())
                            .arg(tip->y())
                            .arg(tip->width())
                            .arg(tip->height())
                            .arg(message.x())
                            .arg(message.y())
                            .arg(message.width())
                            .arg(message.height())));
    QVERIFY(target->screen()->availableGeometry().contains(tip->frameGeometry()));
    QToolTip::hideText();
}

void FrmMainTest::messageBarMovesNoControl_data()
{
    // top: where the window stands (the small screen is 600 pixels tall); above: the bar opens
    // above the label; then: what the user does while the bar shows.
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("above");
    QTest::addColumn<QString>("then");

    QTest::newRow("in the middle of the screen, under the buttons") << 100 << false << "edit";
    QTest::newRow("near the bottom edge, above the label") << 460 << true << "edit";
    QTest::newRow("near the bottom edge, moved by the user") << 460 << true << "move, edit";
    QTest::newRow("near the bottom edge, closed") << 460 << true << "close";
    QTest::newRow("near the bottom edge, moved by the user, closed")
        << 460 << true << "move, close";
    QTest::newRow("in the middle, closed") << 100 << false << "close";
}

// When a message comes and goes, no control moves on the screen: under the buttons the window
// grows downwards; near the bottom edge the bar opens above the label and the window's top
// moves up by as much. A window the user moved while the bar shows stays where the user put
// it, and the place stored is the window's place without the bar.
void FrmMainTest::messageBarMovesNoControl()
{
    QFETCH(int, top);
    QFETCH(bool, above);
    QFETCH(QString, then);

    Started started({{QStringLiteral("WEB-ADDRESS"), QStringLiteral("https://e.com/gallery/")}}, {},
                    ComponentError::kCannotCreateComponent, false, QPoint(100, top));
    started.LoadAndShow();
    const QList<QWidget *> controls{started.form->findChild<QWidget *>(QStringLiteral("lblName")),
                                    started.Box(), started.Button(1), started.Button(0),
                                    started.Button(2)};
    const auto onScreen = [&controls] {
        QList<QRect> places;
        for (const QWidget *control : controls) {
            places.append(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
        }
        return places;
    };
    const QList<QRect> before = onScreen();
    const QSize designed = started.form->size();
    // Where the label stands in the window without the bar.
    const QPoint labelInWindow = before.first().topLeft() - started.form->pos();

    QTest::mouseClick(started.Button(2), Qt::LeftButton);
    auto *bar = started.form->findChild<QWidget *>(QStringLiteral("messageBar"));
    QTRY_VERIFY(bar && bar->isVisible());
    QCOMPARE(onScreen(), before);
    QVERIFY(started.form->rect().contains(bar->geometry()));
    QCOMPARE(started.form->width(), designed.width());
    QVERIFY(started.form->height() > designed.height());
    QVERIFY(started.form->screen()->availableGeometry().contains(started.form->geometry()));
    if (above) {
        QCOMPARE(bar->y(), started.Box()->x());
        QVERIFY(bar->geometry().bottom() < controls.first()->y());
        QCOMPARE(started.form->height(), started.Button(2)->geometry().bottom() + 1 + bar->y());
    } else {
        QVERIFY(bar->y() > started.Button(2)->geometry().bottom());
        QCOMPARE(started.form->height(), bar->geometry().bottom() + 1 + started.Box()->x());
    }

    // Where the user puts the window, the controls stay from then on.
    QList<QRect> expected = before;
    int ownTop = top;
    if (then.startsWith(u"move")) {
        started.form->move(started.form->pos() - QPoint(0, 300));
        expected = onScreen();
        ownTop -= 300;
    }
    if (then.endsWith(u"close")) {
        // Stored so that the next start shows the controls where they were.
        const QPoint labelAtClose = onScreen().first().topLeft();
        started.form->close();
        QVERIFY(started.state.savedPlace);
        QCOMPARE(*started.state.savedPlace + labelInWindow, labelAtClose);
        QCOMPARE(*started.state.savedPlace, QPoint(100, ownTop));
        return;
    }
    QTest::keyClick(started.Box(), Qt::Key_End);
    QTest::keyClicks(started.Box(), QStringLiteral("x"));
    QTRY_VERIFY(!bar->isVisible());
    QCOMPARE(onScreen(), expected);
    QCOMPARE(started.form->size(), designed);
    QCOMPARE(started.form->pos(), QPoint(100, ownTop));
}

void FrmMainTest::popupOnlyOnRightReleaseOverFreeArea_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QString>("over");
    QTest::addColumn<bool>("shown");

    QTest::newRow("right button over the free area") << Qt::RightButton << "" << true;
    QTest::newRow("left button over the free area") << Qt::LeftButton << "" << false;
    QTest::newRow("middle button over the free area") << Qt::MiddleButton << "" << false;
    QTest::newRow("right button over the label") << Qt::RightButton << "lblName" << false;
    QTest::newRow("right button over a picture button") << Qt::RightButton << "cmdButton2" << false;
}

void FrmMainTest::popupOnlyOnRightReleaseOverFreeArea()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QString, over);
    QFETCH(bool, shown);

    Started started;
    started.LoadAndShow();
    // Through the native window, so that Qt's own hit-testing picks the receiving widget.
    QPoint point(started.form->width() - 5, started.form->height() - 5);
    if (!over.isEmpty()) {
        point = started.form->findChild<QWidget *>(over)->geometry().center();
    }
    QTest::mouseClick(started.form->windowHandle(), button, {}, point);

    if (shown) {
        QTRY_VERIFY(started.Popup() && started.Popup()->isVisible());
        // "Version" first, then the ways to step.
        QStringList items;
        for (const QAction *action : started.Popup()->actions()) {
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        QCOMPARE(items, (QStringList{"Version", "-", "Step by 1", "Step by 2", "Step by 5",
                                     "Step by 10", "Step by another number…",
                                     "Skip missing pages"}));
        started.Popup()->hide();
    } else {
        QTest::qWait(50);
        // Never asked for, the popup is not even made.
        QVERIFY(!started.Popup() || !started.Popup()->isVisible());
    }
}

void FrmMainTest::focusSelectsTheAddress()
{
    Started started;
    started.LoadAndShow();
    // The focus must first be elsewhere. If the box had it already, setFocus() would be no change
    // of focus, and nothing would be selected.
    started.Button(1)->setFocus();
    // Drops a selection that was logged while the window came up, so the list below holds just the
    // one asked for here.
    started.state.log.clear();

    started.Box()->setFocus(Qt::TabFocusReason);

    QTRY_COMPARE(started.state.Calls(QStringLiteral("SelectText")),
                 QStringList{QStringLiteral("SelectText txtAddress")});
    QCOMPARE(started.Box()->selectedText(), kHome);
}

void FrmMainTest::focusSelectsOnlyWhenItComesToTheBox_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("selectsAll");

    QTest::newRow("Tab from a button") << "Tab" << true;
    QTest::newRow("Backtab from a button") << "Backtab" << true;
    QTest::newRow("shortcut from a button") << "shortcut" << true;
    QTest::newRow("mouse click into the unfocused box") << "click" << true;
    QTest::newRow("window's popup menu closed") << "popup" << false;
    QTest::newRow("box's edit menu closed") << "edit menu" << false;
    QTest::newRow("window activated again") << "reactivated" << false;
}

// The box selects its text when the focus comes to it from elsewhere in the window; a menu
// that closes or the window becoming active again leaves caret and selection alone, so that
// typing goes on where the caret stands.
void FrmMainTest::focusSelectsOnlyWhenItComesToTheBox()
{
    QFETCH(QString, how);
    QFETCH(bool, selectsAll);

    const QString address = QStringLiteral("http://e.com/p/a07.png");
    Started started({{QStringLiteral("WEB-ADDRESS"), address}});
    started.LoadAndShow();
    QLineEdit *box = started.Box();
    QAbstractButton *back = started.Button(1);
    // These rows start with the focus on BACK. The others start in the box, because there the
    // focus only seems to leave and comes back by itself.
    const bool fromButton = how == "Tab" || how == "Backtab" || how == "shortcut" || how == "click";
    if (fromButton) {
        back->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(back->hasFocus());
    } else {
        box->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(box->hasFocus());
    }
    QCoreApplication::processEvents(); // the selection that the focus-in asked for is done
    // The caret is put at the end with nothing selected, so that a selection made later, or a
    // caret that moved, can be told by what typing does.
    box->setCursorPosition(int(address.size()));
    QVERIFY(!box->hasSelectedText());
    started.state.log.clear();

    // Lives until the test ends. If it were destroyed inside its branch, the active window could
    // change again while the box is being checked.
    QWidget other;
    if (how == "Tab" || how == "Backtab" || how == "shortcut") {
        box->setFocus(how == "Tab"       ? Qt::TabFocusReason
                      : how == "Backtab" ? Qt::BacktabFocusReason
                                         : Qt::ShortcutFocusReason);
    } else if (how == "click") {
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    } else if (how == "popup" || how == "edit menu") {
        if (how == "popup") {
            // (5, 5) lies above and to the left of the label, which starts at (10, 8), so the
            // click meets the free area and opens the window's own menu.
            QTest::mouseClick(started.form.get(), Qt::RightButton, {}, QPoint(5, 5));
        } else {
            const QPoint centre = box->rect().center();
            QContextMenuEvent menuRequest(QContextMenuEvent::Keyboard, centre,
                                          box->mapToGlobal(centre));
            QApplication::sendEvent(box, &menuRequest);
        }
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        QApplication::activePopupWidget()->close();
    } else {
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        started.form->activateWindow();
        QTRY_VERIFY(started.form->isActiveWindow());
    }
    QTRY_VERIFY(box->hasFocus());
    // The selection follows the focus through the event loop, so one that should not happen is
    // given 20 ms to appear before the calls are counted.
    QTest::qWait(20);

    QCOMPARE(started.state.Calls(QStringLiteral("SelectText")).size(), selectsAll ? 1 : 0);
    // Shows the effect beside the count: if the address is selected, z replaces it and the box
    // holds "z"; if not, z is added at the caret, behind the address.
    QTest::keyClick(box, Qt::Key_Z);
    QCOMPARE(box->text(), selectsAll ? QStringLiteral("z") : address + QStringLiteral("z"));
}

void FrmMainTest::versionHidesMainWindowAndBringsItBackInPlace()
{
    Started started;
    started.LoadAndShow();
    // Moves the window away from where it came up, so that one shown again at its first place
    // would be noticed.
    started.form->move(120, 90);
    // The position is read back instead of assumed, since the window system may not put the window
    // exactly where it was asked to.
    const QPoint place = started.form->pos();

    bool mainHiddenWhileShown = false;
    // Whether the main window is hidden has to be noted while the version window is up; by the
    // time the test goes on it is visible again.
    WindowCloser versionCloser(QStringLiteral("frmLogo"),
                               [&] { mainHiddenWhileShown = !started.form->isVisible(); });

    started.form->findChild<QAction *>(QStringLiteral("popVersion"))->trigger();

    QTRY_COMPARE(versionCloser.closed, 1);
    QTRY_VERIFY(started.form->isVisible());
    QVERIFY(mainHiddenWhileShown);
    QCOMPARE(started.form->pos(), place);
}

// A request to end (a termination signal, the session's end) that arrives while the Version
// click hides the window stores and closes, and the version window never shows after it.
void FrmMainTest::endDuringTheVersionClickShowsNoVersionWindow()
{
    Started started;
    started.LoadAndShow();
    QSignalSpy closedSpy(started.form.get(), &frmMain::Closed);
    WindowCloser versionCloser(QStringLiteral("frmLogo"));

    started.form->findChild<QAction *>(QStringLiteral("popVersion"))->trigger();
    // Queued behind the click, so that it arrives while the click lets events run.
    QMetaObject::invokeMethod(started.form.get(), &frmMain::RequestEnd, Qt::QueuedConnection);

    QTRY_COMPARE(closedSpy.count(), 1);
    QTest::qWait(200);
    QCOMPARE(versionCloser.closed, 0);
    QCOMPARE(started.form->CurrentStage(), frmMain::Stage::Ended);
    QCOMPARE(started.state.Calls(QStringLiteral("PutValue")).size(), kStoredKeys);
}

// A second start's request shows a minimised window again; before the window is loaded and
// during the version display nothing changes.
void FrmMainTest::secondStartRequestBringsTheIdleWindowOnly()
{
    Started notLoaded;
    // The window is initialised but not loaded. Showing it now would put it on screen before its
    // settings are in place.
    notLoaded.form->BringForward();
    QVERIFY(!notLoaded.form->isVisible());

    Started started;
    started.LoadAndShow();
    started.form->showMinimized();
    QTRY_VERIFY(started.form->isMinimized());
    started.form->BringForward();
    QVERIFY(!started.form->isMinimized());
    QVERIFY(started.form->isVisible());

    bool stillHidden = false;
    WindowCloser versionCloser(QStringLiteral("frmLogo"), [&] {
        started.form->BringForward();
        // Asked from inside the version display: the main window has to stay hidden, or both
        // windows would be on screen together. It comes back by itself once the version window has
        // closed.
        stillHidden = !started.form->isVisible();
    });
    started.form->findChild<QAction *>(QStringLiteral("popVersion"))->trigger();
    QTRY_COMPARE(versionCloser.closed, 1);
    QVERIFY(stillHidden);
    QTRY_VERIFY(started.form->isVisible());
}

void FrmMainTest::endRequestBeforeLoadStoresNothing()
{
    Started started;
    started.form->RequestEnd();

    // Before the window is loaded the request ends the program through the EndProgram service with
    // status 0, not by closing a window.
    QCOMPARE(started.endStatus, std::optional<int>(0));
    QVERIFY(started.state.Calls(QStringLiteral("PutValue")).isEmpty());
    QVERIFY(started.state.log.indexOf(QStringLiteral("SysWindow.Release")) <
            started.state.log.indexOf(QStringLiteral("SysApplication.Release")));
}

void FrmMainTest::everyStateEndsOnRequest_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("windowManagerClose");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("endStatus"); // -1: the window closes and emits Closed instead

    const QString requested = QStringLiteral("end requested");
    const QString closed = QStringLiteral("closed by the window manager");
    QTest::newRow("splash, end requested") << "splash" << false << false << EXIT_SUCCESS;
    // Crosses the two ways to end with the error box and with three states of the loaded window.
    // The error box keeps EXIT_FAILURE either way; the loaded states store their settings and
    // close.
    for (const bool windowManager : {false, true}) {
        const QString how = windowManager ? closed : requested;
        QTest::addRow("start-up error box, %s", qPrintable(how))
            << "error box" << windowManager << false << EXIT_FAILURE;
        for (const char *state : {"idle", "popup menu open", "edit menu open"}) {
            QTest::addRow("%s, %s", state, qPrintable(how)) << state << windowManager << true << -1;
        }
    }
    // The version display hides the main window: the window manager cannot close it then.
    QTest::newRow("version display, end requested") << "version display" << false << true << -1;
}

// Whatever the program is doing, an end request ends it: the settings are stored exactly once
// where the window was loaded, nothing before, and the start-up error keeps its own status.
void FrmMainTest::everyStateEndsOnRequest()
{
    QFETCH(QString, state);
    QFETCH(bool, windowManagerClose);
    QFETCH(bool, stored);
    QFETCH(int, endStatus);

    // The end comes from inside the state's own event loop, as a signal or a close does.
    QWidget *target = nullptr;
    const auto requestEnd = [&] {
        if (windowManagerClose) {
            target->windowHandle()->close();
        } else {
            FindForm()->RequestEnd();
        }
    };
    QTimer ender;
    ender.setInterval(10);
    connect(&ender, &QTimer::timeout, this, [&] {
        if (state == QStringLiteral("splash") && (target = VisibleTopLevel("frmLogo"))) {
            ender.stop();
            requestEnd();
        } else if (state == QStringLiteral("error box") &&
                   (target = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))) {
            ender.stop();
            requestEnd();
        } else if (state == QStringLiteral("version display") && VisibleTopLevel("frmLogo")) {
            ender.stop();
            requestEnd();
        }
    });
    const bool startUpError = state == QStringLiteral("error box");
    if (state == QStringLiteral("splash") || startUpError) {
        ender.start();
    }
    Started started({}, startUpError ? QStringLiteral("CreateSysWindow") : QString());
    if (state == QStringLiteral("splash") || startUpError) {
        QVERIFY(!started.initialized);
        QCOMPARE(started.endStatus, std::optional<int>(endStatus));
        QVERIFY(started.state.Calls(QStringLiteral("PutValue")).isEmpty());
        QVERIFY(started.state.Calls(QStringLiteral("SavePlacement")).isEmpty());
        return;
    }

    started.LoadAndShow();
    QSignalSpy closedSpy(started.form.get(), &frmMain::Closed);
    target = started.form.get();
    if (state == QStringLiteral("popup menu open")) {
        QTest::mouseClick(started.form.get(), Qt::RightButton, {}, QPoint(5, 5));
        QTRY_VERIFY(started.Popup() && started.Popup()->isVisible());
        requestEnd();
    } else if (state == QStringLiteral("edit menu open")) {
        started.Box()->setFocus();
        const QPoint centre = started.Box()->rect().center();
        QContextMenuEvent menuRequest(QContextMenuEvent::Keyboard, centre,
                                      started.Box()->mapToGlobal(centre));
        QApplication::sendEvent(started.Box(), &menuRequest);
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        requestEnd();
    } else if (state == QStringLiteral("version display")) {
        ender.start();
        started.form->findChild<QAction *>(QStringLiteral("popVersion"))->trigger();
    } else {
        requestEnd();
    }

    QTRY_VERIFY(closedSpy.count() > 0);
    // A second request while closing, the way a signal follows a close, stores nothing twice.
    started.form->RequestEnd();
    QTest::qWait(50);
    QVERIFY(!started.form->isVisible());
    QCOMPARE(VisibleTopLevel(QStringLiteral("frmLogo")), nullptr);
    QCOMPARE(started.state.Calls(QStringLiteral("SavePlacement")).size(), stored ? 1 : 0);
    QCOMPARE(started.state.Calls(QStringLiteral("PutValue")).size(), stored ? kStoredKeys : 0);
    QVERIFY(!started.endStatus.has_value());
}

void FrmMainTest::keysDoWhatTheButtonsDo_data()
{
    QTest::addColumn<QKeyCombination>("keys");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("opened");

    // The three addresses differ, so the one that was opened tells which button's work the key
    // did: from a07, BACK gives a06, NEXT a08 and RENEW a07 itself.
    const QString back = QStringLiteral("OpenAddress \"http://e.com/p/a06.png\"");
    const QString next = QStringLiteral("OpenAddress \"http://e.com/p/a08.png\"");
    const QString renew = QStringLiteral("OpenAddress \"http://e.com/p/a07.png\"");
    QTest::newRow("Alt+Left in the box is BACK")
        << (Qt::ALT | Qt::Key_Left) << "txtAddress" << back;
    QTest::newRow("Alt+Right on a button is NEXT")
        << (Qt::ALT | Qt::Key_Right) << "cmdButton0" << next;
    QTest::newRow("Enter in the box is RENEW")
        << QKeyCombination(Qt::Key_Return) << "txtAddress" << renew;
    QTest::newRow("F5 is RENEW") << QKeyCombination(Qt::Key_F5) << "cmdButton2" << renew;
    QTest::newRow("Space on the focused button clicks it")
        << QKeyCombination(Qt::Key_Space) << "cmdButton1" << back;
    // In the box Enter means RENEW; on a button it has to click that button, here NEXT.
    QTest::newRow("Enter on the focused button clicks it")
        << QKeyCombination(Qt::Key_Return) << "cmdButton2" << next;
    // The keypad's Enter is a key code of its own, Key_Enter with the keypad modifier, and not
    // Key_Return, so it needs a row to itself.
    QTest::newRow("keypad Enter on the focused button clicks it")
        << (Qt::KeypadModifier | Qt::Key_Enter) << "cmdButton1" << back;
    QTest::newRow("Enter on RENEW opens the box as it stands")
        << QKeyCombination(Qt::Key_Return) << "cmdButton0" << renew;
}

void FrmMainTest::keysDoWhatTheButtonsDo()
{
    QFETCH(QKeyCombination, keys);
    QFETCH(QString, focus);
    QFETCH(QString, opened);

    Started started({{QStringLiteral("WEB-ADDRESS"), QStringLiteral("http://e.com/p/a07.png")}});
    started.LoadAndShow();
    QWidget *target = started.form->findChild<QWidget *>(focus);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());

    // Sent to the native window, so that Qt finds the shortcut or the focused widget itself, as it
    // does for a key from the keyboard.
    QTest::keyClick(started.form->windowHandle(), keys.key(), keys.keyboardModifiers());

    // The list must hold one entry. A key that was taken both as a shortcut and as a press on the
    // focused button would open two addresses.
    QTRY_COMPARE(started.state.Calls(QStringLiteral("OpenAddress")), QStringList{opened});
}

void FrmMainTest::menuKeysOpenThePopupOverButtonsOnly_data()
{
    QTest::addColumn<QKeyCombination>("keys");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("popup");

    QTest::newRow("Menu key on a button") << QKeyCombination(Qt::Key_Menu) << "cmdButton2" << true;
    QTest::newRow("Shift+F10 on a button") << (Qt::SHIFT | Qt::Key_F10) << "cmdButton1" << true;
    QTest::newRow("Menu key in the box opens its edit menu")
        << QKeyCombination(Qt::Key_Menu) << "txtAddress" << false;
    QTest::newRow("Shift+F10 in the box opens its edit menu")
        << (Qt::SHIFT | Qt::Key_F10) << "txtAddress" << false;
}

void FrmMainTest::menuKeysOpenThePopupOverButtonsOnly()
{
    QFETCH(QKeyCombination, keys);
    QFETCH(QString, focus);
    QFETCH(bool, popup);

    Started started;
    started.LoadAndShow();
    QWidget *target = started.form->findChild<QWidget *>(focus);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());

    QTest::keyClick(started.form->windowHandle(), keys.key(), keys.keyboardModifiers());

    // Whichever menu opened is the active popup.
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    auto *opened = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(opened);
    // If the window's popup is not expected, the active menu has to be another one, the edit menu
    // of the box. One comparison thus covers both kinds of row.
    QCOMPARE(opened == started.Popup(), popup);
    // An open popup keeps the input to itself, so it is closed before the next row starts.
    opened->close();
}

// What a screen reader is given: a frame named by the caption, the label, the box named and
// labelled by the label, and the three buttons in the order they stand, with the key in
// their tooltips.
void FrmMainTest::controlsCarryAccessibleNames()
{
    Started started;
    started.LoadAndShow();
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(started.form.get());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Varnatel Ver:1.0"));

    // The order is the one on screen, BACK, RENEW, NEXT, and not that of the button numbers, which
    // would put RENEW first. Label and box share a name, because the label names the box.
    const QList<QPair<QAccessible::Role, QString>> expected{
        {QAccessible::StaticText, "WebAddress:"},
        {QAccessible::EditableText, "WebAddress:"},
        {QAccessible::Button, "Back"},
        {QAccessible::Button, "Renew"},
        {QAccessible::Button, "Next"}};
    // The hint, hidden while it tells nothing, is no control a screen reader lists.
    QList<QPair<QAccessible::Role, QString>> children;
    for (int i = 0; i < window->childCount(); ++i) {
        if (!window->child(i)->state().invisible) {
            children.append({window->child(i)->role(), window->child(i)->text(QAccessible::Name)});
        }
    }
    QCOMPARE(children, expected);

    // The box is taken by its place in the window's list of children, right behind the label, as
    // the list above has it.
    QAccessibleInterface *box = window->child(1);
    const auto labels = box->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first().first->object(), started.form->findChild<QLabel *>("lblName"));
    QCOMPARE(box->relations(QAccessible::Controller).size(), 0);
    QCOMPARE(box->relations(QAccessible::Controlled).size(), 0);

    QCOMPARE(started.Button(0)->toolTip(), QStringLiteral("Renew (F5)"));

    // BACK and NEXT tell where they go, the changed digits marked, after every edit.
    QLineEdit *address = started.Box();
    address->setFocus();
    address->selectAll();
    // The whole text is selected first, so the typed address replaces it and the previews are
    // worked out anew while typing.
    QTest::keyClicks(address, QStringLiteral("https://e.example/img009.jpg"));
    QCOMPARE(
        started.Button(1)->toolTip(),
        QStringLiteral("<qt>Back (Alt+Left)<div "
                       "style=\"white-space:pre\">https://e.example/img00<b>8</b>.jpg</div></qt>"));
    QCOMPARE(
        started.Button(2)->toolTip(),
        QStringLiteral("<qt>Next (Alt+Right)<div "
                       "style=\"white-space:pre\">https://e.example/img0<b>10</b>.jpg</div></qt>"));
    QCOMPARE(started.Button(2)->accessibleDescription(),
             QStringLiteral("https://e.example/img010.jpg"));
    // A slash at the end leaves no file name with an extension, so there is nothing to step and
    // both buttons say so.
    QTest::keyClick(address, Qt::Key_End);
    QTest::keyClicks(address, QStringLiteral("/"));
    QCOMPARE(started.Button(1)->toolTip(), QStringLiteral("<qt>Back (Alt+Left)<br>no number</qt>"));
    QCOMPARE(started.Button(2)->accessibleDescription(), QStringLiteral("no number"));
}

void FrmMainTest::controlGeometryFollowsStoredWidth_data()
{
    // The setting as stored, a text in twips; storedBack is what closing writes. The first row
    // asks for 4000 and gets 5500: 5500 / 15 is 366.7, so the box is 367 pixels wide, and with 10
    // pixels on either side the window is 387.
    QTest::addColumn<QString>("storedWidth");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<QRect>("back");
    QTest::addColumn<QRect>("renew");
    QTest::addColumn<QRect>("next");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QString>("storedBack");
    QTest::addColumn<bool>("onWideScreen");

    // Pixels at 15 twips a pixel, each edge at the nearest pixel of its twips edge.
    QTest::newRow("below the minimum gives 5500 twips")
        << "4000" << QRect(10, 30, 367, 25) << QRect(10, 60, 110, 30) << QRect(131, 60, 125, 30)
        << QRect(267, 60, 110, 30) << QSize(387, 100) << "5500" << false;
    // 6000 / 15 is 400 pixels for the box and 420 for the window. BACK stays at the left edge of
    // the box, NEXT ends at its right edge, and RENEW stands between them.
    QTest::newRow("6000 twips") << "6000" << QRect(10, 30, 400, 25) << QRect(10, 60, 110, 30)
                                << QRect(147, 60, 125, 30) << QRect(300, 60, 110, 30)
                                << QSize(420, 100) << "6000" << false;
    // The text is read as a number, so 10000 / 15 gives 667 pixels. What goes back is "10000", not
    // the "1e4" that was read.
    QTest::newRow("1e4 reads as 10000 twips")
        << "1e4" << QRect(10, 30, 667, 25) << QRect(10, 60, 110, 30) << QRect(281, 60, 125, 30)
        << QRect(567, 60, 110, 30) << QSize(687, 100) << "10000" << false;
    // The primary screen is 800 pixels wide: the window keeps 8 pixels a side for a frame.
    // A width bounded by the screen alone goes back as it was read.
    QTest::newRow("wider than the screen is bounded by it and kept")
        << "99999999999" << QRect(10, 30, 764, 25) << QRect(10, 60, 110, 30)
        << QRect(329, 60, 125, 30) << QRect(664, 60, 110, 30) << QSize(784, 100) << "99999999999"
        << false;
    // 20000 / 15 would be 1333 pixels. The screen leaves 800 - 2 * 8 = 784 for the window and,
    // less the two margins of 10, 764 for the box.
    QTest::newRow("wider than the small screen is bounded by it and kept")
        << "20000" << QRect(10, 30, 764, 25) << QRect(10, 60, 110, 30) << QRect(329, 60, 125, 30)
        << QRect(664, 60, 110, 30) << QSize(784, 100) << "20000" << false;
    // The second screen, 1920 pixels wide, is where the saved placement puts the window.
    QTest::newRow("placed on the wide screen where it fits, shown whole")
        << "20000" << QRect(10, 30, 1333, 25) << QRect(10, 60, 110, 30) << QRect(614, 60, 125, 30)
        << QRect(1233, 60, 110, 30) << QSize(1353, 100) << "20000" << true;
    // 30000 / 15 is 2000 pixels, more than even this screen holds: 1920 - 16 leaves 1904 for the
    // window and 1884 for the box. The row before fits, as 1333 + 20 is 1353.
    QTest::newRow("placed on the wide screen, bounded by that screen and kept")
        << "30000" << QRect(10, 30, 1884, 25) << QRect(10, 60, 110, 30) << QRect(889, 60, 125, 30)
        << QRect(1784, 60, 110, 30) << QSize(1904, 100) << "30000" << true;
}

void FrmMainTest::controlGeometryFollowsStoredWidth()
{
    QFETCH(QString, storedWidth);
    QFETCH(QRect, box);
    QFETCH(QRect, back);
    QFETCH(QRect, renew);
    QFETCH(QRect, next);
    QFETCH(QSize, client);
    QFETCH(QString, storedBack);
    QFETCH(bool, onWideScreen);

    // The rows are worked out for two screens, 800 and 1920 pixels wide, so the test has to be run
    // on a platform set up that way. Checking it here keeps a wrong set-up from looking like wrong
    // geometry.
    QCOMPARE(QGuiApplication::screens().size(), 2);
    // 900 lies beyond the 800 pixels of the primary screen, so a window placed here is on the
    // second one.
    const QPoint wideScreenPlace(900, 100);
    Started started({{QStringLiteral("TEXT-WIDTH"), storedWidth}}, {},
                    ComponentError::kCannotCreateComponent, false,
                    onWideScreen ? std::optional<QPoint>(wideScreenPlace) : std::nullopt);
    started.LoadAndShow();
    // The window has to be on the planned screen before its sizes mean anything, because that
    // screen sets the limit.
    QCOMPARE(started.form->screen()->geometry().width(), onWideScreen ? 1920 : 800);

    QCOMPARE(started.Box()->geometry(), box);
    QCOMPARE(started.Button(1)->geometry(), back);
    QCOMPARE(started.Button(0)->geometry(), renew);
    QCOMPARE(started.Button(2)->geometry(), next);
    QCOMPARE(started.form->size(), client);
    QCOMPARE(started.form->findChild<QLabel *>(QStringLiteral("lblName"))->pos(), QPoint(10, 8));

    // Closing writes the width to the fake's settings, from which the next line reads it.
    started.form->close();
    QCOMPARE(started.state.settings.value(QStringLiteral("TEXT-WIDTH")), storedBack);
}

namespace {

frmMain *TheMainWindow()
{
    // Visibility is not asked for, so the form is also found during the splash and the error box,
    // while it is still hidden.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *form = qobject_cast<frmMain *>(window)) {
            return form;
        }
    }
    return nullptr;
}

} // namespace

// One life: what the user sees decides the stage, and only the loaded window takes commands.
void FrmMainTest::stageFollowsWhatIsOnScreen()
{
    using Stage = frmMain::Stage;
    {
        std::optional<Stage> duringSplash;
        // Made before Started, because the splash shows inside that constructor. The stage is read
        // through TheMainWindow(), as started cannot be used until its constructor has returned.
        auto splashWatcher = std::make_unique<WindowCloser>(
            QStringLiteral("frmLogo"), [&] { duringSplash = TheMainWindow()->CurrentStage(); });
        Started started;
        // Stops this watcher before the version window comes up. That window has the same object
        // name, and the watcher would take it for the splash and overwrite what it noted.
        splashWatcher.reset();
        QCOMPARE(duringSplash, std::optional<Stage>(Stage::Splash));
        // Initialised but not loaded: the splash is over, and commands are still refused.
        QCOMPARE(started.form->CurrentStage(), Stage::Starting);
        QVERIFY(!started.form->CanTakeCommands());

        started.LoadAndShow();
        QCOMPARE(started.form->CurrentStage(), Stage::Loaded);
        QVERIFY(started.form->CanTakeCommands());

        std::optional<Stage> duringVersion;
        // Starts as the opposite of what is expected, so that a callback which never ran could not
        // let the check pass.
        bool commandsDuringVersion = true;
        WindowCloser versionWatcher(QStringLiteral("frmLogo"), [&] {
            duringVersion = started.form->CurrentStage();
            commandsDuringVersion = started.form->CanTakeCommands();
        });
        started.form->findChild<QAction *>(QStringLiteral("popVersion"))->trigger();
        QTRY_COMPARE(versionWatcher.closed, 1);
        // The version window's close and the return to Loaded need not fall into the same moment,
        // so the stage is waited for.
        QTRY_COMPARE(started.form->CurrentStage(), Stage::Loaded);
        QCOMPARE(duringVersion, std::optional<Stage>(Stage::VersionDisplay));
        QVERIFY(!commandsDuringVersion);

        started.form->close();
        QCOMPARE(started.form->CurrentStage(), Stage::Ended);
        QVERIFY(!started.form->CanTakeCommands());
    }

    // The block above has ended and taken its window with it, so TheMainWindow() can find none but
    // the failing one from here on.
    std::optional<Stage> duringErrorBox;
    QTimer boxWatcher;
    boxWatcher.setInterval(10);
    connect(&boxWatcher, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            // Read before accept(), because accepting ends the box's event loop and start-up moves
            // on to its end.
            duringErrorBox = TheMainWindow()->CurrentStage();
            box->accept();
        }
    });
    // Must run before the next line, whose constructor does not return until the box has been
    // accepted.
    boxWatcher.start();
    Started failed({}, QStringLiteral("CreateSysWindow"));
    QCOMPARE(duringErrorBox, std::optional<Stage>(Stage::ErrorBox));
    // A failed start ends without ever having been Loaded.
    QCOMPARE(failed.form->CurrentStage(), Stage::Ended);
}


void FrmMainTest::stepByNWherever_data()
{
    // stored: STEP-SIZE as the file has it (null: none); address: the box, a selection in "["
    // and "]"; events: N and B click NEXT and BACK, > and < are Alt+Right and Alt+Left, n and b
    // are --next and --back from outside ("n=3": --next=3), "S5" chooses the size 5 in the menu
    // (another one through its dialog); boxes: the box after each event, the chosen run in "["
    // and "]"; storedAfter: STEP-SIZE as the close stores it.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("storedAfter");

    QTest::newRow("the menu's sizes, the buttons and the keys, zero-filled")
        << QString() << "http://e.com/p/img0098.jpg"
        << QStringList{"N", "S5", "N", "<", "S10", "B", ">"}
        << QStringList{"http://e.com/p/img0099.jpg", "http://e.com/p/img0099.jpg",
                       "http://e.com/p/img0104.jpg", "http://e.com/p/img0099.jpg",
                       "http://e.com/p/img0099.jpg", "http://e.com/p/img0089.jpg",
                       "http://e.com/p/img0099.jpg"}
        << "10";
    QTest::newRow("--next=N and --back=N step by N once and store nothing")
        << "2" << "http://e.com/p/img010.jpg" << QStringList{"n=3", "n", "b=10", "B"}
        << QStringList{"http://e.com/p/img013.jpg", "http://e.com/p/img015.jpg",
                       "http://e.com/p/img005.jpg", "http://e.com/p/img003.jpg"}
        << "2";
    QTest::newRow("another size typed in, the chosen number, from outside too")
        << "1" << "https://e.com/2024/[05]/img007.jpg" << QStringList{"S7", "N", "b", "n=1"}
        << QStringList{"https://e.com/2024/[05]/img007.jpg", "https://e.com/2024/[12]/img007.jpg",
                       "https://e.com/2024/[05]/img007.jpg", "https://e.com/2024/[06]/img007.jpg"}
        << "7";
    QTest::newRow("below zero as with one: the sign in the head")
        << "5" << "https://e.com/p/[3]/a.png" << QStringList{"B", "N", "<"}
        << QStringList{"https://e.com/p/-[2]/a.png", "https://e.com/p/-[7]/a.png",
                       "https://e.com/p/-[2]/a.png"}
        << "5";
    QTest::newRow("the largest size, exact for a long run")
        << "2147483647" << "http://e.com/p/img99999999999999999999.jpg" << QStringList{"N", "b"}
        << QStringList{"http://e.com/p/img100000000002147483646.jpg",
                       "http://e.com/p/img099999999999999999999.jpg"}
        << "2147483647";
}

// The step size counts for every BACK and NEXT (the buttons, their keys, the commands from
// outside), chosen in the menu or stored; --next=N and --back=N step by their own N once; the
// previews show where the step goes; the close stores the chosen size.
void FrmMainTest::stepByNWherever()
{
    QFETCH(QString, stored);
    QFETCH(QString, address);
    QFETCH(QStringList, events);
    QFETCH(QStringList, boxes);
    QFETCH(QString, storedAfter);

    QMap<QString, QString> settings{{QStringLiteral("WEB-ADDRESS"), ReadMarked(address).address}};
    if (!stored.isNull()) {
        settings.insert(QStringLiteral("STEP-SIZE"), stored);
    }
    Started started(settings);
    started.LoadAndShow();
    if (ReadMarked(address).start >= 0) {
        started.Select(address);
    }
    QStringList opened;
    for (qsizetype i = 0; i < events.size(); ++i) {
        const QString &event = events.at(i);
        const QString expected = ReadMarked(boxes.at(i)).address;
        if (event.startsWith(u'S')) {
            QVERIFY(ChooseStepSize(*started.form, event.mid(1).toInt()));
        } else if (event == u"N" || event == u"B") {
            QCOMPARE(started.Button(event == u"B" ? 1 : 2)->accessibleDescription(), expected);
            QTest::mouseClick(started.Button(event == u"B" ? 1 : 2), Qt::LeftButton);
        } else if (event == u">" || event == u"<") {
            QCOMPARE(started.Button(event == u"<" ? 1 : 2)->accessibleDescription(), expected);
            QTest::keyClick(started.form->windowHandle(),
                            event == u"<" ? Qt::Key_Left : Qt::Key_Right, Qt::AltModifier);
        } else {
            QCOMPARE(AnswerOf(*started.form, StepRequest(event)),
                     (ChannelAnswer{ChannelAnswer::Result::Done, expected}));
        }
        QTRY_COMPARE(MarkedText(*started.MarkingBox()), boxes.at(i));
        if (!event.startsWith(u'S')) {
            opened.append("OpenAddress \"" + expected + "\"");
        }
    }
    QCOMPARE(started.state.Calls(QStringLiteral("OpenAddress")), opened);
    QVERIFY(started.form->close());
    QCOMPARE(started.state.settings.value(QStringLiteral("STEP-SIZE")), storedAfter);
}

void FrmMainTest::stepSettingsKeepWhatWasRead_data()
{
    // size, skip: the stored texts (null: none); change: what the user does in the menu ("S2"
    // chooses the size 2, "skip" toggles the skipping); checked: the menu's checked items
    // after it; sizeAfter, skipAfter: what the close stores.
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("skip");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("sizeAfter");
    QTest::addColumn<QString>("skipAfter");

    QTest::newRow("none stored: by 1, not skipping")
        << QString() << QString() << QString() << QStringList{"Step by 1"} << "1" << "0";
    QTest::newRow("5 with a leading zero, skipping: kept as written")
        << "05" << "1" << QString() << QStringList{"Step by 5", "Skip missing pages"} << "05"
        << "1";
    QTest::newRow("a size of its own, and a skip that is no 1")
        << "7" << "yes" << QString() << QStringList{"Step by 7…"} << "7" << "yes";
    QTest::newRow("sizes that are none read as 1 and stay as written")
        << "2147483648" << "" << QString() << QStringList{"Step by 1"} << "2147483648" << "";
    QTest::newRow("0 reads as 1") << "0" << "0" << QString() << QStringList{"Step by 1"} << "0"
                                  << "0";
    QTest::newRow("a size chosen replaces what was read")
        << "abc" << "yes" << "S2" << QStringList{"Step by 2"} << "2" << "yes";
    QTest::newRow("skipping turned on") << "3" << "no" << "skip"
                                        << QStringList{"Step by 3…", "Skip missing pages"} << "3"
                                        << "1";
    QTest::newRow("skipping turned off") << "10" << "1" << "skip" << QStringList{"Step by 10"}
                                         << "10" << "0";
}

// What the settings file holds shows in the menu, and the close stores it back byte for byte
// unless the user changed it there.
void FrmMainTest::stepSettingsKeepWhatWasRead()
{
    QFETCH(QString, size);
    QFETCH(QString, skip);
    QFETCH(QString, change);
    QFETCH(QStringList, checked);
    QFETCH(QString, sizeAfter);
    QFETCH(QString, skipAfter);

    QMap<QString, QString> settings;
    if (!size.isNull()) {
        settings.insert(QStringLiteral("STEP-SIZE"), size);
        settings.insert(QStringLiteral("SKIP-MISSING"), skip);
    }
    Started started(settings);
    started.LoadAndShow();
    if (change.startsWith(u'S')) {
        QVERIFY(ChooseStepSize(*started.form, change.mid(1).toInt()));
    } else if (change == u"skip") {
        PopupItem(*started.form, QStringLiteral("popSkipMissing"))->trigger();
    }
    QVERIFY(PopupItem(*started.form, QStringLiteral("popSkipMissing")));
    QStringList shown;
    for (const QAction *item : started.Popup()->actions()) {
        if (item->isChecked()) {
            shown << item->text();
        }
    }
    QCOMPARE(shown, checked);
    QVERIFY(started.form->close());
    QCOMPARE(started.state.settings.value(QStringLiteral("STEP-SIZE")), sizeAfter);
    QCOMPARE(started.state.settings.value(QStringLiteral("SKIP-MISSING")), skipAfter);
}

void FrmMainTest::skippingLandsOnTheFirstPageThere_data()
{
    // from: the number in the box; size: the stored step size; command: N or B clicked, n or b
    // from outside; outcome and
    // candidate: the search's result; candidates: the addresses the search was asked about
    // (their numbers); box: the number in the box after it; opened: whether that was opened;
    // message: the message bar's outcome afterwards (empty: none).
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("candidate");
    QTest::addColumn<QList<int>>("candidates");
    QTest::addColumn<int>("box");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("message");

    using Outcome = PageSearchResult::Outcome;
    const QList<int> next{8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    QTest::newRow("the next page is there")
        << 7 << 1 << "N" << int(Outcome::Present) << 0 << next << 8 << true << QString();
    QTest::newRow("three missing")
        << 7 << 1 << "N" << int(Outcome::Present) << 3 << next << 11 << true
        << "Skipped 3 missing pages: img008.jpg to img010.jpg";
    QTest::newRow("one missing, BACK")
        << 17 << 1 << "B" << int(Outcome::Present) << 1
        << QList<int>{16, 15, 14, 13, 12, 11, 10, 9, 8, 7} << 15 << true
        << "Skipped a missing page: img016.jpg";
    QTest::newRow("two apart, from outside")
        << 7 << 2 << "n" << int(Outcome::Present) << 2
        << QList<int>{9, 11, 13, 15, 17, 19, 21, 23, 25, 27} << 13 << true
        << "Skipped 2 missing pages: img009.jpg to img011.jpg";
    QTest::newRow("a check that stopped opens the page unchecked")
        << 7 << 1 << "N" << int(Outcome::Stopped) << 1 << next << 9 << true
        << "Skipped a missing page: img008.jpg; opened img009.jpg unchecked. The server did not "
           "answer within 2 seconds.";
    QTest::newRow("stopped at the first")
        << 7 << 1 << "n" << int(Outcome::Stopped) << 0 << next << 8 << true
        << "Opened img008.jpg unchecked. The server did not answer within 2 seconds.";
    QTest::newRow("all ten missing")
        << 7 << 1 << "N" << int(Outcome::AllMissing) << 9 << next << 17 << false
        << "The next 10 pages are missing: img008.jpg to img017.jpg. The box holds the last of "
           "them; NEXT goes on from there.";
    QTest::newRow("all ten missing, BACK from outside")
        << 107 << 10 << "b" << int(Outcome::AllMissing) << 9
        << QList<int>{97, 87, 77, 67, 57, 47, 37, 27, 17, 7} << 7 << false
        << "The previous 10 pages are missing: img097.jpg to img007.jpg. The box holds the last "
           "of them; BACK goes on from there.";
}

// With skipping on, a step asks about the pages N apart and lands on the one the search found:
// the box holds it as one edit (Ctrl+Z brings the old address back), it opens (not when all
// are missing), the bar says what was skipped, a command from outside answers once the search
// has ended; the next step goes on from the box.
void FrmMainTest::skippingLandsOnTheFirstPageThere()
{
    QFETCH(int, from);
    QFETCH(int, size);
    QFETCH(QString, command);
    QFETCH(int, outcome);
    QFETCH(int, candidate);
    QFETCH(QList<int>, candidates);
    QFETCH(int, box);
    QFETCH(bool, opened);
    QFETCH(QString, message);
    const auto page = [](int number) {
        return QStringLiteral("http://e.com/p/img%1.jpg").arg(number, 3, 10, QChar(u'0'));
    };
    const QString before = page(from);
    Started started({{QStringLiteral("WEB-ADDRESS"), before},
                     {QStringLiteral("STEP-SIZE"), QString::number(size)},
                     {QStringLiteral("SKIP-MISSING"), QStringLiteral("1")}});
    started.LoadAndShow();
    std::optional<ChannelAnswer> answer;
    if (command.isUpper()) {
        QTest::mouseClick(started.Button(command == u"B" ? 1 : 2), Qt::LeftButton);
    } else {
        started.form->Commands().CarryOut(StepRequest(command), [&](const ChannelAnswer &given) {
            answer = given;
        });
    }
    QVERIFY(started.state.pageSearch);
    QStringList asked;
    for (const int number : candidates) {
        asked << page(number);
    }
    QCOMPARE(started.state.pageSearch->candidates, asked);
    // Nothing changes while the search runs.
    QCOMPARE(started.Box()->text(), before);
    QVERIFY(!answer);

    started.state.AnswerPageSearch(
        {PageSearchResult::Outcome(outcome), candidate,
         outcome == int(PageSearchResult::Outcome::Stopped)
             ? QStringLiteral("The server did not answer within 2 seconds.")
             : QString()});
    const QString landed = page(box);
    QCOMPARE(started.Box()->text(), landed);
    QCOMPARE(started.state.Calls(QStringLiteral("OpenAddress")),
             opened ? QStringList{"OpenAddress \"" + landed + "\""} : QStringList());
    QCOMPARE(OutcomeShown(*started.form), message);
    if (!command.isUpper()) {
        QTRY_VERIFY(answer);
        QCOMPARE(*answer, (opened ? ChannelAnswer{ChannelAnswer::Result::Done, landed}
                                  : ChannelAnswer{ChannelAnswer::Result::Failed, message}));
    }

    // The next step goes on from the box.
    QTest::mouseClick(started.Button(2), Qt::LeftButton);
    QVERIFY(started.state.pageSearch);
    QCOMPARE(started.state.pageSearch->candidates.first(),
             QString::fromStdU16String([&] {
                 std::u16string next = landed.toStdU16String();
                 StepAddressNumber(next, size);
                 return next;
             }()));
    QTest::keyClick(started.form->windowHandle(), Qt::Key_Escape);
    QVERIFY(!started.state.pageSearch);

    // One edit: Ctrl+Z brings the address before the step back.
    started.Box()->setFocus();
    QTest::keyClick(started.Box(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(started.Box()->text(), before);
}

void FrmMainTest::searchEndsWithoutOpening_data()
{
    // way: what ends the search; opened: what the window opened then; box: the box afterwards;
    // searching: whether a search runs afterwards (the new command's).
    QTest::addColumn<QString>("way");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("searching");

    const QString page = QStringLiteral("http://e.com/p/img007.jpg");
    QTest::newRow("Escape") << "Escape" << QStringList() << page << false;
    QTest::newRow("the message's close button") << "close message" << QStringList() << page
                                                << false;
    QTest::newRow("an edit of the box") << "edit" << QStringList() << "x" << false;
    QTest::newRow("a second NEXT runs from the box") << "NEXT" << QStringList() << page << true;
    QTest::newRow("RENEW opens the box as it stands")
        << "RENEW" << QStringList{"OpenAddress \"" + page + "\""} << page << false;
    QTest::newRow("an address from outside") << "address" << QStringList()
                                             << "http://e.com/q/1.jpg" << false;
    QTest::newRow("the version display") << "version" << QStringList() << page << false;
    QTest::newRow("the close") << "close" << QStringList() << page << false;
}

// A search that something else ends opens nothing and leaves nothing waiting: the command that
// started it (here from outside) is answered at once, the component's search is cancelled, and
// a new command runs from the box as it stands.
void FrmMainTest::searchEndsWithoutOpening()
{
    QFETCH(QString, way);
    QFETCH(QStringList, opened);
    QFETCH(QString, box);
    QFETCH(bool, searching);

    const QString page = QStringLiteral("http://e.com/p/img007.jpg");
    Started started({{QStringLiteral("WEB-ADDRESS"), page},
                     {QStringLiteral("SKIP-MISSING"), QStringLiteral("1")}});
    started.LoadAndShow();
    std::optional<ChannelAnswer> answer;
    started.form->Commands().CarryOut(StepRequest(QStringLiteral("n")),
                                      [&](const ChannelAnswer &given) { answer = given; });
    QVERIFY(started.state.pageSearch);
    const QStringList candidates = started.state.pageSearch->candidates;
    QVERIFY(!answer);

    if (way == u"Escape") {
        QTest::keyClick(started.form->windowHandle(), Qt::Key_Escape);
    } else if (way == u"close message") {
        started.state.pageSearch->asking(0);
        QTRY_VERIFY(!OutcomeShown(*started.form).isEmpty());
        QTest::mouseClick(started.form->findChild<QWidget *>(QStringLiteral("outcomeMessage"))
                              ->findChild<QAbstractButton *>(QStringLiteral("messageClose")),
                          Qt::LeftButton);
    } else if (way == u"edit") {
        started.Box()->setFocus();
        QTRY_VERIFY(started.Box()->hasFocus());
        QCoreApplication::processEvents();
        started.Box()->selectAll();
        QTest::keyClick(started.Box(), Qt::Key_X);
    } else if (way == u"NEXT") {
        QTest::mouseClick(started.Button(2), Qt::LeftButton);
    } else if (way == u"RENEW") {
        QTest::mouseClick(started.Button(0), Qt::LeftButton);
    } else if (way == u"address") {
        QCOMPARE(AnswerOf(*started.form, {ChannelRequest::Kind::Address, box}),
                 (ChannelAnswer{ChannelAnswer::Result::Done, box}));
    } else if (way == u"version") {
        WindowCloser versionCloser(QStringLiteral("frmLogo"));
        started.form->findChild<QAction *>(QStringLiteral("popVersion"))->trigger();
        QTRY_COMPARE(versionCloser.closed, 1);
        QTRY_COMPARE(started.form->CurrentStage(), frmMain::Stage::Loaded);
    } else {
        QVERIFY(started.form->close());
    }

    QVERIFY(answer);
    QCOMPARE(*answer, (ChannelAnswer{ChannelAnswer::Result::Failed,
                                     QStringLiteral("Stopped looking for the next page.")}));
    QCOMPARE(started.state.Calls(QStringLiteral("CancelPageSearch")).size(), 1);
    QCOMPARE(started.state.Calls(QStringLiteral("OpenAddress")), opened);
    QCOMPARE(started.Box()->text(), box);
    QCOMPARE(started.state.pageSearch.has_value(), searching);
    if (searching) {
        QCOMPARE(started.state.pageSearch->candidates, candidates);
    }
    // The search is over: no message says it is looking, and Escape has nothing left to end.
    QVERIFY(!OutcomeShown(*started.form).startsWith(QStringLiteral("Looking")));
    if (way != u"close") {
        QTest::keyClick(started.form->windowHandle(), Qt::Key_Escape);
        QCOMPARE(started.state.Calls(QStringLiteral("CancelPageSearch")).size(), searching ? 2 : 1);
    }
}

// A check that takes longer than a moment is told in the bar with the page's file name, and
// the message goes with the search.
void FrmMainTest::searchSaysWhatItLooksForAfterAMoment()
{
    Started started({{QStringLiteral("WEB-ADDRESS"), QStringLiteral("http://e.com/p/img007.jpg")},
                     {QStringLiteral("SKIP-MISSING"), QStringLiteral("1")}});
    started.LoadAndShow();
    QTest::keyClick(started.form->windowHandle(), Qt::Key_Left, Qt::AltModifier);
    QVERIFY(started.state.pageSearch);
    started.state.pageSearch->asking(0);
    // Not at once: a quick check says nothing.
    QCOMPARE(OutcomeShown(*started.form), QString());
    QTRY_COMPARE(OutcomeShown(*started.form),
                 QStringLiteral("Looking for the previous page: img006.jpg"));
    started.state.pageSearch->asking(1);
    QTRY_COMPARE(OutcomeShown(*started.form),
                 QStringLiteral("Looking for the previous page: img005.jpg"));
    started.state.AnswerPageSearch({PageSearchResult::Outcome::Present, 1, {}});
    QCOMPARE(OutcomeShown(*started.form),
             QStringLiteral("Skipped a missing page: img006.jpg"));
    QCOMPARE(started.Box()->text(), QStringLiteral("http://e.com/p/img005.jpg"));
}

// Makes a full QApplication, which the widgets, menus and message boxes of these tests need.
QTEST_MAIN(FrmMainTest)
#include "tst_frm_main.moc"
