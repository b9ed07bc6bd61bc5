#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace varnatel {

/// The local channel through which a second start asks the running instance to bring its
/// main window forward. The running instance listens on a socket in the runtime folder
/// (RuntimeFolder: $XDG_RUNTIME_DIR where it is this user's alone, otherwise the private folder
/// /tmp/varnatel-UID); the socket is for this user only. A second start sends one line and ends at
/// once, whether anyone heard it or not: a missing or stale socket is no error.
///
/// Example (the running instance):
///     ActivationChannel channel;
///     QObject::connect(&channel, &ActivationChannel::Requested, &form, &frmMain::BringForward);
///     channel.Listen();
/// Example (a second start, before QApplication exists):
///     ActivationChannel::AskToComeForward();
class ActivationChannel : public QObject
{
    Q_OBJECT

public:
    explicit ActivationChannel(QObject *parent = nullptr);
    ~ActivationChannel() override;

    /// Starts listening, replacing a socket that an ended instance left behind. Call it only
    /// in the instance that holds the single-instance lock. Returns false when the channel
    /// cannot be set up; the program runs on without it.
    bool Listen();

    /// Sends the request to the running instance without waiting for an answer. Needs no
    /// QCoreApplication and takes well under a millisecond. Returns whether it was delivered.
    static bool AskToComeForward();

    /// The socket's path, or an empty text where the folder is not private to this user.
    static QString SocketPath();

signals:
    /// A second start asked for the main window.
    void Requested();

private:
    void Accept();

    int m_server = -1;
    QByteArray m_socketPath;
    QSocketNotifier *m_incoming = nullptr;
};

} // namespace varnatel
