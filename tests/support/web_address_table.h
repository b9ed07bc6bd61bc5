#pragma once

// The table of web addresses (tests/system_components/web_addresses.json) that Varnatel's
// judgement of an address and the browser extension's own are both held to; its "columns" say
// what each column holds.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace varnatel::testing {

/// One row of the table.
struct WebAddressRow
{
    QString name;
    /// The text judged: the row's address, made as long as its padTo says with "a".
    QString address;
    /// The whole row, for its verdicts.
    QJsonObject columns;
};

/// The table's rows in order; nothing, with `error` saying why, when it cannot be read.
///
/// Example:
///     QString error;
///     for (const WebAddressRow &row : ReadWebAddressTable(path, error))
///         QTest::newRow(qPrintable(row.name)) << row.address;
inline QList<WebAddressRow> ReadWebAddressTable(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(": ") + file.errorString();
        return {};
    }
    QJsonParseError parsing;
    const QJsonDocument table = QJsonDocument::fromJson(file.readAll(), &parsing);
    if (parsing.error != QJsonParseError::NoError) {
        error = path + QStringLiteral(": ") + parsing.errorString();
        return {};
    }
    QList<WebAddressRow> rows;
    for (const QJsonValue &value : table.object().value(u"rows").toArray()) {
        const QJsonObject row = value.toObject();
        QString address = row.value(u"address").toString();
        const qsizetype length = row.value(u"padTo").toInteger();
        if (length > address.size()) {
            address += QString(length - address.size(), u'a');
        }
        rows.append({row.value(u"name").toString(), address, row});
    }
    if (rows.isEmpty()) {
        error = path + QStringLiteral(" has no rows");
    }
    return rows;
}

} // namespace varnatel::testing
