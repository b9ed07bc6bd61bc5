#pragma once

#include "message_frame.h"

#include <QJsonObject>
#include <QObject>

class QSocketNotifier;

namespace varnatel::link {

/// The host's line to its browser: the messages the extension sends arrive on standard input,
/// the host's own go out on standard output, each framed as native messaging frames them (see
/// Frame). The host reads messages of at most kMaxLinkMessageBytes from its browser; what it
/// writes are Varnatel's requests, read with that same limit on its socket, with a number added
/// (LinkRelay), which the browser takes up to its own limit of 1 MiB. The browser closing the
/// line (its profile ends, or the extension disconnects) is the host's signal to end.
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
    /// Standard input ended, or it carried something that is no native message.
    void Closed();

private:
    void ReadInput();

    QSocketNotifier *m_input;
    FrameReader m_reader;
    bool m_closed = false;
};

} // namespace varnatel::link
