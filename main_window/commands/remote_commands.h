#pragma once

#include "channel_request.h"
#include "command_window.h"

#include <QObject>
#include <cstdint>
#include <functional>

namespace varnatel {

class DesktopNotifications;

/// Carries out the commands that come from outside the window: a request of a later start (or
/// of this start's own command line), and the browser's address that Ctrl+T takes. It drives
/// the window as the user would, through CommandWindow: a step through the button's own click
/// (box, browser, message bar, Ctrl+Z history), an address as if typed into the box. It belongs
/// to the window.
///
/// Example:
///     RemoteCommands commands(form);
///     commands.CarryOut({ChannelRequest::Kind::Next, {}, {"en-US"}}, [](const ChannelAnswer &a) {
///         // a.Done(): the opened address in a.text; otherwise why not
///     });
class RemoteCommands : public QObject
{
    Q_OBJECT

public:
    using OutcomeReceiver = std::function<void(const CommandOutcome &)>;

    explicit RemoteCommands(CommandWindow &window, QObject *parent = nullptr);

    /// Carries out the request in the window. Only an address and a plain second start bring
    /// the window forward; every other command leaves it as it is (a minimised window stays
    /// minimised) and the keyboard where it is. During the version display the version window
    /// closes as a click closes it and the main window shows again, neither activated nor
    /// raised, before the command runs. A command that the window cannot do now (start-up,
    /// start-up error, closing) is refused at once with the reason; bringing the window forward
    /// is never refused.
    ///
    /// The answer is the command's own outcome, told through reply: at once, or for an opened
    /// address as Click tells it (the window goes on meanwhile). Its text is in the request's
    /// languages where the program has them, whatever language the window speaks. A command
    /// that failed while the window is not in the user's sight (CommandWindow::IsSeen: covered,
    /// minimised, on another workspace) is also told as a desktop notification when
    /// notifications are given, which is taken back once the user sees the window or the
    /// message bar no longer shows its text.
    void CarryOut(const ChannelRequest &request, std::function<void(const ChannelAnswer &)> reply,
                  DesktopNotifications *notifications = nullptr);

    /// Clicks the command's button, with the step size given for this click alone (0: the
    /// window's own), and tells the receiver how it went: when nothing was opened, as soon as
    /// the click has ended (a step that skips missing pages ends when its search
    /// does, within 10 s: SysApplication::FindPresentPage); otherwise once the opener has handed
    /// the address to the browser, or failed, or after kBrowserStartMilliseconds, when a browser
    /// still starting counts as started; once, whichever comes first. The window goes on meanwhile.
    /// Call it only where the window CanTakeCommands.
    ///
    /// Example:
    ///     commands.Click(WindowCommand::Next, 0, [](const CommandOutcome &outcome) {
    ///         qDebug() << outcome.text; // "https://example.com/img008.jpg"
    ///     });
    void Click(WindowCommand command, std::int32_t stepSize, OutcomeReceiver receiver);

    /// Puts the address of the web browser's active tab into the box as if typed, asked
    /// through the browser link; without a browser that answers, a hint in the message bar
    /// says so and the box stays as it is. `opened` tells whether an address came, `text` is
    /// it or the hint. Call it only where the window CanTakeCommands.
    ///
    /// Example: commands.TakeBrowserAddress().text; // "https://example.com/img012.jpg"
    CommandOutcome TakeBrowserAddress();

private:
    CommandWindow &m_window;
};

} // namespace varnatel
