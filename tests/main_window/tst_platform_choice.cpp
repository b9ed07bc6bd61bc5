/*
 * Checks which Qt platform plugins are asked for, with and without an X display, and how that
 * request reaches the command line. One table-driven test passes plain values to
 * PreferredPlatforms; the other puts them into the process environment, builds PlatformArguments
 * from a C-style argv and reads the words back. A null QByteArray in the tables stands for an
 * unset variable. The environment is not restored between rows, so each arguments row sets both
 * variables before PlatformArguments is built.
 */
#include "platform_choice.h"

#include <QTest>
#include <vector>

using namespace varnatel;

class TestPlatformChoice : public QObject
{
    Q_OBJECT

private slots:
    void preferredPlatforms_data();
    void preferredPlatforms();
    void arguments_data();
    void arguments();

private:
    void SetEnvironment(const QByteArray &name, const QByteArray &value);
};

void TestPlatformChoice::preferredPlatforms_data()
{
    QTest::addColumn<QByteArray>("userChoice");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("platforms");

    QTest::newRow("no choice, an X display: X11 first")
        << QByteArray() << QByteArray(":0") << QByteArray("xcb;wayland");
    QTest::newRow("no choice, no X display: Wayland first")
        << QByteArray() << QByteArray() << QByteArray("wayland;xcb");
    // From here the user has chosen, so no list is expected; QByteArray compares null and empty as
    // equal, so either passes.
    QTest::newRow("the user's wayland beside Xwayland")
        << QByteArray("wayland") << QByteArray(":1") << QByteArray();
    QTest::newRow("the user's xcb without an X display")
        << QByteArray("xcb") << QByteArray() << QByteArray();
    QTest::newRow("the user's own list with plugin arguments")
        << QByteArray("wayland-egl:nodecorations;xcb") << QByteArray(":0") << QByteArray();
}

void TestPlatformChoice::preferredPlatforms()
{
    QFETCH(QByteArray, userChoice);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, platforms);

    QCOMPARE(PreferredPlatforms(userChoice, display), platforms);
}

void TestPlatformChoice::arguments_data()
{
    QTest::addColumn<QByteArray>("userChoice");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QList<QByteArray>>("given");
    QTest::addColumn<QList<QByteArray>>("expected");

    const QList<QByteArray> plain{"varnatel", "-style", "fusion"};
    QTest::newRow("no choice: the list follows the program's own arguments")
        << QByteArray() << QByteArray(":0") << plain
        << QList<QByteArray>{"varnatel", "-style", "fusion", "-platform", "xcb;wayland"};
    // QByteArray("") is empty but not null, so SetEnvironment calls qputenv here instead of
    // removing the variable.
    QTest::newRow("an empty choice counts as none, as for Qt")
        << QByteArray("") << QByteArray() << plain
        << QList<QByteArray>{"varnatel", "-style", "fusion", "-platform", "wayland;xcb"};
    QTest::newRow("the user's choice: the arguments as they came")
        << QByteArray("wayland") << QByteArray(":0") << plain << plain;
    const QList<QByteArray> named{"varnatel", "-platform", "wayland", "--next"};
    QTest::newRow("-platform on the command line wins")
        << QByteArray() << QByteArray(":0") << named << named;
    const QList<QByteArray> doubleDash{"varnatel", "--platform", "offscreen"};
    QTest::newRow("--platform on the command line wins over QT_QPA_PLATFORM")
        << QByteArray("xcb") << QByteArray(":0") << doubleDash << doubleDash;
    // With no value after it, the word does not count as a choice: two words go in, and four come
    // out.
    QTest::newRow("-platform as the last word names nothing")
        << QByteArray() << QByteArray(":0") << QList<QByteArray>{"varnatel", "-platform"}
        << QList<QByteArray>{"varnatel", "-platform", "-platform", "xcb;wayland"};
}

// The command line QApplication gets: the program's arguments unchanged, the platform list
// after them only when the user chose none, and a null pointer at the end.
void TestPlatformChoice::arguments()
{
    QFETCH(QByteArray, userChoice);
    QFETCH(QByteArray, display);
    QFETCH(QList<QByteArray>, given);
    QFETCH(QList<QByteArray>, expected);

    SetEnvironment("QT_QPA_PLATFORM", userChoice);
    SetEnvironment("DISPLAY", display);
    // The pointers lead into the byte arrays of given, so that list must stay alive and unmodified
    // while argv is in use.
    std::vector<char *> argv;
    for (QByteArray &argument : given) {
        argv.push_back(argument.data());
    }
    // The terminator is left out of the count passed below, as with main's argc and argv.
    argv.push_back(nullptr);

    PlatformArguments arguments(int(given.size()), argv.data());
    QList<QByteArray> seen;
    for (int i = 0; i < arguments.Count(); ++i) {
        // Each word is copied into a QByteArray, so the comparison is of text, not of pointers.
        seen.append(arguments.Values()[i]);
    }
    QCOMPARE(seen, expected);
    QCOMPARE(arguments.Values()[arguments.Count()], nullptr);
}

void TestPlatformChoice::SetEnvironment(const QByteArray &name, const QByteArray &value)
{
    if (value.isNull()) {
        qunsetenv(name.constData());
    } else {
        qputenv(name.constData(), value);
    }
}

// Without a GUI application no platform plugin is loaded, so the rows can name any platform, even
// on a machine with no display.
QTEST_GUILESS_MAIN(TestPlatformChoice)

#include "tst_platform_choice.moc"
