#pragma once

#include "application_object.h"
#include "step_address_number.h"
#include "system_component_library.h"

#include <QSize>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QMessageBox;
class QScreen;

namespace varnatel {

class AddressBox;
class MessageBar;
class PictureButton;
class StepPreview;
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
class frmMain : public QWidget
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
    /// come forward and a close do:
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
    /// Starting runs from creation until Load has finished, except while the start-up splash
    /// (Splash) or a start-up error's message box (ErrorBox) is on screen. Ended is final.
    enum class Stage
    {
        Starting,
        Splash,
        ErrorBox,
        Loaded,
        VersionDisplay,
        Ended,
    };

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
    void BringForward();

    /// The stage the window is in now.
    Stage CurrentStage() const { return m_stage; }

    /// Whether a command (BACK, NEXT, RENEW) can run now: only while the loaded window is up,
    /// never during start-up, the version display or after the end.
    ///
    /// Example: if (form.CanTakeCommands()) { /* step the address */ }
    bool CanTakeCommands() const { return m_stage == Stage::Loaded; }

    /// The three commands, by the index of their button in cmdButton.
    enum class Command
    {
        Renew = 0,
        Back = 1,
        Next = 2,
    };

    /// How a command ended: the address it opened, or why it opened nothing (the text the
    /// message bar shows for it). A text that is one of the window's own sentences also comes
    /// untranslated (its English source), so that it can be said in another language.
    struct CommandOutcome
    {
        bool opened = false;
        QString text;
        const char *untranslated = nullptr;
    };
    using OutcomeReceiver = std::function<void(const CommandOutcome &)>;

    /// Clicks the command's button, so that exactly what a click does happens, and tells the
    /// receiver how it went: at once when nothing was opened, otherwise once the opener has
    /// handed the address to the browser, or failed, or after kBrowserStartMilliseconds, when a
    /// browser still starting counts as started. The window goes on meanwhile. Call it only
    /// where CanTakeCommands.
    ///
    /// Example:
    ///     form.Click(frmMain::Command::Next, [](const frmMain::CommandOutcome &outcome) {
    ///         qDebug() << outcome.text; // "https://example.com/img008.jpg"
    ///     });
    void Click(Command command, OutcomeReceiver receiver);

    /// Whether the user can see the window now: shown, not minimised, the active window.
    bool IsSeen() const;

    /// Replaces the whole text of the address box as if the user had typed it: Ctrl+Z in the
    /// box brings the text before it back. Nothing is opened. Call it only where
    /// CanTakeCommands.
    ///
    /// Example: form.TypeAddress("https://example.com/img001.jpg");
    void TypeAddress(const QString &address);

    /// Puts the address of the web browser's active tab into the box as TypeAddress does,
    /// asked through SysApplication::TakeBrowserAddress (Ctrl+T); with no address, a hint says so
    /// and the box stays as it is. `opened` tells whether an address came, `text` is it or the
    /// hint. Call it only where CanTakeCommands.
    ///
    /// Example: form.TakeBrowserAddress().text; // "https://example.com/img012.jpg"
    CommandOutcome TakeBrowserAddress();

Q_SIGNALS:
    /// The window has closed for good, its settings stored: the program ends here, with status
    /// 0. Emitted from inside whatever event loop runs then, nested ones included.
    ///
    /// Example: connect(&form, &frmMain::Closed, &app, [] { QCoreApplication::exit(0); });
    void Closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    void CreateKeyboardCommands();
    void OpenMenuFromKeyboard();
    void RunStartupSplash();
    void ReportStartupError(const QString &cause);
    void ShowStartupError(const QString &message);
    void EndApplication(int exitStatus);
    void MoveTo(Stage next);
    void Unload();
    void StoreSettings();

    QString ReadSetting(const QString &key, const QString &defaultValue);
    bool WriteSetting(const QString &key, const QString &value);
    void ReportSettingsAccess();

    void MeasureFrame();
    void SizeAddressBox(const QScreen *display);
    void LayOutForScreen(const QScreen *display);
    void FitToPlacedScreen();
    QString TextWidthToStore() const;
    void ArrangeButtons();
    void FitFormToControl(QWidget &frmTarget, const QWidget &ctlTarget, std::int32_t lngMarginX,
                          std::int32_t lngMarginY);

    void ShowOutcome(const CommandOutcome &outcome);
    void ShowBrowserFailure(const QString &reason);
    void FitMessageBar();
    void KeepMessageBarOnScreen(int extraHeight);
    void TakeBackMessageBarShift();


    /// The button of the command in cmdButton.
    PictureButton *Button(Command command) const;
    void cmdButton_Click(Command command);
    std::optional<qsizetype> StepNumber(QString &address, std::int32_t step);

    void CreateRunChoice();
    void txtAddress_SelectedByUser(int start, int length);
    void txtAddress_TextChanged(const QString &text);
    void MoveChosenRun(int direction);
    void Choose(const std::optional<DigitRun> &run);
    void ShowChosenRun();
    void txtAddress_GotFocus();
    void txtAddress_FocusChanged(const QEvent &event);
    void popVersion_Click();
    /// StdPopUp, made with its one item the first time it is asked for.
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
    /// The client size that the layout gives the window without the message bar.
    QSize m_designedClientSize;
    /// How far the window stands above its place to keep the message bar on the screen; never
    /// stored.
    int m_barShift = 0;
    /// What the last command did; Click reads it right after the click.
    CommandOutcome m_lastOutcome;
    std::array<StepPreview *, 2> m_stepPreviews{};
    QObject *m_commands = nullptr;
    bool m_settingsReadFailed = false;

    std::unique_ptr<frmLogo> m_logo;
    Stage m_stage = Stage::Starting;
    /// The start-up error's message box while the stage is ErrorBox, so that a request to end
    /// can dismiss it.
    QMessageBox *m_startupErrorBox = nullptr;

    /// "TEXT-WIDTH" as read at load, and whether the screen alone made the box narrower than
    /// it asks for: then the text is stored back as read, so that a width meant for a larger
    /// screen survives a run on a smaller one.
    QString m_storedWidth;
    bool m_widthBoundByScreen = false;

    /// The run of digits that the user chose for BACK and NEXT to step instead of the one in
    /// front of the file name's extension, with the address it is a run of: the box's text
    /// for as long as the choice lasts. Chosen by a selection the user makes in the box or by
    /// Alt+Up and Alt+Down; a step moves it onto the new digits; any other change of the
    /// box's text, or a selection of the user's that chooses no run, ends it. Never stored.
    struct ChosenRun
    {
        QString address;
        DigitRun run;
    };
    std::optional<ChosenRun> m_chosenRun;

    /// The box still holds the window's focus while a popup menu or another window has the
    /// keyboard: the focus coming back is no focus change inside the window.
    bool m_addressKeepsWindowFocus = false;
};

} // namespace varnatel
