// The message frames every socket of Varnatel's carries: whole, in pieces, several at once, at
// and beyond the reader's limit, broken ones, and one cut short where a stream ends.

#include "message_frame.h"

#include <QJsonObject>
#include <QTest>
#include <cstdint>
#include <cstring>
#include <unistd.h>

using namespace varnatel;

namespace {

QByteArray LengthBytes(std::uint32_t length)
{
    return QByteArray(reinterpret_cast<const char *>(&length), sizeof length);
}

const QJsonObject kOpen{{QStringLiteral("type"), QStringLiteral("open")},
                        {QStringLiteral("address"), QStringLiteral("https://e.com/日本/a\"b\\c")}};

} // namespace

class TestMessageFrame : public QObject
{
    Q_OBJECT

private slots:
    void frame_isLengthThenJsonEndingInALineBreak();
    void reader_takesStreams_data();
    void reader_takesStreams();
    void reader_brokenStreamTakesNothingMore();
    void readFrom_endInsideAMessageBreaks_data();
    void readFrom_endInsideAMessageBreaks();
};

// Native messaging's own frame: the length in the machine's byte order, then the JSON, which
// ends in a line break, so that a reader of lines takes the frame for one line.
void TestMessageFrame::frame_isLengthThenJsonEndingInALineBreak()
{
    const QByteArray frame = Frame({{QStringLiteral("type"), QStringLiteral("take")}});
    const QByteArray body = QByteArrayLiteral("{\"type\":\"take\"}\n");
    QCOMPARE(frame, LengthBytes(std::uint32_t(body.size())) + body);
}

void TestMessageFrame::reader_takesStreams_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("piece");
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<int>("messages");
    QTest::addColumn<bool>("broken");

    const QByteArray one = Frame(kOpen);
    const qsizetype body = one.size() - 4;
    QTest::newRow("one whole") << one << 0 << body << kOpen << 1 << false;
    QTest::newRow("one in one-byte pieces") << one << 1 << body << kOpen << 1 << false;
    QTest::newRow("three at once") << one + one + one << 0 << body << kOpen << 3 << false;
    QTest::newRow("three in pieces of five") << one + one + one << 5 << body << kOpen << 3 << false;
    QTest::newRow("compact JSON without a line break")
        << LengthBytes(2) + "{}" << 0 << qsizetype(2) << QJsonObject() << 1 << false;
    QTest::newRow("a length of the limit and one more")
        << one << 0 << body - 1 << kOpen << 0 << true;
    QTest::newRow("a length beyond any limit: a line of base64 before frames")
        << QByteArray("next lang=ja\n") << 0 << qsizetype(8 * 1024 * 1024) << kOpen << 0 << true;
    QTest::newRow("no JSON") << LengthBytes(3) + "{x}" << 0 << qsizetype(1024) << kOpen << 0
                             << true;
    QTest::newRow("JSON that is no object")
        << LengthBytes(2) + "[]" << 0 << qsizetype(1024) << kOpen << 0 << true;
    QTest::newRow("one, then no JSON")
        << one + LengthBytes(1) + "x" << 1 << body << kOpen << 1 << true;
    QTest::newRow("a length alone") << LengthBytes(10) << 0 << qsizetype(1024) << kOpen << 0
                                    << false;
}

// The reader gives back each whole message once, however the bytes come; what it cannot trust
// breaks it.
void TestMessageFrame::reader_takesStreams()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, piece);
    QFETCH(qsizetype, limit);
    QFETCH(QJsonObject, message);
    QFETCH(int, messages);
    QFETCH(bool, broken);

    FrameReader reader(limit);
    int read = 0;
    const qsizetype step = piece > 0 ? piece : stream.size();
    for (qsizetype at = 0; at < stream.size(); at += step) {
        reader.Append(stream.mid(at, step));
        while (const std::optional<QJsonObject> next = reader.Next()) {
            QCOMPARE(*next, message);
            ++read;
        }
    }
    QCOMPARE(read, messages);
    QCOMPARE(reader.Broken(), broken);
}

// Nothing after a broken frame can be trusted to start at a message's boundary.
void TestMessageFrame::reader_brokenStreamTakesNothingMore()
{
    FrameReader reader(16);
    reader.Append(LengthBytes(17));
    QCOMPARE(reader.Next(), std::nullopt);
    QVERIFY(reader.Broken());
    reader.Append(Frame({}));
    QCOMPARE(reader.Next(), std::nullopt);
    QVERIFY(!reader.HasPart());
}

void TestMessageFrame::readFrom_endInsideAMessageBreaks_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<int>("messages");
    QTest::addColumn<bool>("broken");
    const QByteArray one = Frame(kOpen);
    QTest::newRow("nothing") << QByteArray() << 0 << false;
    QTest::newRow("one whole") << one << 1 << false;
    QTest::newRow("one and half of another") << one + one.left(one.size() / 2) << 1 << true;
    QTest::newRow("part of a length") << one.left(2) << 0 << true;
}

// Read from a pipe as the host reads its browser: the end of the stream ends the reading, and
// a message cut short by it breaks the reader.
void TestMessageFrame::readFrom_endInsideAMessageBreaks()
{
    QFETCH(QByteArray, written);
    QFETCH(int, messages);
    QFETCH(bool, broken);
    int ends[2];
    QVERIFY(::pipe(ends) == 0);
    QCOMPARE(WriteSome(ends[1], written.constData(), written.size()), written.size());
    ::close(ends[1]);
    FrameReader reader(1024);
    int read = 0;
    FrameReader::Read last = FrameReader::Read::Took;
    while ((last = reader.ReadFrom(ends[0])) == FrameReader::Read::Took) {
        while (reader.Next()) {
            ++read;
        }
    }
    ::close(ends[0]);
    QCOMPARE(last, FrameReader::Read::Ended);
    QCOMPARE(read, messages);
    QCOMPARE(reader.Broken(), broken);
}

QTEST_GUILESS_MAIN(TestMessageFrame)
#include "tst_message_frame.moc"
