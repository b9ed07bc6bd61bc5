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
    /// Hands the signals to the event loop from now on (see EndAtOnceUntilHandled for before).
    explicit TerminationSignals(QObject *parent = nullptr);
    /// Puts the default handling of the signals back.
    ~TerminationSignals() override;

    /// Until a TerminationSignals is in place, a request to end ends the program at once with
    /// status 0, as a close does while the program starts up: nothing is stored yet, and the
    /// lock goes with the process. The signals are never held back, so a start that waits
    /// somewhere (a display that does not answer) still ends when asked to. Signals that the
    /// program inherited blocked are let through. Called first thing in main.
    /// Example: TerminationSignals::EndAtOnceUntilHandled(); QApplication app(argc, argv); ...
    static void EndAtOnceUntilHandled();
    /// From now on a request to end ends the program by that very signal, its default action
    /// (a shell then sees 128 + its number: 130 for Ctrl+C), with no status of the program's
    /// own. For a start that only waits for an answer (a later start, or the command of a first
    /// start that runs the program in the background), which has nothing to store and whose
    /// interrupted command is no success.
    /// Example: if (!instance.IsFirst()) TerminationSignals::EndBySignal();
    static void EndBySignal();

Q_SIGNALS:
    void received(int signalNumber);

private:
    void ReadPendingSignals();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace varnatel
