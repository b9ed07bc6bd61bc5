#pragma once

#include "message_frame.h"

#include <QJsonObject>
#include <QObject>

class QSocketNotifier;

namespace varnatel::link {

/// The host's line to its browser: the messages the extension sends arrive on standard input,
/// the host's own go out on standard output, each framed as native messaging frames them (see
/// Frame), of at most kMaxLinkMessageBytes each way: a longer message from the browser (which
/// may send up to 4 GiB) is passed over, and the host reads on; what the host writes are
/// Varnatel's requests, read with that same limit on its socket (LinkRelay), and the browser
/// takes up to 1 MiB. The browser closing the line (its profile ends, or the extension
/// disconnects) is the host's signal to end.
///
/// Example:
///     NativePort browser;
///     QObject::connect(&browser, &NativePort::Received, &relay, &LinkRelay::FromBrowser);
///     QObject::connect(&browser, &NativePort::Closed, &app, &QCoreApplication::quit);
///     browser.Send({{"type", "open"}, {"id", 1}, {"address", "https://example.com/"}});
class NativePort : public QObject
{
    Q_OBJECT

public:
    explicit NativePort(QObject *parent = nullptr);

    /// Writes one message to the browser. Returns false when the line is gone.
    bool Send(const QJsonObject &message);

signals:
    void Received(const QJsonObject &message);
    /// Standard input ended, or failed.
    void Closed();

private:
    void ReadInput();

    QSocketNotifier *m_input;
    FrameReader m_reader;
    bool m_closed = false;
};

} // namespace varnatel::link
