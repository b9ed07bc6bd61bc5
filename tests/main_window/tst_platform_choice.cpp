#include "platform_choice.h"

#include <QTest>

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
    QTest::addColumn<QList<QByteArray>>("expected");

    QTest::newRow("no choice: the list follows the program's own arguments")
        << QByteArray() << QByteArray(":0")
        << QList<QByteArray>{"varnatel", "-style", "fusion", "-platform", "xcb;wayland"};
    QTest::newRow("an empty choice counts as none, as for Qt")
        << QByteArray("") << QByteArray()
        << QList<QByteArray>{"varnatel", "-style", "fusion", "-platform", "wayland;xcb"};
    QTest::newRow("the user's choice: the arguments as they came")
        << QByteArray("wayland") << QByteArray(":0")
        << QList<QByteArray>{"varnatel", "-style", "fusion"};
}

// The command line QApplication gets: the program's arguments unchanged, the platform list
// after them only when the user chose none, and a null pointer at the end.
void TestPlatformChoice::arguments()
{
    QFETCH(QByteArray, userChoice);
    QFETCH(QByteArray, display);
    QFETCH(QList<QByteArray>, expected);

    SetEnvironment("QT_QPA_PLATFORM", userChoice);
    SetEnvironment("DISPLAY", display);
    QByteArray name("varnatel"), option("-style"), value("fusion");
    char *argv[] = {name.data(), option.data(), value.data(), nullptr};

    PlatformArguments arguments(3, argv);
    QList<QByteArray> seen;
    for (int i = 0; i < arguments.Count(); ++i) {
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

QTEST_GUILESS_MAIN(TestPlatformChoice)

#include "tst_platform_choice.moc"
