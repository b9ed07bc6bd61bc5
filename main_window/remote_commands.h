#pragma once

#include "channel_request.h"

namespace varnatel {

class frmMain;

/// Carries out a request of a later start (or of this start's own command line) in the main
/// window, exactly as the user would: a step through the button's own click (box, browser,
/// hint, Ctrl+Z history), an address as if typed into the box, then the window comes forward.
/// A command that the window cannot do now (start-up, version display, start-up error, closing)
/// is refused at once with the reason; bringing the window forward is never refused.
///
/// Example:
///     const ChannelAnswer answer = CarryOut(form, {ChannelRequest::Kind::Next, {}});
///     // answer.done: the opened address in answer.text; otherwise the hint's text
ChannelAnswer CarryOut(frmMain &form, const ChannelRequest &request);

} // namespace varnatel
