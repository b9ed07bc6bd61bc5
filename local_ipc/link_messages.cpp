/*
 * Converts the link's messages between JSON and checked structs, so that callers branch on a kind
 * instead of raw fields. Requests are built by Open or Take, written by ToMessage and read back by
 * Of, which rebuilds them through the same two functions. Both readers put addresses through one
 * test, and report what fails it in the struct they return.
 */
#include "link_messages.h"

#include "web_address.h"

#include <QJsonValue>

namespace varnatel::link {

namespace {

/// Whether the address may travel: one that Varnatel opens, not longer than the opener takes.
bool Travels(const QString &address)
{
    // The limit counts UTF-8 bytes, not QString units: 70000 two-byte letters make 140000 bytes
    // and do not travel.
    return WebAddress::Judge(address) == WebAddress::Verdict::Opens &&
           address.toUtf8().size() <= kMaxLinkAddressBytes;
}

} // namespace

LinkRequest LinkRequest::Open(const QString &address, const QString &id, qint64 deadline,
                              bool focus)
{
    return {Kind::Open, id, address, deadline, focus};
}

LinkRequest LinkRequest::Take()
{
    return {Kind::Take, {}, {}, 0, false};
}

QJsonObject LinkRequest::ToMessage() const
{
    if (kind == Kind::Take) {
        return {{QStringLiteral("type"), QStringLiteral("take")}};
    }
    return {{QStringLiteral("type"), QStringLiteral("open")},
            {QStringLiteral("id"), id},
            {QStringLiteral("address"), address},
            {QStringLiteral("deadline"), deadline},
            {QStringLiteral("focus"), focus}};
}

LinkRequest LinkRequest::Of(const QJsonObject &message)
{
    const QString type = message.value(u"type").toString();
    if (type == u"take") {
        return Take();
    }
    const QJsonValue id = message.value(u"id");
    const QJsonValue deadline = message.value(u"deadline");
    // A missing address passes this check: it reads as empty and is left to the address test
    // below.
    if (type != u"open" || !id.isString() || id.toString().isEmpty() || !deadline.isDouble()) {
        return {};
    }
    LinkRequest request = Open(message.value(u"address").toString(), id.toString(),
                               deadline.toInteger(), message.value(u"focus").toBool());
    // Only the kind changes; the ID, address and deadline stay readable to the caller.
    if (!Travels(request.address)) {
        request.kind = Kind::NotWeb;
    }
    return request;
}

BrowserMessage BrowserMessage::Of(const QJsonObject &message)
{
    BrowserMessage read;
    const QString type = message.value(u"type").toString();
    if (type == u"active") {
        read.kind = Kind::Active;
        return read;
    }
    if (type != u"answer" && type != u"opened") {
        return read;
    }
    read.kind = type == u"answer" ? Kind::Answer : Kind::Opened;
    // A missing or non-numeric id reads as 0, and a missing ok as a failure.
    read.id = message.value(u"id").toInt();
    read.ok = message.value(u"ok").toBool();
    read.error = message.value(u"error").toString();
    read.detail = message.value(u"detail").toString();
    read.bytes = message.value(u"bytes").toInteger();
    if (read.kind == Kind::Answer && read.ok) {
        read.address = message.value(u"address").toString();
        if (!Travels(read.address)) {
            read.ok = false;
            // Length decides first, even for an address that is no web page: 131072 bytes gives
            // kTooLong with bytes 131072, while a refused address of 131071 bytes gives kNoWebPage
            // with bytes 0.
            read.error = QString::fromLatin1(read.address.toUtf8().size() > kMaxLinkAddressBytes
                                                 ? errors::kTooLong
                                                 : errors::kNoWebPage);
            read.bytes = read.error == QLatin1String(errors::kTooLong)
                             ? read.address.toUtf8().size()
                             : 0;
            read.address.clear();
        }
    }
    // Keeps the rule that a failed answer or verdict carries a reason, even when the message gave
    // none.
    if (!read.ok && read.error.isEmpty()) {
        read.error = QString::fromLatin1(errors::kFailed);
    }
    return read;
}

} // namespace varnatel::link
