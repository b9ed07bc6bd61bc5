#pragma once

#include "channel_request.h"

#include <functional>

namespace varnatel {

class DesktopNotifications;
class frmMain;

/// Carries out a request of a later start (or of this start's own command line) in the main
/// window, exactly as the user would: a step through the button's own click (box, browser,
/// message bar, Ctrl+Z history), an address as if typed into the box, then the window comes
/// forward. A command that the window cannot do now (start-up, version display, start-up
/// error, closing) is refused at once with the reason; bringing the window forward is never
/// refused.
///
/// The answer is the command's own outcome, told through reply: at once, or for an opened
/// address once the opener has ended or kBrowserStartMilliseconds have passed (the window goes
/// on meanwhile). Its text is in the request's languages where the program has them, whatever
/// language the window speaks. A command that failed while the window is not in the user's
/// sight (covered, minimised, on another workspace) is also told as a desktop notification
/// when notifications are given.
///
/// Example:
///     CarryOut(form, {ChannelRequest::Kind::Next, {}, {"en-US"}}, [](const ChannelAnswer &a) {
///         // a.Done(): the opened address in a.text; otherwise why not
///     });
void CarryOut(frmMain &form, const ChannelRequest &request,
              std::function<void(const ChannelAnswer &)> reply,
              DesktopNotifications *notifications = nullptr);

} // namespace varnatel
