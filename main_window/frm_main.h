#pragma once

#include "application_object.h"
#include "command_window.h"
#include "system_component_library.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMessageBox;
class QScreen;

namespace varnatel {

// The main window's classes. Each folder under main_window/ is a room of its own that never
// knows frmMain: commands/ stands on process/, number_choice/ and bar_placement/ on widgets/.
// - frmMain (here): the window itself: its controls, its events, its layout steps, its settings
//   and its stage (Stage, the one place that says what a request to end, a call to come
//   forward and a close do).
// - RemoteCommands (commands/): the commands from outside (a later start's request, the
//   browser's address that Ctrl+T takes), carried out through the window's CommandWindow side,
//   with the bound for the browser's start; DesktopNotifications tell what failed out of sight,
//   which WindowSight decides.
// - NumberChoiceControl (number_choice/): which run BACK and NEXT step, fed by the box's
//   selections and changes and by Alt+Up/Down, shown as the box's mark and the buttons'
//   previews; its rules are the engine NumberChoice (address/), tested without widgets.
// - MessageBarPlacement (bar_placement/): where the message bar stands (under the buttons, or
//   above the label near the screen's bottom edge) and how the window grows for it without
//   moving a control on the screen.
// - StepSettings and SkippingStep (stepping/, on commands/, number_choice/ and widgets/): the
//   step size and the skipping of missing pages, set in the popup menu, and a BACK or NEXT that
//   asks the component library's page search which page is there before it lands on it.
// - CommandReports and SettingsReport (reports/, on commands/ and widgets/): opening an
//   address through the application component and telling in the message bar how a command
//   ended or that no browser could be started; the warning that the settings cannot be kept.
// - The widgets (widgets/): AddressBox, MessageBar, PictureButton, StepPreview, MenuKeys,
//   BrowserLinkLine (the menu's line that says whether the browser link is on), ...;
//   the layout arithmetic (layout/); the process around the window (process/).

class AddressBox;
class CommandReports;
class MessageBar;
class MessageBarPlacement;
class NumberChoiceControl;
class PictureButton;
class RemoteCommands;
class SettingsReport;
class WindowSight;
class SkippingStep;
class StepSettings;
class frmLogo;

/// The main window: the program's start-up object and its only working window. It holds one
/// address; BACK and NEXT step the number in it and open the result, RENEW opens it as it is.
/// Its lifecycle follows the classic form events: Initialize (start-up), Load (before it is
/// first shown), QueryUnload and Unload (closing), Terminate (destruction).
///
/// Example (what main() does):
///     frmMain form(ApplicationObject::current(), services);
///     if (!form.Initialize())
///         return 1;
///     form.Load();
///     form.show();
///     return app.exec();
class frmMain : public QWidget, public CommandWindow
{
    Q_OBJECT

public:
    /// What the window needs from outside: the system component library, and the way to end
    /// the program at once. Tests hand in fakes.
    struct Services
    {
        /// Loads the system component library; throws ComponentError when it cannot.
        std::function<SystemComponentLibrary &()> LoadComponentLibrary;
        /// Ends the program at once with the given exit status. In the program it does not
        /// return; when it does (tests), the window only stops what it was doing.
        std::function<void(int)> EndProgram;
    };

    /// Where the window stands in its life. It alone decides what a request to end, a call to
    /// come forward, a close and a command from outside (RemoteCommands) do:
    ///
    /// | Stage          | RequestEnd                        | BringForward | close          |
    /// |----------------|-----------------------------------|--------------|----------------|
    /// | Starting       | ends at once, status 0, no store  | nothing      | nothing        |
    /// | Splash         | ends at once, status 0, no store  | nothing      | nothing        |
    /// | ErrorBox       | dismisses the box: status 1       | nothing      | nothing        |
    /// | Loaded         | closes: stores, emits Closed      | comes up     | stores, Closed |
    /// | VersionDisplay | closes: stores, emits Closed      | nothing      | stores, Closed |
    /// | Ended          | nothing                           | nothing      | emits Closed   |
    ///
    /// A command from outside is refused at once with the reason in Starting, Splash (still
    /// starting), ErrorBox (could not start) and Ended (closing), carried out in Loaded, and in
    /// VersionDisplay carried out once the display has ended as a click ends it, the main window
    /// back without the focus (EndVersionDisplay).
    ///
    /// Starting runs from creation until Load has finished, except while the start-up splash
    /// (Splash) or a start-up error's message box (ErrorBox) is on screen. Ended is final.
    using Stage = WindowStage;

    frmMain(const ApplicationObject &application, Services services, QWidget *parent = nullptr);
    /// Terminate: releases the window component, then the application component.
    ~frmMain() override;

    /// Start-up: the single-instance test, both components, the start-up splash. Returns
    /// false when the program was ended instead (another instance, or a start-up error that
    /// was reported by message box).
    bool Initialize();

    /// Builds the controls, sets the caption, lays the window out from the stored box width,
    /// puts the stored address into the box and restores the saved placement.
    void Load();

    /// Ends the program on request from outside (a termination signal, the end of the desktop
    /// session), whatever it is doing: a loaded window closes the ordinary way, stores its
    /// settings once and emits Closed, also while it is hidden behind the version display or
    /// a menu is open; a start-up error's message box is dismissed, so that the program ends as
    /// that error ends it; before the window is loaded, the program ends at once and stores
    /// nothing.
    ///
    /// Example: QObject::connect(&termination, &TerminationSignals::received, &form,
    ///                           &frmMain::RequestEnd);
    void RequestEnd();

    /// Shows the loaded window, un-minimised, on top and active, as a second start asks. During
    /// the start-up splash and the version display nothing changes.
    void BringForward() override;

    /// The stage the window is in now.
    Stage CurrentStage() const override { return m_stage; }

    /// During the version display: closes the version window as a click does, shows the main
    /// window again without activating or raising it, and then calls then (also when the
    /// window has ended instead).
    void EndVersionDisplay(std::function<void()> then) override;

    /// Whether a command (BACK, NEXT, RENEW) can run now: only while the loaded window is up,
    /// never during start-up, the version display or after the end.
    ///
    /// Example: if (form.CanTakeCommands()) { /* step the address */ }
    bool CanTakeCommands() const override { return m_stage == Stage::Loaded; }

    /// The three commands, by the index of their button in cmdButton.
    using Command = WindowCommand;

    /// The commands from outside, carried out in this window.
    ///
    /// Example: form.Commands().CarryOut(request, reply);
    RemoteCommands &Commands() { return *m_remoteCommands; }

    /// Whether the user can see the window now (WindowSight: shown, not minimised, and in view,
    /// or active where the platform cannot tell).
    bool IsSeen() const override;

    /// Replaces the whole text of the address box as if the user had typed it: Ctrl+Z in the
    /// box brings the text before it back. Nothing is opened. Call it only where
    /// CanTakeCommands.
    ///
    /// Example: form.TypeAddress("https://example.com/img001.jpg");
    void TypeAddress(const QString &address) override;

    // The rest of the window's side for the commands from outside (CommandWindow).
    /// Clicks the command's button, stepping by stepSize this once (0: the stored size); its
    /// handler tells how the command ended (CommandEnded), and that goes to ended.
    void ClickButton(Command command, std::int32_t stepSize,
                     std::function<void(const CommandOutcome &)> ended) override;
    void ShowOutcome(const CommandOutcome &outcome) override;
    void WithdrawOutcome() override;
    void WhenSeen(std::function<void()> seen) override;
    void WhenMessageGoes(const QString &text, std::function<void()> gone) override;
    SysApplication &ApplicationComponent() override { return *objApplication; }

Q_SIGNALS:
    /// The window has closed for good, its settings stored: the program ends here, with status
    /// 0. Emitted from inside whatever event loop runs then, nested ones included.
    ///
    /// Example: connect(&form, &frmMain::Closed, &app, [] { QCoreApplication::exit(0); });
    void Closed();

    /// A button's command (clicked, by its key or from outside) has ended so. Emitted once for
    /// each click: before the click returns, or, for a step that skips missing pages, once its
    /// search has ended or was cancelled (by Escape, an edit, another command or the close).
    void CommandEnded(const CommandOutcome &outcome);

    /// The window has moved to another stage; emitted as it enters it (for ErrorBox, before
    /// the message box's own event loop runs).
    void StageChanged(WindowStage stage);

protected:
    void closeEvent(QCloseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    void CreateKeyboardCommands();
    void RunStartupSplash();
    void ReportStartupError(const QString &cause);
    void ShowStartupError(const QString &message);
    void EndApplication(int exitStatus);
    void MoveTo(Stage next);
    void Unload();
    void StoreSettings();

    QString ReadSetting(const QString &key, const QString &defaultValue);
    bool WriteSetting(const QString &key, const QString &value);

    void MeasureFrame();
    void SizeAddressBox(const QScreen *display);
    void LayOutForScreen(const QScreen *display);
    QString TextWidthToStore() const;
    void ArrangeButtons();
    void FitFormToControl(QWidget &frmTarget, const QWidget &ctlTarget, std::int32_t lngMarginX,
                          std::int32_t lngMarginY);


    /// The button of the command in cmdButton.
    PictureButton *Button(Command command) const;
    /// The command's outcome, or nothing while a step looks for its page.
    std::optional<CommandOutcome> cmdButton_Click(Command command);
    /// Opens the address as a command does, and tells how that went.
    CommandOutcome Open(const QString &address);

    void txtAddress_GotFocus();
    void txtAddress_FocusChanged(const QEvent &event);
    void popVersion_Click();
    /// StdPopUp, made the first time it is asked for: "Version", then the items behind it.
    QMenu &PopUpMenu();
    frmLogo &Logo();

    ApplicationObject m_application;
    Services m_services;

    std::unique_ptr<SysApplication> objApplication;
    std::unique_ptr<SysWindow> objWindow;
    QString strProfilePath;
    std::int32_t lngBorderWidth = 0;
    std::int32_t lngCaptionHeight = 0;

    QLabel *lblName = nullptr;
    AddressBox *txtAddress = nullptr;
    std::array<PictureButton *, 3> cmdButton{};
    /// Null until first opened.
    QMenu *StdPopUp = nullptr;
    QAction *popVersion = nullptr;

    MessageBar *m_bar = nullptr;
    MessageBarPlacement *m_barPlacement = nullptr;
    NumberChoiceControl *m_numberChoice = nullptr;
    RemoteCommands *m_remoteCommands = nullptr;
    WindowSight *m_sight = nullptr;
    StepSettings *m_stepSettings = nullptr;
    SkippingStep *m_skippingStep = nullptr;
    CommandReports *m_reports = nullptr;
    SettingsReport *m_settingsReport = nullptr;
    QObject *m_commands = nullptr;
    bool m_settingsReadFailed = false;

    std::unique_ptr<frmLogo> m_logo;
    Stage m_stage = Stage::Starting;
    /// What waits for the version display to end (EndVersionDisplay), in the order asked.
    std::vector<std::function<void()>> m_afterVersionDisplay;
    /// The start-up error's message box while the stage is ErrorBox, so that a request to end
    /// can dismiss it.
    QMessageBox *m_startupErrorBox = nullptr;

    /// "TEXT-WIDTH" as read at load, and whether the screen alone made the box narrower than
    /// it asks for: then the text is stored back as read, so that a width meant for a larger
    /// screen survives a run on a smaller one.
    QString m_storedWidth;
    bool m_widthBoundByScreen = false;

    /// The box still holds the window's focus while a popup menu or another window has the
    /// keyboard: the focus coming back is no focus change inside the window.
    bool m_addressKeepsWindowFocus = false;
};

} // namespace varnatel
