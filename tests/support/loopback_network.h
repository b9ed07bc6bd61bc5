#pragma once

#include <QString>

namespace varnatel::xtest {

/// Browsers send nothing beyond this machine: a test program that starts a real browser or the
/// logging web server (real_browser.h) runs in a network namespace of its own whose only
/// interface is the loopback one, brought up, so that a browser's background requests
/// (updates, safe browsing, telemetry) and any address it accepts stay here. The program enters
/// it as it loads, before main, so that every thread and child process it starts inherits it:
/// the browser, the web server, the program under test and the tools that talk to them over
/// TCP. Sockets by path (the X display's, a session bus's, the browser link's) connect across it
/// as before; abstract ones, and anything listening on TCP outside, are out of reach. Making a
/// namespace needs root (CAP_SYS_ADMIN), as the tests run.
///
/// Returns an empty text once the namespace is in place, otherwise why it is not; the browser
/// support's Start functions return that text, so a test that cannot have the namespace fails
/// instead of starting a browser outside it.
///
/// Example:
///     if (const QString error = LoopbackOnlyNetworkError(); !error.isEmpty())
///         return error;
QString LoopbackOnlyNetworkError();

} // namespace varnatel::xtest
