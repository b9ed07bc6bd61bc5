/*
 * Carries SIGTERM, SIGHUP and SIGINT from a signal handler to the event loop through a pipe, and
 * can switch them to an immediate exit or the default action instead. Handlers and pipe belong to
 * the process, so each switch replaces the one before, and two TerminationSignals must not live at
 * once.
 */
#include "termination_signals.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace varnatel {

namespace {

constexpr std::array<int, 3> kHandledSignals{SIGTERM, SIGHUP, SIGINT};

// The pipe's two ends: the handler writes, the event loop reads. One set per process.
int pipeEnds[2] = {-1, -1};

extern "C" void EndAtOnce(int)
{
    // _exit runs no destructors or atexit handlers, which could not safely run inside a signal
    // handler.
    _exit(EXIT_SUCCESS);
}

extern "C" void OnTerminationSignal(int signalNumber)
{
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // Nothing but an async-signal-safe write; a full pipe already holds a pending request.
    [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

void SetHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kHandledSignals) {
        sigaction(signalNumber, &action, nullptr);
    }
}

void LetHandledSignalsThrough()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : kHandledSignals) {
        sigaddset(&set, signalNumber);
    }
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this,
                &TerminationSignals::ReadPendingSignals);
        // Replaces EndAtOnce in one step: no signal falls between the two.
        SetHandler(OnTerminationSignal);
    }
    LetHandledSignalsThrough();
}

void TerminationSignals::EndAtOnceUntilHandled()
{
    SetHandler(EndAtOnce);
    LetHandledSignalsThrough();
}

void TerminationSignals::EndBySignal()
{
    SetHandler(SIG_DFL);
    LetHandledSignalsThrough();
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier) {
        return;
    }
    // Comes before the pipe is closed: a signal in between would otherwise be written to a closed
    // descriptor.
    SetHandler(SIG_DFL);
    delete m_notifier;
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationSignals::ReadPendingSignals()
{
    unsigned char byte = 0;
    // The pipe does not block, so read fails once it is empty and ends the loop. Waiting bytes 15
    // and 2 give received(15), then received(2).
    while (read(pipeEnds[0], &byte, 1) == 1) {
        Q_EMIT received(byte);
    }
}

} // namespace varnatel
