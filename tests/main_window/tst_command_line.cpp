// The command line as main() reads it before any window exists, the messages of the channel
// that carries it to the running instance (its requests and answers), and the session bus's
// address as the start reads it to ask the bus before Qt does.

#include "channel_request.h"
#include "command_line.h"
#include "session_bus_check.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace varnatel;

// Table-driven checks of three text-reading steps: program arguments become a CommandLine, JSON
// objects become a ChannelRequest or ChannelAnswer, and a session bus address becomes a socket
// name. Qt Test runs a function whose name ends in _data first, then the test of the same name
// once per row, so the two share nothing but the columns, matched by name and type. The JSON tests
// go both ways: what was read is written again and must equal the message it came from. No window,
// channel or bus connection is opened. The two enums are declared as meta-types because columns of
// the first table carry them.
Q_DECLARE_METATYPE(varnatel::CommandLine::Action)
Q_DECLARE_METATYPE(varnatel::ChannelRequest::Kind)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these pairs by name: a _data slot renamed without its test leaves the test
    // with no rows, and its QFETCH then fails.
    void read_data();
    void read();
    void requestMessages_data();
    void requestMessages();
    void answerMessages_data();
    void answerMessages();
    void sessionBusSocket_data();
    void sessionBusSocket();
};

// Rows hold the arguments without the program's name, which read() puts in front. The helper
// runs() fills rows that must be accepted, misuse() rows that must be turned down with an exact
// message, so a change of wording in ReadCommandLine has to be made here too.
void TestCommandLine::read_data()
{
    using Action = CommandLine::Action;
    using Kind = ChannelRequest::Kind;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("step");

    const QString address = QStringLiteral("https://example.com/img007.jpg");
    // A step of 0 stands for "no size given": plain --next expects 0, while --next=5 expects 5. A
    // user cannot ask for 0, as the --next=0 row shows, so the two cases stay distinct.
    const auto runs = [](const char *name, const QStringList &arguments, Kind kind,
                         const QString &address = {}, int step = 0) {
        QTest::newRow(name) << arguments << Action::Run << kind << address << QString() << step;
    };
    // Kind, address and step are mere fillers here, since read() compares them only when the
    // action is Run.
    const auto misuse = [](const char *name, const QStringList &arguments, const char *problem) {
        QTest::newRow(name) << arguments << Action::Misuse << Kind::Forward << QString()
                            << QString::fromUtf8(problem) << 0;
    };
    runs("nothing", {}, Kind::Forward);
    runs("--next", {"--next"}, Kind::Next);
    runs("--back", {"--back"}, Kind::Back);
    runs("--renew", {"--renew"}, Kind::Renew);
    runs("--take", {"--take"}, Kind::Take);
    runs("an address", {address}, Kind::Address, address);
    runs("an address trimmed", {" \t" + address + "\n"}, Kind::Address, address);
    // A command's word is turned down only when it is the whole argument: "next.jpg" passes as an
    // address, "next" further down does not.
    runs("a word that looks like an address", {"next.jpg"}, Kind::Address, "next.jpg");
    // An argument that is present but empty still counts as an address, unlike the first row,
    // where no argument at all gives Forward.
    runs("an empty address", {QString()}, Kind::Address);
    runs("an address after --", {"--", "-odd"}, Kind::Address, "-odd");
    // Both -platform and -style take the argument after them, and -reverse takes none. If "xcb" or
    // "fusion" were not skipped along with its option, it would count as an address and clash with
    // --next.
    runs("Qt's options are Qt's", {"-platform", "xcb", "-style", "fusion", "-reverse", "--next"},
         Kind::Next);
    runs("--next=5", {"--next=5"}, Kind::Next, {}, 5);
    // 2147483647 is the largest signed 32-bit value and the last step accepted; the row with
    // 2147483648 checks the first one beyond it.
    runs("--back=2147483647", {"--back=2147483647"}, Kind::Back, {}, 2147483647);
    runs("-next=007, one dash and zeros", {"-next=007"}, Kind::Next, {}, 7);
    // After -- a leading dash no longer makes an option, so the text is taken whole as an address
    // and the step stays 0.
    runs("--next=5 after -- is an address", {"--", "--next=5"}, Kind::Address, "--next=5");
    QTest::newRow("--help") << QStringList{"--help"} << Action::ShowUsage << Kind::Forward
                            << QString() << QString() << 0;
    // A request for help wins over a command beside it, instead of being reported as two things
    // asked at once.
    QTest::newRow("-h beside a command") << QStringList{"--next", "-h"} << Action::ShowUsage
                                         << Kind::Forward << QString() << QString() << 0;
    QTest::newRow("--version") << QStringList{"--version"} << Action::ShowVersion << Kind::Forward
                               << QString() << QString() << 0;
    misuse("unknown option", {"--bogus"}, "unknown option '--bogus'");
    // The message names the option as typed, with its single dash, but without "=1".
    misuse("unknown option with one dash and a value", {"-bogus=1"}, "unknown option '-bogus'");
    misuse("a value where none belongs", {"--renew=2"}, "Unexpected value after '--renew'.");
    misuse("--next=0", {"--next=0"},
           "invalid step '0' for '--next'; give a whole number from 1 to 2147483647");
    misuse("--next=-1", {"--next=-1"},
           "invalid step '-1' for '--next'; give a whole number from 1 to 2147483647");
    misuse("--next=abc", {"--next=abc"},
           "invalid step 'abc' for '--next'; give a whole number from 1 to 2147483647");
    misuse("--next=2147483648", {"--next=2147483648"},
           "invalid step '2147483648' for '--next'; give a whole number from 1 to 2147483647");
    // An equals sign with nothing after it is an error, not the same as leaving the step out.
    misuse("--back= without a number", {"--back="},
           "invalid step '' for '--back'; give a whole number from 1 to 2147483647");
    // A step has to be joined by an equals sign. Here "5" is an argument of its own and so an
    // address, which makes two requests.
    misuse("--next 5 is --next and an address", {"--next", "5"},
           "only one of --next, --back, --renew, --take and an address can be given");
    misuse("two steps, each with a size", {"--next=2", "--back=3"},
           "only one of --next, --back, --renew, --take and an address can be given");
    misuse("-platform without its value", {"-platform"}, "Missing value after '-platform'.");
    misuse("next without its dashes", {"next"}, "'next' is not an address; did you mean '--next'?");
    // The word is matched without regard to case; the message quotes it as typed but suggests the
    // lower-case option.
    misuse("Back without its dashes", {"Back"}, "'Back' is not an address; did you mean '--back'?");
    // The -- that lets "-odd" and "--next=5" through as addresses does not let a bare command word
    // through.
    misuse("renew without its dashes, after --", {"--", "renew"},
           "'renew' is not an address; did you mean '--renew'?");
    // Spaces around the word are removed before it is compared and quoted.
    misuse("help without its dashes", {" help "},
           "'help' is not an address; did you mean '--help'?");
    // Only a line break inside the address counts: the one at the end in the "an address trimmed"
    // row is cut off first.
    misuse("two addresses in one argument", {"http://a/1.jpg\nhttp://b/2.jpg"},
           "an address cannot hold a line break; give one address");
    misuse("two addresses", {address, address}, "only one address can be given");
    misuse("the same command twice", {"--next", "--next"},
           "only one of --next, --back, --renew, --take and an address can be given");
    misuse("a command and an address", {"--back", address},
           "only one of --next, --back, --renew, --take and an address can be given");
    misuse("--take and a step", {"--take", "--next"},
           "only one of --next, --back, --renew, --take and an address can be given");
    misuse("take without its dashes", {"take"}, "'take' is not an address; did you mean '--take'?");
}

// What the command line asks for; a misuse says what is wrong.
void TestCommandLine::read()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(ChannelRequest::Kind, kind);
    QFETCH(QString, address);
    QFETCH(QString, problem);
    QFETCH(int, step);

    const CommandLine line = ReadCommandLine(QStringList{"varnatel"} + arguments);
    QCOMPARE(line.action, action);
    // Compared for each action, so Run, ShowUsage and ShowVersion must leave the problem empty.
    QCOMPARE(line.problem, problem);
    if (action == CommandLine::Action::Run) {
        QCOMPARE(line.request.kind, kind);
        QCOMPARE(line.request.address, address);
        QCOMPARE(line.request.step, step);
    }
}

// Accepted rows are produced by Message() itself, refused ones are written by hand. Together they
// fix which keys may be left out: since an empty language list and a step of 0 are refused,
// Message() must omit both keys when a request has none, or its own output would not be read back.
void TestCommandLine::requestMessages_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");

    // The initializers give kind, address, languages and step in that order. The address with a
    // space, line break, quote, backslash and Japanese text checks that JSON escaping loses
    // nothing.
    for (const ChannelRequest &request :
         {ChannelRequest{}, ChannelRequest{ChannelRequest::Kind::Next, {}},
          ChannelRequest{ChannelRequest::Kind::Take, {}},
          ChannelRequest{ChannelRequest::Kind::Address, QStringLiteral("http://a/b c\nd\"\\ 日本.jpg")},
          ChannelRequest{ChannelRequest::Kind::Address, QString()},
          ChannelRequest{ChannelRequest::Kind::Renew, {}, {"ja", "en-US", "C"}},
          ChannelRequest{ChannelRequest::Kind::Address, QStringLiteral("http://a/1.jpg"),
                         {"sr@latin", "en_GB.UTF-8"}},
          ChannelRequest{ChannelRequest::Kind::Next, {}, {}, 5},
          ChannelRequest{ChannelRequest::Kind::Back, {}, {"ja"}, 2147483647}}) {
        const QByteArray json = QJsonDocument(request.Message()).toJson(QJsonDocument::Compact);
        QTest::newRow(json.constData()) << json << true;
    }
    QTest::newRow("an unknown type") << QByteArray(R"({"type":"forwards"})") << false;
    QTest::newRow("no type") << QByteArray(R"({"address":"http://a/"})") << false;
    QTest::newRow("a type that is no text") << QByteArray(R"({"type":1})") << false;
    // One key too many refuses the whole message; it is not skipped over.
    QTest::newRow("an unknown key") << QByteArray(R"({"type":"next","id":7})") << false;
    QTest::newRow("a type with an address it takes none of")
        << QByteArray(R"({"type":"next","address":"x"})") << false;
    // The key must be present even though its text may be empty, as the accepted row with an empty
    // address shows.
    QTest::newRow("an address without its value") << QByteArray(R"({"type":"address"})") << false;
    QTest::newRow("an address that is no text")
        << QByteArray(R"({"type":"address","address":["x"]})") << false;
    QTest::newRow("languages that are no list")
        << QByteArray(R"({"type":"next","languages":"ja"})") << false;
    QTest::newRow("an empty list of languages")
        << QByteArray(R"({"type":"next","languages":[]})") << false;
    QTest::newRow("a blank language")
        << QByteArray(R"({"type":"next","languages":["ja","","en"]})") << false;
    // The semicolon is what fails here; "sr@latin" and "en_GB.UTF-8" above show that @,
    // underscore, dot and hyphen are accepted.
    QTest::newRow("a language that is no locale name")
        << QByteArray(R"({"type":"next","languages":["ja;x"]})") << false;
    QTest::newRow("a step for a kind that takes none")
        << QByteArray(R"({"type":"renew","step":2})") << false;
    QTest::newRow("a step of 0") << QByteArray(R"({"type":"next","step":0})") << false;
    QTest::newRow("a step below zero") << QByteArray(R"({"type":"back","step":-1})") << false;
    // JSON has a single number type, so a fraction has to be turned down rather than rounded to 2
    // or 3.
    QTest::newRow("a step that is no whole number")
        << QByteArray(R"({"type":"next","step":2.5})") << false;
    QTest::newRow("a step beyond 32 bits")
        << QByteArray(R"({"type":"next","step":2147483648})") << false;
    QTest::newRow("a step as text") << QByteArray(R"({"type":"next","step":"5"})") << false;
    QTest::newRow("nothing") << QByteArray("{}") << false;
}

// Every request survives its message, whatever its address holds; anything else, a message of
// another version included, is no request.
void TestCommandLine::requestMessages()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);

    const QJsonObject message = QJsonDocument::fromJson(json).object();
    const std::optional<ChannelRequest> request = ChannelRequest::FromMessage(message);
    QCOMPARE(request.has_value(), valid);
    if (request) {
        // Comparing whole messages also catches a field that was read wrongly or dropped, which
        // has_value() alone would not show.
        QCOMPARE(request->Message(), message);
    }
}

// Both keys are required and both hold text. An empty text is valid, as the third answer built
// below shows, but leaving the key out is not.
void TestCommandLine::answerMessages_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");

    for (const ChannelAnswer &answer :
         {ChannelAnswer{ChannelAnswer::Result::Done, QStringLiteral("https://e.com/img008.jpg")},
          ChannelAnswer{ChannelAnswer::Result::Failed,
                        QStringLiteral("No number in front of the file name's extension.")},
          ChannelAnswer{ChannelAnswer::Result::Done, QString()}}) {
        const QByteArray json = QJsonDocument(answer.Message()).toJson(QJsonDocument::Compact);
        QTest::newRow(json.constData()) << json << true;
    }
    QTest::newRow("a result other than done and failed")
        << QByteArray(R"({"result":"0","text":"x"})") << false;
    QTest::newRow("no text") << QByteArray(R"({"result":"done"})") << false;
    QTest::newRow("a text that is no text") << QByteArray(R"({"result":"done","text":1})")
                                            << false;
    QTest::newRow("an unknown key") << QByteArray(R"({"result":"done","text":"","id":1})")
                                    << false;
}

void TestCommandLine::answerMessages()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);

    const QJsonObject message = QJsonDocument::fromJson(json).object();
    const std::optional<ChannelAnswer> answer = ChannelAnswer::FromMessage(message);
    QCOMPARE(answer.has_value(), valid);
    if (answer) {
        QCOMPARE(answer->Message(), message);
    }
}

void TestCommandLine::sessionBusSocket_data()
{
    QTest::addColumn<QByteArray>("busAddress");
    QTest::addColumn<QByteArray>("socket"); // empty: left to Qt
    QTest::newRow("systemd's path") << QByteArray("unix:path=/run/user/1000/bus")
                                    << QByteArray("/run/user/1000/bus");
    // The leading zero byte marks a Linux abstract socket name. The length is given, 1 + 14 = 15,
    // because without it the QByteArray would end at that zero byte and be empty, which in this
    // table means "left to Qt". The guid after the comma is not part of the name.
    QTest::newRow("dbus-launch's abstract name, with its guid")
        << QByteArray("unix:abstract=/tmp/dbus-Ab12,guid=0123456789abcdef")
        << QByteArray("\0/tmp/dbus-Ab12", 15);
    // %20 becomes a space and %2c a comma. The address has to be split at its commas before
    // decoding, or the name would end at "/tmp/my bus".
    QTest::newRow("an escaped path") << QByteArray("unix:path=/tmp/my%20bus%2cx")
                                     << QByteArray("/tmp/my bus,x");
    QTest::newRow("the first of two addresses")
        << QByteArray("unix:path=/a;unix:path=/b") << QByteArray("/a");
    // The usable second address is not picked up: the first one alone decides.
    QTest::newRow("TCP first") << QByteArray("tcp:host=localhost,port=1;unix:path=/b")
                               << QByteArray();
    QTest::newRow("a folder for servers") << QByteArray("unix:tmpdir=/tmp") << QByteArray();
    QTest::newRow("autolaunch") << QByteArray("autolaunch:") << QByteArray();
    QTest::newRow("none") << QByteArray() << QByteArray();
}

// Only a local socket named by path or abstract name is asked; any other address, and the
// addresses after the first (which libdbus tries only when the first fails), are left to Qt.
void TestCommandLine::sessionBusSocket()
{
    QFETCH(QByteArray, busAddress);
    QFETCH(QByteArray, socket);
    // QByteArray compares by length and content, so the zero byte in front of an abstract name
    // counts, and a null result equals an empty one.
    QCOMPARE(SessionBusCheck::SocketAddressOf(busAddress), socket);
}

// The guiless main creates a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestCommandLine)

#include "tst_command_line.moc"
