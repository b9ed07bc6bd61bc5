#pragma once

#include <QObject>

class QSocketNotifier;

namespace varnatel {

/// Turns the signals that ask a program to end (SIGTERM from a task manager or kill, SIGHUP
/// from a closed terminal, SIGINT from Ctrl+C) into a Qt signal on the user-interface thread,
/// so that the program can close the ordinary way instead of dying mid-way. The signal
/// handler only writes one byte into a pipe; everything else runs from the event loop.
///
/// Example:
///     TerminationSignals termination;
///     QObject::connect(&termination, &TerminationSignals::received, &window, &QWidget::close);
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    /// Puts the default handling of the signals back.
    ~TerminationSignals() override;

Q_SIGNALS:
    void received(int signalNumber);

private:
    void ReadPendingSignals();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace varnatel
