// Varnatel's one judgement of an address it opens, row by row of the table of addresses
// (web_addresses.json) that the browser extension's own check is held to in the real browsers
// (tests/browser_link/tst_extension_address_check.cpp). The table also keeps what each of the
// former four copies of the judgement said, and, where they disagreed, which verdict was kept.
//
// WebAddress::Of is what the user's text gives; WebAddress::Judge is what the host passes on
// to the browser and what the client takes back from it. What Of hands on always passes Judge,
// so an address Varnatel opens is never refused on its way.

#include "web_address.h"
#include "web_address_table.h"

#include <QTest>

using namespace varnatel;
using namespace varnatel::testing;

namespace {

/// The verdict's name in the table.
QString NameOf(WebAddress::Verdict verdict)
{
    switch (verdict) {
    case WebAddress::Verdict::Opens:
        return QStringLiteral("opens");
    case WebAddress::Verdict::NotWeb:
        return QStringLiteral("notWeb");
    case WebAddress::Verdict::NotValid:
        return QStringLiteral("notValid");
    }
    return {};
}

} // namespace

class TestWebAddress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tableRow_data();
    void tableRow();

private:
    QList<WebAddressRow> m_rows;
};

void TestWebAddress::initTestCase()
{
    QString error;
    m_rows = ReadWebAddressTable(QStringLiteral(WEB_ADDRESS_TABLE), error);
    QVERIFY2(!m_rows.isEmpty(), qPrintable(error));
}

void TestWebAddress::tableRow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("of");
    QTest::addColumn<QString>("handsOn");
    QTest::addColumn<QString>("judge");
    for (const WebAddressRow &row : std::as_const(m_rows)) {
        const QString of = row.columns.value(u"webAddressOf").toString();
        const QString handsOn =
            of == u"opens" ? row.columns.value(u"handsOn").toString(row.address) : QString();
        QTest::newRow(qPrintable(row.name))
            << row.address << of << handsOn << row.columns.value(u"judge").toString();
    }
}

void TestWebAddress::tableRow()
{
    QFETCH(QString, text);
    QFETCH(QString, of);
    QFETCH(QString, handsOn);
    QFETCH(QString, judge);

    const WebAddress web = WebAddress::Of(text);
    QCOMPARE(NameOf(web.verdict), of);
    QCOMPARE(web.address, handsOn);
    QCOMPARE(NameOf(WebAddress::Judge(text)), judge);
    if (web.verdict == WebAddress::Verdict::Opens) {
        QCOMPARE(NameOf(WebAddress::Judge(web.address)), QStringLiteral("opens"));
    }
}

QTEST_GUILESS_MAIN(TestWebAddress)
#include "tst_web_address.moc"
