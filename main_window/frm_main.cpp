#include "frm_main.h"

#include "accessible_roles.h"
#include "address_box.h"
#include "address_drop.h"
#include "address_paste.h"
#include "box_text.h"
#include "built_in_settings.h"
#include "component_error.h"
#include "focus_colour.h"
#include "form_layout.h"
#include "frm_logo.h"
#include "gothic_font.h"
#include "interface_font.h"
#include "long_address_view.h"
#include "menu_keys.h"
#include "message_bar.h"
#include "message_bar_placement.h"
#include "number_choice_control.h"
#include "picture_button.h"
#include "picture_file.h"
#include "picture_paths.h"
#include "remote_commands.h"
#include "settings_access.h"
#include "skipping_step.h"
#include "startup_messages.h"
#include "step_address_number.h"
#include "step_settings.h"
#include "twips.h"
#include "usual_frame.h"
#include "wayland_platform.h"
#include "window_pos.h"
#include "window_sight.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

namespace varnatel {

namespace {

const QString kSection = QStringLiteral("SYSTEM");
const QString kTextWidthKey = QStringLiteral("TEXT-WIDTH");
const QString kWebAddressKey = QStringLiteral("WEB-ADDRESS");
const QString kDefaultTextWidth = QStringLiteral("5500");

/// Margin in twips that the window leaves to the right of and below its lowest, rightmost
/// control, the same as the address box stands from the left edge.
constexpr std::int32_t kFormMargin = 150;

/// The client area as the window is designed, before Load sizes it around its controls.
constexpr float kDesignClientWidth = 8370.0f;
constexpr float kDesignClientHeight = 2310.0f;

/// The face and size of the label and the address box.
QFont AddressFont()
{
    return GothicFont(12, QFont::Normal);
}

float TwipsOf(int pixels)
{
    return static_cast<float>(pixels) * kTwipsPerPixel;
}

/// What BACK and NEXT say when there is nothing to step.
const char *const kEmptyBox = QT_TRANSLATE_NOOP("varnatel::frmMain", "The address box is empty.");
const char *const kNoNumber = QT_TRANSLATE_NOOP("varnatel::frmMain", "This address has no number.");
const char *const kNumberElsewhere = QT_TRANSLATE_NOOP(
    "varnatel::frmMain", "BACK and NEXT step the number just before the file name's extension "
                         "(img007.jpg); this address has none. Select the number to step, or "
                         "choose one with Alt+Up.");

} // namespace

frmMain::frmMain(const ApplicationObject &application, Services services, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_application(application), m_services(std::move(services))
{
    setObjectName(QStringLiteral("frmMain"));
    // A frame named by its caption for screen readers, not an unnamed filler.
    SetAccessibleRole(*this, QAccessible::Window);
    // Listening from the start, so that a command during start-up is refused with the reason.
    m_remoteCommands = new RemoteCommands(*this, this);
    m_sight = new WindowSight(*this, this);
}

frmMain::~frmMain()
{
    // Terminate: the window component goes first, the application component after it.
    objWindow.reset();
    objApplication.reset();
}

void frmMain::CreateControls()
{
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(background);
    setAutoFillBackground(true);
    // Both sizes as sizes of their own, so that the window manager gets a 64-pixel icon too:
    // read as a file name ending in "@2x", the larger picture would count as a 32-pixel one
    // for high-DPI screens.
    QIcon icon = PictureIcon(QString::fromLatin1(pictures::kIcon));
    QImage large = ReadPicture(QString::fromLatin1(pictures::kIcon2x));
    large.setDevicePixelRatio(1.0);
    icon.addPixmap(QPixmap::fromImage(large));
    setWindowIcon(icon);
    resize(TwipsToPixels(kDesignClientWidth), TwipsToPixels(kDesignClientHeight));

    lblName = new QLabel(QStringLiteral("WebAddress:"), this);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setFont(AddressFont());
    // A release over the label is the label's own event, never the window's popup.
    lblName->setAttribute(Qt::WA_NoMousePropagation);
    lblName->adjustSize();
    SetTwipsGeometry(*lblName, {150, 120, TwipsOf(lblName->width()), TwipsOf(lblName->height())});

    txtAddress = new AddressBox(HomePageAddress(), this);
    txtAddress->setObjectName(QStringLiteral("txtAddress"));
    txtAddress->setFont(AddressFont());
    // The label names the box for screen readers; its caption has no mnemonic, so it stays as
    // drawn.
    lblName->setBuddy(txtAddress);
    // The focused box's frame and its selections in the window's focus colour.
    QPalette focusColours = txtAddress->palette();
    focusColours.setColor(QPalette::Highlight, FocusColour());
    txtAddress->setPalette(focusColours);
    // Whatever address is stored comes back whole: no cut at Qt's default 32767 characters.
    txtAddress->setMaxLength(std::numeric_limits<int>::max());
    txtAddress->installEventFilter(this);
    SetTwipsGeometry(*txtAddress, {150, 450, 5550, 375});
    m_bar = new MessageBar(*this);
    m_barPlacement =
        new MessageBarPlacement(*this, *m_bar, *txtAddress, TwipsToPixels(kFormMargin));
    // An outcome is about the address as it was: editing it takes the outcome away.
    connect(txtAddress, &QLineEdit::textEdited, m_bar,
            [this] { m_bar->Withdraw(MessageBar::Kind::Outcome); });
    // The controls' signals reach the commands through an object that is no control: screen
    // readers take every control that receives a control's signal for one it controls.
    m_commands = new QObject(this);
    new LongAddressView(*txtAddress);
    new AddressDrop(*txtAddress);
    new AddressPaste(*txtAddress);

    struct ButtonDesign
    {
        Command command;
        const char *picture;
        const char *accessibleName;
        const char *key;
        TwipsRect place;
    };
    // Created as they stand from left to right, so that a screen reader lists them in that
    // order; each keeps its command's index in cmdButton.
    const std::array<ButtonDesign, 3> designs{{
        {Command::Back, pictures::kBack, QT_TR_NOOP("Back"), "Alt+Left", {150, 900, 1650, 450}},
        {Command::Renew, pictures::kRenew, QT_TR_NOOP("Renew"), "F5", {2400, 900, 1875, 450}},
        {Command::Next, pictures::kNext, QT_TR_NOOP("Next"), "Alt+Right", {4050, 900, 1650, 450}},
    }};
    for (const ButtonDesign &design : designs) {
        const Command command = design.command;
        auto *button = new PictureButton(QString::fromLatin1(design.picture), this);
        button->setObjectName(QStringLiteral("cmdButton%1").arg(static_cast<int>(command)));
        button->setAccessibleName(tr(design.accessibleName));
        // The key as the desktop names it, in the user's language ("Alt+→" in Japanese).
        button->setToolTip(
            tr("%1 (%2)", "button name (key)")
                .arg(tr(design.accessibleName), QKeySequence(QString::fromLatin1(design.key))
                                                    .toString(QKeySequence::NativeText)));
        SetTwipsGeometry(*button, design.place);
        // The previews never cover a message.
        m_bar->KeepToolTipOff(*button);
        // Every command tells how it ended, once: at once, or when its search ends.
        connect(button, &QAbstractButton::clicked, m_commands, [this, command] {
            if (const std::optional<CommandOutcome> outcome = cmdButton_Click(command)) {
                Q_EMIT CommandEnded(*outcome);
            }
        });
        cmdButton[static_cast<std::size_t>(command)] = button;
    }

    // Focus runs from the address box to BACK, RENEW and NEXT; the label takes none.
    setTabOrder(txtAddress, Button(Command::Back));
    setTabOrder(Button(Command::Back), Button(Command::Renew));
    setTabOrder(Button(Command::Renew), Button(Command::Next));

    // The popup itself is made when first asked for (PopUpMenu): most starts never open it.
    popVersion = new QAction(QStringLiteral("Version"), this);
    popVersion->setObjectName(QStringLiteral("popVersion"));
    // Queued, so that the version display's own event loop runs after the menu has closed,
    // not inside the menu's event handling.
    connect(popVersion, &QAction::triggered, this, &frmMain::popVersion_Click,
            Qt::QueuedConnection);

    CreateKeyboardCommands();
    m_numberChoice =
        new NumberChoiceControl(*this, *txtAddress, *Button(Command::Back), *Button(Command::Next));
    connect(m_numberChoice, &NumberChoiceControl::nothingToChoose, this, [this] {
        m_bar->Show(MessageBar::Kind::Outcome, MessageBar::Severity::Information,
                    tr("This address has no number to choose."));
    });
    // A number chosen now: the address has a number to step after all.
    connect(m_numberChoice, &NumberChoiceControl::numberChosen, this,
            [this] { m_bar->Withdraw(MessageBar::Kind::Outcome, tr(kNumberElsewhere)); });
    m_stepSettings = new StepSettings(*this);
    connect(m_stepSettings, &StepSettings::sizeChanged, m_numberChoice,
            &NumberChoiceControl::SetStepSize);
    m_skippingStep = new SkippingStep(*this, *txtAddress, *m_numberChoice, *m_bar, *objApplication);
    connect(m_skippingStep, &SkippingStep::ended, this, &frmMain::CommandEnded);
}

void frmMain::CreateKeyboardCommands()
{
    // Each key does exactly what its button does, by clicking it.
    const auto clickOnKey = [this](const QKeySequence &keys, Command command) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, Button(command), &QAbstractButton::click);
    };
    clickOnKey(QKeySequence(Qt::ALT | Qt::Key_Left), Command::Back);
    clickOnKey(QKeySequence(Qt::ALT | Qt::Key_Right), Command::Next);
    clickOnKey(QKeySequence(Qt::Key_F5), Command::Renew);
    // Closes the window as any close does: the settings are stored.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this,
            &QWidget::close);
    // Takes the browser's address into the box.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this), &QShortcut::activated,
            m_remoteCommands, &RemoteCommands::TakeBrowserAddress);
    // Ctrl+Z takes back the last step wherever the focus is in the window, also on the button
    // that was just clicked; in the box the box's own undo has it first, the same road.
    connect(new QShortcut(QKeySequence::Undo, this), &QShortcut::activated, txtAddress,
            &AddressBox::Undo);
    connect(txtAddress, &QLineEdit::returnPressed, m_commands,
            [this] { Button(Command::Renew)->click(); });

    // The Menu key and Shift+F10 ask for the focused control's menu: the address box's own
    // edit menu, or over a button the window's popup.
    auto *menuKeys = new MenuKeys(*this, {cmdButton.begin(), cmdButton.end()});
    connect(menuKeys, &MenuKeys::popupAsked, this,
            [this](const QPoint &at) { PopUpMenu().popup(at); });
}

bool frmMain::Initialize()
{
    if (m_application.PrevInstance) {
        m_services.EndProgram(0);
        return false;
    }

    // Start-up error handler: every error from here on is reported and ends the program.
    try {
        SystemComponentLibrary &library = m_services.LoadComponentLibrary();

        objApplication = library.CreateSysApplication();
        QString applicationCode = ComponentCode();
        QString applicationNullText;
        bool applicationFlag = true;
        QString emptyText = QStringLiteral("");
        QVariant initResult;
        objApplication->Init(applicationCode, m_application, applicationNullText, applicationFlag,
                             emptyText, initResult);

        strProfilePath = objApplication->ProfilePath();

        objWindow = library.CreateSysWindow();
        QString windowCode = ComponentCode();
        QString windowNullText;
        bool windowFlag = true;
        objWindow->Init(windowCode, m_application, windowNullText, windowFlag);

        RunStartupSplash();
    } catch (const ComponentError &error) {
        ReportStartupError(error.description());
        ShowStartupError(error.number() == ComponentError::kClassAutomationError
                             ? ClassAutomationErrorMessage()
                             : UnexpectedErrorMessage());
        EndApplication(EXIT_FAILURE);
        return false;
    } catch (const std::exception &error) {
        ReportStartupError(QString::fromLocal8Bit(error.what()));
        ShowStartupError(UnexpectedErrorMessage());
        EndApplication(EXIT_FAILURE);
        return false;
    }
    return m_stage != Stage::Ended;
}

void frmMain::RunStartupSplash()
{
    Logo().StartUp();
    MoveTo(Stage::Splash);
    Logo().ShowModal();
    MoveTo(Stage::Starting);
    QCoreApplication::processEvents();
}

frmLogo &frmMain::Logo()
{
    if (!m_logo) {
        m_logo = std::make_unique<frmLogo>(m_application, m_services.EndProgram);
    }
    return *m_logo;
}

void frmMain::ReportStartupError(const QString &cause)
{
    // Besides the message box, whose words are fixed, the cause in plain words for whoever
    // started the program from a terminal or reads the session's log.
    std::fprintf(stderr, "varnatel: the program cannot start: %s\n", qPrintable(cause));
}

void frmMain::ShowStartupError(const QString &message)
{
    // Chosen only now: the splash, which may come first, shows the Gothic face alone.
    UseProportionalInterfaceFonts();
    QMessageBox box(QMessageBox::NoIcon, m_application.Title, message, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("startupError"));
    m_startupErrorBox = &box;
    MoveTo(Stage::ErrorBox);
    box.exec();
    MoveTo(Stage::Starting);
    m_startupErrorBox = nullptr;
}

void frmMain::EndApplication(int exitStatus)
{
    objWindow.reset();
    objApplication.reset();
    MoveTo(Stage::Ended);
    m_services.EndProgram(exitStatus);
}

void frmMain::MoveTo(Stage next)
{
    // Nothing comes after the end: a modal show or a message box that returns once the program
    // has ended leaves it ended.
    if (m_stage != Stage::Ended && m_stage != next) {
        m_stage = next;
        Q_EMIT StageChanged(next);
    }
}

void frmMain::Load()
{
    // The controls are built here, after the start-up splash, so that nothing of the main
    // window delays the splash's first appearance; so is the menus' and tooltips' face.
    UseProportionalInterfaceFonts();
    CreateControls();
    setWindowTitle(QStringLiteral("%1 Ver:%2.%3")
                       .arg(m_application.ProductName)
                       .arg(m_application.Major)
                       .arg(m_application.Minor));
    MeasureFrame();
    m_storedWidth = ReadSetting(kTextWidthKey, kDefaultTextWidth);
    const QScreen *laidOutFor = screen();
    SizeAddressBox(laidOutFor);
    txtAddress->setText(ReadSetting(kWebAddressKey, HomePageAddress()));
    m_stepSettings->Read(std::bind_front(&frmMain::ReadSetting, this));
    ArrangeButtons();
    FitFormToControl(*this, *Button(Command::Next), kFormMargin, kFormMargin);

    QVariant placementResult;
    std::int32_t mode = 4;
    objWindow->RestorePlacement(this, strProfilePath, mode, placementResult);
    // The saved place may lie on another screen than the one the box was bounded by: lay the
    // window out again for that screen, then place it once more at its final size.
    const QScreen *placedOn = QGuiApplication::screenAt(geometry().topLeft());
    if (placedOn && placedOn != laidOutFor) {
        LayOutForScreen(placedOn);
        objWindow->RestorePlacement(this, strProfilePath, mode, placementResult);
    }

    // X11 window ids are 32-bit values.
    auto handle = static_cast<std::int32_t>(winId());
    objWindow->SetWindowOption(handle, true);
    // A hand-off that fails after OpenAddress returned is told in the message bar too.
    objApplication->SetOpenFailureReceiver(
        [window = QPointer<frmMain>(this)](const QString &reason) {
            if (window) {
                window->ShowBrowserFailure(reason);
            }
        });
    // Told once the window has its place, so that the stored place never includes the bar.
    ReportSettingsAccess();
    MoveTo(Stage::Loaded);
}

QString frmMain::ReadSetting(const QString &key, const QString &defaultValue)
{
    QString value;
    QString fallback = defaultValue;
    bool success = false;
    objApplication->Profile()->GetValue(strProfilePath, kSection, key, value, fallback, success);
    m_settingsReadFailed = m_settingsReadFailed || !success;
    return value;
}

bool frmMain::WriteSetting(const QString &key, const QString &value)
{
    bool success = false;
    objApplication->Profile()->PutValue(strProfilePath, kSection, key, value, success);
    return success;
}

void frmMain::ReportSettingsAccess()
{
    // Said once, at the start, where the user looks: settings that cannot be kept would
    // otherwise come back unchanged at the next start without a word.
    const QString blocker = SettingsBlocker(strProfilePath);
    if (!blocker.isEmpty()) {
        m_settingsWarning =
            blocker == strProfilePath
                ? tr("The settings cannot be saved: %1 is not writable.").arg(strProfilePath)
                : tr("The settings cannot be saved to %1: %2 is not writable.")
                      .arg(strProfilePath, blocker);
        m_bar->Show(MessageBar::Kind::Settings, MessageBar::Severity::Warning, m_settingsWarning,
                    {strProfilePath, blocker});
    } else if (m_settingsReadFailed) {
        m_bar->Show(MessageBar::Kind::Settings, MessageBar::Severity::Warning,
                    tr("The settings could not be read from %1.").arg(strProfilePath),
                    {strProfilePath});
    }
}

void frmMain::changeEvent(QEvent *event)
{
    // Coming back to the window, the user may have made the settings writable meanwhile (in a
    // terminal, a file manager): a warning that is no longer true goes.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
        !m_settingsWarning.isEmpty() && SettingsBlocker(strProfilePath).isEmpty()) {
        m_bar->Withdraw(MessageBar::Kind::Settings, std::exchange(m_settingsWarning, QString()));
    }
    QWidget::changeEvent(event);
}

void frmMain::MeasureFrame()
{
    const QRect outer = frameGeometry();
    const QRect client = geometry();
    const layout::FrameMetrics frame =
        layout::MeasureFrame(TwipsOf(outer.width()), TwipsOf(client.width()),
                             TwipsOf(outer.height()), TwipsOf(client.height()));
    lngBorderWidth = frame.lngBorderWidth;
    lngCaptionHeight = frame.lngCaptionHeight;
}

void frmMain::SizeAddressBox(const QScreen *display)
{
    // The box never grows wider than the given screen can show. Before the window is first
    // shown the toolkit knows no frame yet (the window manager adds it), so room is left for
    // a usual one. Only this run's box is bounded: the setting stays as it was read.
    const double availableWidth = display ? TwipsOf(display->availableGeometry().width()) : 0.0;
    const auto usualBorder = static_cast<std::int32_t>(TwipsOf(UsualFrame().left()));
    const std::int32_t border = std::max(lngBorderWidth, usualBorder);
    const float widest = layout::MaximumAddressBoxWidth(
        availableWidth, GetTwipsGeometry(*txtAddress).Left, kFormMargin, border);
    const double value = layout::ReadWidthSetting(m_storedWidth.toStdU16String());
    const float width = layout::AddressBoxWidth(value, widest);
    m_widthBoundByScreen =
        width < layout::AddressBoxWidth(value, std::numeric_limits<float>::infinity());
    SetTwipsWidth(*txtAddress, width);
}

void frmMain::LayOutForScreen(const QScreen *display)
{
    SizeAddressBox(display);
    ArrangeButtons();
    FitFormToControl(*this, *Button(Command::Next), kFormMargin, kFormMargin);
}

void frmMain::ArrangeButtons()
{
    const TwipsRect box = GetTwipsGeometry(*txtAddress);
    const TwipsRect back = GetTwipsGeometry(*Button(Command::Back));
    const layout::ButtonLefts lefts = layout::ArrangeButtons(
        box.Left, box.Width, back.Left, back.Width, GetTwipsGeometry(*Button(Command::Renew)).Width,
        GetTwipsGeometry(*Button(Command::Next)).Width);
    SetTwipsLeft(*Button(Command::Next), lefts.NextLeft);
    SetTwipsLeft(*Button(Command::Renew), lefts.RenewLeft);
}

void frmMain::FitFormToControl(QWidget &frmTarget, const QWidget &ctlTarget,
                               std::int32_t lngMarginX, std::int32_t lngMarginY)
{
    // The control's position and size are read by name, so any control that has them will do.
    const layout::ControlBox control{
        ctlTarget.property("Left").toFloat(), ctlTarget.property("Width").toFloat(),
        ctlTarget.property("Top").toFloat(), ctlTarget.property("Height").toFloat()};
    const layout::OuterSize outer = layout::FitFormToControl(control, lngMarginX, lngMarginY,
                                                             {lngBorderWidth, lngCaptionHeight});

    // Qt sizes a window by its client area: take off the frame the toolkit reports now.
    const QRect frame = frmTarget.frameGeometry();
    const QRect client = frmTarget.geometry();
    const double clientWidth = double(outer.Width) - TwipsOf(frame.width() - client.width());
    const double clientHeight = double(outer.Height) - TwipsOf(frame.height() - client.height());
    frmTarget.setProperty("Width", static_cast<float>(outer.Width));
    frmTarget.setProperty("Height", static_cast<float>(outer.Height));
    frmTarget.setFixedSize(TwipsToPixels(clientWidth), TwipsToPixels(clientHeight));
    if (&frmTarget == this) {
        m_barPlacement->SetDesignedClientSize(size());
    }
}

void frmMain::StoreSettings()
{
    QVariant placementResult;
    objWindow->SavePlacement(this, strProfilePath, placementResult);
    bool saved = !(placementResult.isValid() && !placementResult.toBool());
    saved = WriteSetting(kTextWidthKey, TextWidthToStore()) && saved;
    saved = WriteSetting(kWebAddressKey, txtAddress->text()) && saved;
    saved = m_stepSettings->Store(std::bind_front(&frmMain::WriteSetting, this)) && saved;
    // Told, never asked: closing goes on whatever happened.
    if (!saved) {
        std::fprintf(stderr, "varnatel: %s\n",
                     qPrintable(tr("the settings could not be saved to %1").arg(strProfilePath)));
    }
}

QString frmMain::TextWidthToStore() const
{
    if (m_widthBoundByScreen) {
        return m_storedWidth;
    }
    return QString::fromStdString(layout::FormatWidthSetting(GetTwipsGeometry(*txtAddress).Width));
}

void frmMain::Unload()
{
    // A step still looking for its page ends without opening it.
    m_skippingStep->Cancel();
    m_barPlacement->TakeBackShift();
    StoreSettings();
    MoveTo(Stage::Ended);
}

void frmMain::RequestEnd()
{
    switch (m_stage) {
    case Stage::Starting:
    case Stage::Splash:
        EndApplication(EXIT_SUCCESS);
        break;
    case Stage::ErrorBox:
        // Dismissed, the box ends the program the way the start-up error does.
        m_startupErrorBox->reject();
        break;
    case Stage::Loaded:
    case Stage::VersionDisplay:
        // Hidden behind the version display or under an open menu alike.
        close();
        break;
    case Stage::Ended:
        break;
    }
}

void frmMain::BringForward()
{
    if (m_stage != Stage::Loaded) {
        return;
    }
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

PictureButton *frmMain::Button(Command command) const
{
    return cmdButton[static_cast<std::size_t>(command)];
}

void frmMain::ClickButton(Command command, std::int32_t stepSize,
                          std::function<void(const CommandOutcome &)> ended)
{
    // A search still running ends first and tells its own command, so that the next outcome
    // told is this click's: before the click returns, or once its own search has ended.
    m_skippingStep->Cancel();
    connect(this, &frmMain::CommandEnded, this, std::move(ended), Qt::SingleShotConnection);
    m_stepSettings->GiveOnce(stepSize);
    Button(command)->click();
}

bool frmMain::IsSeen() const
{
    return m_sight->IsSeen();
}

void frmMain::WhenSeen(std::function<void()> seen)
{
    m_sight->WhenSeen(std::move(seen));
}

void frmMain::WhenMessageGoes(const QString &text, std::function<void()> gone)
{
    // Before Load there is no bar, and no message to go.
    if (m_bar) {
        m_bar->WhenGone(text, std::move(gone));
    }
}

void frmMain::TypeAddress(const QString &address)
{
    txtAddress->selectAll();
    txtAddress->insert(address);
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // QueryUnload never refuses; Unload stores once, however often closing is asked for.
    if (m_stage == Stage::Loaded || m_stage == Stage::VersionDisplay) {
        Unload();
    }
    // A version display still open ends with the window it belongs to.
    if (m_logo && m_logo->window()) {
        m_logo->window()->close();
    }
    event->accept();
    // The program ends with this window even where Qt would not end it by itself: when the
    // window was hidden, or while a nested event loop runs.
    if (m_stage == Stage::Ended) {
        Q_EMIT Closed();
    }
}

QMenu &frmMain::PopUpMenu()
{
    if (!StdPopUp) {
        StdPopUp = new QMenu(QStringLiteral("StdPopUp"), this);
        StdPopUp->setObjectName(QStringLiteral("StdPopUp"));
        StdPopUp->addAction(popVersion);
        m_stepSettings->AddTo(*StdPopUp);
    }
    return *StdPopUp;
}

void frmMain::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        PopUpMenu().popup(event->globalPosition().toPoint());
    }
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtAddress &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        txtAddress_FocusChanged(*event);
    }
    return QWidget::eventFilter(watched, event);
}

void frmMain::txtAddress_FocusChanged(const QEvent &event)
{
    // A popup menu and another window take the keyboard without taking the window's focus
    // from the box; when it comes back from them, the focus has not moved inside the window
    // and the box keeps the caret and selection as the user left them. Any other focus-in
    // (Tab, Backtab, a shortcut, a mouse click, the window's first activation) is the box
    // receiving the focus.
    const Qt::FocusReason reason = static_cast<const QFocusEvent &>(event).reason();
    const bool keyboardOnly =
        reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
    if (event.type() == QEvent::FocusOut) {
        m_addressKeepsWindowFocus = keyboardOnly;
        return;
    }
    if (!(keyboardOnly && m_addressKeepsWindowFocus)) {
        txtAddress_GotFocus();
    }
    m_addressKeepsWindowFocus = false;
}

void frmMain::txtAddress_GotFocus()
{
    if (objWindow) {
        objWindow->SelectText(*txtAddress);
    }
}

std::optional<CommandOutcome> frmMain::cmdButton_Click(Command command)
{
    // An outcome belongs to the command that caused it; the next one starts afresh. A lasting
    // condition stays. A step still looking for its page ends: this command runs from the box.
    WithdrawOutcome();
    m_skippingStep->Cancel();
    QString address = txtAddress->text();
    if (command == Command::Back || command == Command::Next) {
        const std::int32_t step = m_stepSettings->Step(command == Command::Back ? -1 : +1);
        // Skipping, the step ends when its search does; with no number, it fails as below.
        if (m_stepSettings->SkipsMissing() &&
            m_skippingStep->Start(step, [this](const QString &found) { return Open(found); })) {
            return std::nullopt;
        }
        const std::optional<qsizetype> numberEnd = m_numberChoice->Step(address, step);
        if (!numberEnd) {
            // Where the address has numbers, only not in front of the extension, the way to
            // choose one is named.
            if (address.trimmed().isEmpty()) {
                return SayOutcome(kEmptyBox);
            }
            return SayOutcome(FindDigitRuns(address.toStdU16String()).empty() ? kNoNumber
                                                                              : kNumberElsewhere);
        }
        // Written as an edit of the box, so that Ctrl+Z in the box takes a step back, with the
        // caret right behind the new number in sight.
        ReplaceBoxText(*txtAddress, address, *numberEnd);
    }
    return Open(address);
}

CommandOutcome frmMain::Open(const QString &address)
{
    try {
        objApplication->OpenAddress(address);
    } catch (const ComponentError &refused) {
        if (address.trimmed().isEmpty()) {
            return SayOutcome(kEmptyBox);
        }
        if (refused.number() == ComponentError::kCannotCreateComponent) {
            ShowBrowserFailure(refused.description());
        } else {
            ShowOutcome({false, refused.description()});
        }
        return {false, refused.description()};
    }
    // A browser that starts again ends the condition that it could not be started.
    objApplication->WhenLastOpenEnds([window = QPointer<frmMain>(this)](const QString &failure) {
        if (window && failure.isEmpty()) {
            window->m_bar->Withdraw(MessageBar::Kind::Browser);
        }
    });
    return {true, address};
}

CommandOutcome frmMain::SayOutcome(const char *sentence)
{
    const CommandOutcome outcome{false, tr(sentence), staticMetaObject.className(), sentence};
    ShowOutcome(outcome);
    return outcome;
}

void frmMain::ShowOutcome(const CommandOutcome &outcome)
{
    m_bar->Show(MessageBar::Kind::Outcome, MessageBar::Severity::Information, outcome.text);
}

void frmMain::WithdrawOutcome()
{
    m_bar->Withdraw(MessageBar::Kind::Outcome);
}

void frmMain::ShowBrowserFailure(const QString &reason)
{
    // A lasting condition: no address opens until a browser can be started.
    m_bar->Show(MessageBar::Kind::Browser, MessageBar::Severity::Error, reason);
}

void frmMain::popVersion_Click()
{
    // Queued behind the menu: a close that came first has the last word.
    if (m_stage != Stage::Loaded) {
        return;
    }
    m_skippingStep->Cancel();
    // A Wayland compositor places a window anew each time it is shown, and no client may put
    // it back. There the main window stays where it is, disabled under the version window that
    // belongs to it, instead of hiding and coming back somewhere else.
    const bool stayInPlace = RunsNativelyOnWayland();
    const QPoint place = pos();
    MoveTo(Stage::VersionDisplay);
    if (stayInPlace) {
        setEnabled(false);
    } else {
        hide();
    }
    QCoreApplication::processEvents();
    // A close (a termination signal, the session's end) taken in while the window hid has
    // stored and closed it: the program is ending, and no version window shows; nor does it
    // for a command that came meanwhile.
    if (m_stage == Stage::VersionDisplay && m_afterVersionDisplay.empty()) {
        Logo().ShowVersion();
        if (stayInPlace) {
            Logo().window()->createWinId();
            Logo().window()->windowHandle()->setTransientParent(windowHandle());
        }
        Logo().ShowModal();
        QCoreApplication::processEvents();
    }

    if (m_stage != Stage::Ended) {
        MoveTo(Stage::Loaded);
        if (stayInPlace) {
            setEnabled(true);
        } else {
            move(place);
            // Ended by a command from outside, the display leaves the keyboard where it is: the
            // user is working in another window.
            if (m_afterVersionDisplay.empty()) {
                show();
            } else {
                ShowWithoutActivating(*this);
            }
        }
    }
    for (std::function<void()> &then : std::exchange(m_afterVersionDisplay, {})) {
        then();
    }
}

void frmMain::EndVersionDisplay(std::function<void()> then)
{
    m_afterVersionDisplay.push_back(std::move(then));
    // As a click on it: the modal show returns, and popVersion_Click goes on from there.
    if (m_logo && m_logo->window()) {
        m_logo->window()->close();
    }
}

} // namespace varnatel
