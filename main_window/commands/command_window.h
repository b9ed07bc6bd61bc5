#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace varnatel {

class SysApplication;

/// Where the main window stands in its life; what each stage does with a request to end, a
/// call to come forward and a close is the window's to decide (frmMain).
enum class WindowStage
{
    /// From creation until the window is loaded, but for the two stages below.
    Starting,
    /// The start-up splash is on screen.
    Splash,
    /// A start-up error's message box is on screen.
    ErrorBox,
    /// The loaded window is up: the one stage that takes commands.
    Loaded,
    /// The version window shows in the main window's place.
    VersionDisplay,
    /// The window has closed or the program has ended; final.
    Ended,
};

/// The three commands, by the index of their button in the window.
enum class WindowCommand
{
    Renew = 0,
    Back = 1,
    Next = 2,
};

/// How a command ended: the address it opened, or why it opened nothing (the text the message
/// bar shows for it). A text that is one of the program's own sentences also comes with its
/// English source, the context it is translated in and what fills its %1, %2, ..., so that it
/// can be said in another language.
struct CommandOutcome
{
    bool opened = false;
    QString text;
    const char *context = nullptr;
    const char *untranslated = nullptr;
    QStringList arguments{};
};

/// The sentence with its place markers %1 to %9 replaced by the arguments, in one pass, so that
/// an argument that holds a "%2" of its own (a percent escape) stays as it is.
///
/// Example: FillIn("Skipped %1 missing pages: %2 to %3", {"2", "a%201.jpg", "a%202.jpg"})
///          gives "Skipped 2 missing pages: a%201.jpg to a%202.jpg".
inline QString FillIn(const QString &sentence, const QStringList &arguments)
{
    QString filled;
    for (qsizetype i = 0; i < sentence.size(); ++i) {
        const qsizetype number =
            i + 1 < sentence.size() && sentence[i] == u'%' ? sentence[i + 1].digitValue() : -1;
        if (number >= 1 && number <= arguments.size()) {
            filled += arguments.at(number - 1);
            ++i;
        } else {
            filled += sentence[i];
        }
    }
    return filled;
}

/// The main window as the commands from outside drive it: its stage, its buttons, its box and
/// the message bar's outcome. The window implements it; the commands never know the window's
/// class.
class CommandWindow
{
public:
    /// The stage the window is in now.
    virtual WindowStage CurrentStage() const = 0;
    /// Whether a command (BACK, NEXT, RENEW, an address, Take) can run now.
    virtual bool CanTakeCommands() const = 0;
    /// Whether the user can see the window now (see WindowSight).
    virtual bool IsSeen() const = 0;
    /// Calls seen once, as soon as the user can see the window; a later call replaces the
    /// earlier one.
    virtual void WhenSeen(std::function<void()> seen) = 0;
    /// Calls gone once, when the message bar, which shows the text now, no longer shows it;
    /// never when it does not show it now. A later call replaces the earlier one.
    virtual void WhenMessageGoes(const QString &text, std::function<void()> gone) = 0;
    /// Shows the loaded window, un-minimised, on top and active.
    virtual void BringForward() = 0;
    /// Ends the version display as a click on the version window does and shows the main window
    /// again, neither activated nor raised; then calls then, in whatever stage the window is by
    /// then (it may have ended meanwhile). Only in the stage VersionDisplay.
    virtual void EndVersionDisplay(std::function<void()> then) = 0;
    /// Replaces the box's text as if the user had typed it.
    virtual void TypeAddress(const QString &address) = 0;
    /// Clicks the command's button, so that exactly what a click does happens, with the step
    /// size given (1 or more) for this click alone (0: the window's own), and tells ended how
    /// the click's handler says the command ended: before it returns, or once the search for a
    /// page that is there has ended (or was cancelled), from the event loop.
    virtual void ClickButton(WindowCommand command, std::int32_t stepSize,
                             std::function<void(const CommandOutcome &)> ended) = 0;
    /// Shows the outcome in the message bar as a command's outcome.
    virtual void ShowOutcome(const CommandOutcome &outcome) = 0;
    /// Takes the last command's outcome away from the message bar.
    virtual void WithdrawOutcome() = 0;
    /// The application component that opens the window's addresses; only while
    /// CanTakeCommands.
    virtual SysApplication &ApplicationComponent() = 0;

protected:
    ~CommandWindow() = default;
};

} // namespace varnatel
