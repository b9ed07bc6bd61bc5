// The command line as main() reads it before any window exists, and the one-line requests and
// answers of the channel that carries it to the running instance.

#include "channel_request.h"
#include "command_line.h"

#include <QTest>

using namespace varnatel;

Q_DECLARE_METATYPE(varnatel::CommandLine::Action)
Q_DECLARE_METATYPE(varnatel::ChannelRequest::Kind)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void requestLines_data();
    void requestLines();
    void answerLines_data();
    void answerLines();
};

void TestCommandLine::read_data()
{
    using Action = CommandLine::Action;
    using Kind = ChannelRequest::Kind;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("address");

    const QString address = QStringLiteral("https://example.com/img007.jpg");
    QTest::newRow("nothing") << QStringList{} << Action::Run << Kind::Forward << QString();
    QTest::newRow("--next") << QStringList{"--next"} << Action::Run << Kind::Next << QString();
    QTest::newRow("--back") << QStringList{"--back"} << Action::Run << Kind::Back << QString();
    QTest::newRow("--renew") << QStringList{"--renew"} << Action::Run << Kind::Renew << QString();
    QTest::newRow("--take") << QStringList{"--take"} << Action::Run << Kind::Take << QString();
    QTest::newRow("an address") << QStringList{address} << Action::Run << Kind::Address << address;
    QTest::newRow("an empty address")
        << QStringList{QString()} << Action::Run << Kind::Address << QString();
    QTest::newRow("an address after --")
        << QStringList{"--", "-odd"} << Action::Run << Kind::Address << QStringLiteral("-odd");
    QTest::newRow("Qt's options are Qt's")
        << QStringList{"-platform", "xcb", "-style", "fusion", "-reverse", "--next"} << Action::Run
        << Kind::Next << QString();
    QTest::newRow("--help") << QStringList{"--help"} << Action::ShowUsage << Kind::Forward
                            << QString();
    QTest::newRow("-h beside a command")
        << QStringList{"--next", "-h"} << Action::ShowUsage << Kind::Forward << QString();
    QTest::newRow("--version") << QStringList{"--version"} << Action::ShowVersion << Kind::Forward
                               << QString();
    QTest::newRow("unknown option")
        << QStringList{"--forward"} << Action::Misuse << Kind::Forward << QString();
    QTest::newRow("a value where none belongs")
        << QStringList{"--next=2"} << Action::Misuse << Kind::Forward << QString();
    QTest::newRow("-platform without its value")
        << QStringList{"-platform"} << Action::Misuse << Kind::Forward << QString();
    QTest::newRow("two addresses")
        << QStringList{address, address} << Action::Misuse << Kind::Forward << QString();
    QTest::newRow("the same command twice")
        << QStringList{"--next", "--next"} << Action::Misuse << Kind::Forward << QString();
    QTest::newRow("a command and an address")
        << QStringList{"--back", address} << Action::Misuse << Kind::Forward << QString();
    QTest::newRow("--take and a step")
        << QStringList{"--take", "--next"} << Action::Misuse << Kind::Forward << QString();
}

// What the command line asks for; a misuse always says what is wrong.
void TestCommandLine::read()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(ChannelRequest::Kind, kind);
    QFETCH(QString, address);

    const CommandLine line = ReadCommandLine(QStringList{"varnatel"} + arguments);
    QCOMPARE(line.action, action);
    QCOMPARE(line.problem.isEmpty(), action != CommandLine::Action::Misuse);
    if (action == CommandLine::Action::Run) {
        QCOMPARE(line.request.kind, kind);
        QCOMPARE(line.request.address, address);
    }
}

void TestCommandLine::requestLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");

    for (const ChannelRequest &request :
         {ChannelRequest{}, ChannelRequest{ChannelRequest::Kind::Next, {}},
          ChannelRequest{ChannelRequest::Kind::Take, {}},
          ChannelRequest{ChannelRequest::Kind::Address, QStringLiteral("http://a/b c\nd 日本.jpg")},
          ChannelRequest{ChannelRequest::Kind::Address, QString()}}) {
        QTest::newRow(request.Encoded().chopped(1).constData())
            << request.Encoded().chopped(1) << true;
    }
    QTest::newRow("an unknown word") << QByteArray("forwards") << false;
    QTest::newRow("a word with a value it takes none of") << QByteArray("next x") << false;
    QTest::newRow("an address without its value") << QByteArray("address") << false;
    QTest::newRow("an address that is no base64") << QByteArray("address %%%") << false;
    QTest::newRow("nothing") << QByteArray() << false;
}

// Every request survives its line, whatever its address holds; anything else is no request.
void TestCommandLine::requestLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);

    const std::optional<ChannelRequest> request = ChannelRequest::Decoded(line);
    QCOMPARE(request.has_value(), valid);
    if (request) {
        QCOMPARE(request->Encoded(), line + '\n');
    }
}

void TestCommandLine::answerLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");

    for (const ChannelAnswer &answer :
         {ChannelAnswer{true, QStringLiteral("https://e.com/img008.jpg")},
          ChannelAnswer{false, QStringLiteral("No number in front of the file name's extension.")},
          ChannelAnswer{true, QString()}}) {
        QTest::newRow(answer.Encoded().chopped(1).constData())
            << answer.Encoded().chopped(1) << true;
    }
    QTest::newRow("a status other than 0 and 1") << QByteArray("2 eA==") << false;
    QTest::newRow("no space") << QByteArray("0eA==") << false;
    QTest::newRow("no base64") << QByteArray("0 %%") << false;
}

void TestCommandLine::answerLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);

    const std::optional<ChannelAnswer> answer = ChannelAnswer::Decoded(line);
    QCOMPARE(answer.has_value(), valid);
    if (answer) {
        QCOMPARE(answer->Encoded(), line + '\n');
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)

#include "tst_command_line.moc"
