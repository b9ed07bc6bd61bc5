#pragma once

#include <QObject>

class QSocketNotifier;

namespace varnatel {

/// Turns the signals that ask a program to end (SIGTERM from a task manager or kill, SIGHUP
/// from a closed terminal, SIGINT from Ctrl+C) into a Qt signal on the user-interface thread,
/// so that the program ends the way its state asks (a shown window closes the ordinary way and
/// stores its settings) instead of dying mid-way. The signal handler only writes one byte into
/// a pipe; everything else runs from the event loop.
///
/// Example:
///     TerminationSignals termination;
///     QObject::connect(&termination, &TerminationSignals::received, &form, &frmMain::RequestEnd);
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    /// Installs the handlers and lets through the signals that HoldUntilHandled held back; one
    /// that came meanwhile is delivered now.
    explicit TerminationSignals(QObject *parent = nullptr);
    /// Puts the default handling of the signals back.
    ~TerminationSignals() override;

    /// Holds the signals back (in this thread and the threads it starts) until a
    /// TerminationSignals is in place: a request to end that comes while the program starts up
    /// (QApplication alone takes a second on a busy machine) then closes it the ordinary way
    /// instead of killing it. Called first thing in main.
    /// Example: TerminationSignals::HoldUntilHandled(); QApplication app(argc, argv); ...
    static void HoldUntilHandled();

Q_SIGNALS:
    void received(int signalNumber);

private:
    void ReadPendingSignals();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace varnatel
