// The window services of the Tovrane components on a real (offscreen) screen: placement saved
// and restored in the settings file and kept on screen, the window option, text selection.

#include "application_object.h"
#include "component_error.h"
#include "initialised_components.h"
#include "profile_format.h"
#include "tovrane_window.h"

#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace varnatel;
using namespace varnatel::testing;

namespace {

// Restore and Save each build a fresh component, so a position can reach a later Restore only
// through the file, as it would between two runs of the program.
std::unique_ptr<TovraneWindow> NewWindowComponent()
{
    auto component = std::make_unique<TovraneWindow>();
    InitAsTheProgramDoes(*component);
    return component;
}

// A call that leaves outValue untouched also counts as not restored, because an invalid QVariant
// converts to false. Exceptions pass straight through to the test.
bool Restore(QWidget &window, const QString &file)
{
    std::int32_t mode = 4;
    QVariant outValue;
    NewWindowComponent()->RestorePlacement(&window, file, mode, outValue);
    return outValue.toBool();
}

bool Save(QWidget &window, const QString &file)
{
    QVariant outValue;
    NewWindowComponent()->SavePlacement(&window, file, outValue);
    return outValue.toBool();
}

// Comparing the written count with the array size makes a partial write fail too. The QFile closes
// on return, so the bytes are flushed before a component reads the file.
bool WriteFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that can't be opened gives an empty ProfileData, so the caller notices it only when
// looking up a key.
ProfileData FileData(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? ParseProfile(f.readAll().toStdString()) : ProfileData();
}

QRect AvailableArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

/// A fixed-size window like the main window, with its size set before it is shown.
class FixedWindow : public QWidget
{
public:
    // Fixing the size in the constructor means that a restore before show() can already work with
    // 320 by 90.
    FixedWindow() { setFixedSize(320, 90); }
};

/// A text box that asks the window component to select its text when it gets the focus, as
/// the main window's address box does.
class SelectingBox : public QLineEdit
{
public:
    // Only a reference is kept, so the component must outlive the box.
    explicit SelectingBox(SysWindow &component) : m_component(component) {}

protected:
    // The base class runs first, so its own focus handling, which may change the selection, is
    // finished before SelectText is called.
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        m_component.SelectText(*this);
    }

private:
    SysWindow &m_component;
};

} // namespace

class TestTovraneWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again for every data row. Removing the
    // file keeps one row's placement from leaking into the next, and the "no file" row depends on
    // it.
    void init();
    void placementRoundTrip();
    void restoreKeepsTheWindowOnScreen_data();
    void restoreKeepsTheWindowOnScreen();
    void nothingUsableStoredLeavesTheWindow_data();
    void nothingUsableStoredLeavesTheWindow();
    void refusedArguments();
    void windowOptionFixesTheSize();
    void selectTextSelectsTheWholeText_data();
    void selectTextSelectsTheWholeText();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

void TestTovraneWindow::init()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("Varnatel.ini"));
    QFile::remove(m_file);
}

void TestTovraneWindow::placementRoundTrip()
{
    // The unrelated section is there to show that a save keeps the rest of the file; its value
    // holds a comma and slashes that must come back unchanged.
    QVERIFY(WriteFile(m_file, "[SYSTEM]\nWEB-ADDRESS=http://x/a,b.jpg\n"));
    FixedWindow shown;
    shown.move(100, 120);
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    // Read back after showing, since the platform may not put the window at exactly 100,120.
    const QPoint position = shown.pos();

    QVERIFY(Save(shown, m_file));

    const ProfileData data = FileData(m_file);
    QCOMPARE(data.at("PLACEMENT").at("LEFT"), std::to_string(position.x()));
    QCOMPARE(data.at("PLACEMENT").at("TOP"), std::to_string(position.y()));
    QCOMPARE(data.at("SYSTEM").at("WEB-ADDRESS"), std::string("http://x/a,b.jpg"));

    // The next run: a new window, sized by its layout, not shown yet.
    FixedWindow next;
    QVERIFY(Restore(next, m_file));
    QCOMPARE(next.pos(), position);
    QCOMPARE(next.size(), QSize(320, 90));
    // The position is compared both before and after showing: first to prove that Restore moved
    // the window, then to prove that adding the frame did not shift it.
    next.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next));
    QCOMPARE(next.pos(), position);
    QCOMPARE(next.frameGeometry().topLeft(), position);
}

void TestTovraneWindow::restoreKeepsTheWindowOnScreen_data()
{
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("top");

    QTest::newRow("far off every screen") << QByteArray("-2000000") << QByteArray("900000");
    QTest::newRow("from a larger screen, bottom right") << QByteArray("3500") << QByteArray("2000");
    // On a screen 800 wide, for example, a window 320 wide at 700 would end at 1020, leaving only
    // 100 pixels visible.
    QTest::newRow("mostly off to the right") << QByteArray("700") << QByteArray("40");
    QTest::newRow("caption above the screen") << QByteArray("50") << QByteArray("-20");
    QTest::newRow("just past the bottom edge") << QByteArray("50") << QByteArray("790");
    // These are the outermost values that still fit 32 bits. Adding the width to such a left edge
    // overflows a 32-bit int, so the correction has to cope with that.
    QTest::newRow("32-bit extremes") << QByteArray("2147483647") << QByteArray("-2147483648");
}

void TestTovraneWindow::restoreKeepsTheWindowOnScreen()
{
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, top);
    QVERIFY(WriteFile(m_file, "[PLACEMENT]\nLEFT=" + left + "\nTOP=" + top + "\n"));

    FixedWindow window;
    QVERIFY(Restore(window, m_file));
    // The frame's real extent is known only once the window is shown, so the check below has to
    // wait for it.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QVERIFY2(AvailableArea().contains(window.frameGeometry()),
             qPrintable(QStringLiteral("frame %1,%2 %3x%4 is not on the screen")
                            .arg(window.frameGeometry().x())
                            .arg(window.frameGeometry().y())
                            .arg(window.frameGeometry().width())
                            .arg(window.frameGeometry().height())));
    QCOMPARE(window.size(), QSize(320, 90));

    // Restoring again while it is shown keeps it where it is now.
    const QPoint placed = window.pos();
    // This save replaces the row's extreme values with the corrected position, so the second
    // restore must leave an already visible window alone.
    QVERIFY(Save(window, m_file));
    QVERIFY(Restore(window, m_file));
    QCOMPARE(window.pos(), placed);
}

void TestTovraneWindow::nothingUsableStoredLeavesTheWindow_data()
{
    QTest::addColumn<QByteArray>("content");

    // Empty content tells the test to skip WriteFile, so the file really is absent.
    QTest::newRow("no file") << QByteArray();
    QTest::newRow("no placement section") << QByteArray("[SYSTEM]\nTEXT-WIDTH=5500\n");
    QTest::newRow("left only") << QByteArray("[PLACEMENT]\nLEFT=10\n");
    QTest::newRow("not numbers") << QByteArray("[PLACEMENT]\nLEFT=abc\nTOP=1e3\n");
    QTest::newRow("empty values") << QByteArray("[PLACEMENT]\nLEFT=\nTOP=\n");
    // One more than the largest 32-bit value, 2147483647, which the on-screen test expects to be
    // accepted.
    QTest::newRow("beyond 32 bits") << QByteArray("[PLACEMENT]\nLEFT=2147483648\nTOP=0\n");
    // QByteArrayLiteral takes the length from the literal, so the embedded zero bytes are kept; a
    // plain C string would end after the first byte.
    QTest::newRow("garbage bytes") << QByteArrayLiteral("\xFF\0[PLACEMENT\0]\nLEFT=\x80\n");
}

void TestTovraneWindow::nothingUsableStoredLeavesTheWindow()
{
    QFETCH(QByteArray, content);
    if (!content.isEmpty()) {
        QVERIFY(WriteFile(m_file, content));
    }
    FixedWindow window;
    // The window is never shown here, so nothing but Restore could move it from this position.
    window.move(33, 44);

    QVERIFY(!Restore(window, m_file));
    QCOMPARE(window.pos(), QPoint(33, 44));
}

void TestTovraneWindow::refusedArguments()
{
    auto component = NewWindowComponent();
    FixedWindow window;
    QVariant outValue;
    // The window is valid while the mode is 0, and the mode is 4 once the window is null, so each
    // call has a single reason to be refused.
    std::int32_t mode = 0;
    QVERIFY_THROWS_EXCEPTION(ComponentError,
                             component->RestorePlacement(&window, m_file, mode, outValue));
    mode = 4;
    QVERIFY_THROWS_EXCEPTION(ComponentError,
                             component->RestorePlacement(nullptr, m_file, mode, outValue));
    QVERIFY_THROWS_EXCEPTION(ComponentError, component->SavePlacement(nullptr, m_file, outValue));

    // A relative file would depend on the current folder: nothing is written there.
    component->SavePlacement(&window, QStringLiteral("Varnatel.ini"), outValue);
    QVERIFY(!outValue.toBool());
    QVERIFY(!QFile::exists(QStringLiteral("Varnatel.ini")));
}

void TestTovraneWindow::windowOptionFixesTheSize()
{
    auto component = NewWindowComponent();
    QWidget window;
    window.resize(300, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto handle = std::int32_t(window.winId());

    // The return value is the previous state of the option: 0 for the first switch on, 1 for the
    // repeat and for the switch off, then 0 again. Switching on pins minimum and maximum to the
    // current 300 by 100; switching off puts the maximum back to Qt's "no limit" value.
    QCOMPARE(component->SetWindowOption(handle, true), 0);
    QCOMPARE(window.minimumSize(), QSize(300, 100));
    QCOMPARE(window.maximumSize(), QSize(300, 100));
    QCOMPARE(component->SetWindowOption(handle, true), 1);
    QCOMPARE(component->SetWindowOption(handle, false), 1);
    QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QCOMPARE(component->SetWindowOption(handle, false), 0);

    // A handle that matches no window is expected to give 0, the same as an option that was off,
    // and not an exception.
    std::int32_t unknown = handle + 1000;
    QCOMPARE(component->SetWindowOption(unknown, true), 0);
}

void TestTovraneWindow::selectTextSelectsTheWholeText_data()
{
    QTest::addColumn<bool>("byMouse");

    QTest::newRow("focus by mouse click") << true;
    QTest::newRow("focus by keyboard") << false;
}

void TestTovraneWindow::selectTextSelectsTheWholeText()
{
    QFETCH(bool, byMouse);
    auto component = NewWindowComponent();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *other = new QLineEdit(&window);
    // Created without a parent; addWidget hands it to the window, which then deletes it. The
    // component is declared before the window, so it is destroyed after the box that refers to it.
    auto *box = new SelectingBox(*component);
    layout->addWidget(other);
    layout->addWidget(box);
    box->setText(QStringLiteral("http://example.com/img007.jpg"));
    window.show();
    // Waits for activation, not just exposure, because a widget receives keyboard focus only in
    // the active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    QVERIFY(!box->hasSelectedText());

    if (byMouse) {
        // Focus arrives before the box handles the mouse press, and a press normally places the
        // cursor and clears the selection. The selected text has to survive that.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    } else {
        // Tab goes to the other box, which has the focus, and moves it on to the next widget in
        // the tab order.
        QTest::keyClick(other, Qt::Key_Tab);
    }

    QTRY_VERIFY(box->hasFocus());
    // Retries while events are processed, so a selection made after the focus event has returned
    // is accepted as well.
    QTRY_COMPARE(box->selectedText(), box->text());
}

QTEST_MAIN(TestTovraneWindow)
#include "tst_tovrane_window.moc"
