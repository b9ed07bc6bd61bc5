#include "frm_logo.h"

#include "accessible_roles.h"
#include "gothic_font.h"
#include "picture_file.h"
#include "picture_paths.h"
#include "taskbar_button.h"
#include "twips.h"
#include "window_pos.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace varnatel {

namespace {

// The window's design: positions and sizes in twips from the top left corner of the client
// area, border and line widths in pixels.

/// A straight line from (X1, Y1) to (X2, Y2).
struct TwipsLine
{
    float X1 = 0.0f;
    float Y1 = 0.0f;
    float X2 = 0.0f;
    float Y2 = 0.0f;
};

constexpr TwipsRect kShape1{0, 0, 4095, 1935};
constexpr int kShape1BorderWidth = 2;
constexpr TwipsRect kShape2{3600, 0, 495, 1935};
constexpr int kShape2BorderWidth = 1;
constexpr TwipsLine kLine1{120, 825, 3480, 825};
constexpr int kLine1Width = 1;
constexpr TwipsLine kLine2{120, 855, 3480, 855};
constexpr int kLine2Width = 2;

constexpr TwipsRect kLblMsg{1005, 600, 1230, 165};
constexpr TwipsRect kLblVer{2340, 600, 1125, 180};
constexpr std::array<TwipsRect, 2> kLblSoft{{{855, 240, 1155, 285}, {870, 270, 1155, 285}}};
constexpr std::array<TwipsRect, 4> kLblName{{{240, 960, 2580, 180},
                                             {240, 1200, 1320, 180},
                                             {360, 1440, 2820, 180},
                                             {360, 1680, 3135, 180}}};
constexpr TwipsRect kImgIcon{240, 240, 480, 480};

const QColor kPurple(128, 0, 128);
const QColor kPink(255, 192, 255);
const QColor kNavy(0, 0, 64);
const QColor kShadowGrey(192, 192, 192);

const QString kLoadingMessage = QStringLiteral("NOW   LOADING !");

// The start-up animation of tim1: the first tick, the blink, and the interval whose tick ends
// the splash.
constexpr int kFirstTickInterval = 1000;
constexpr int kBlinkInterval = 400;
constexpr int kClosingInterval = 800;
constexpr std::int32_t kBlinkTicks = 2;

// The version display's countdown of tim2: one tick a second, closing at the tenth.
constexpr int kVersionTickInterval = 1000;
constexpr std::int32_t kVersionTicks = 9;

QFont FontA()
{
    return GothicFont(8.25, QFont::Normal);
}

QFont FontB()
{
    return GothicFont(9, QFont::Bold);
}

QFont FontC()
{
    return GothicFont(14.25, QFont::Bold);
}

/// The window's default font, which lblName(1) to lblName(3) use: 9-point regular.
QFont DefaultFont()
{
    return GothicFont(9, QFont::Normal);
}

/// The pixels of a horizontal or vertical line drawn with a pen of the given width: from the
/// start point up to, not including, the end point, the pen centred on the line with the odd
/// pixel of an even width on the upper or left side.
QRect LinePixels(const TwipsLine &line, int width)
{
    const QPoint from(TwipsToPixels(line.X1), TwipsToPixels(line.Y1));
    const QPoint to(TwipsToPixels(line.X2), TwipsToPixels(line.Y2));
    const int before = width / 2;
    if (from.y() == to.y()) {
        return {std::min(from.x(), to.x()), from.y() - before, std::abs(to.x() - from.x()), width};
    }
    return {from.x() - before, std::min(from.y(), to.y()), width, std::abs(to.y() - from.y())};
}

/// A border of the given width drawn inside the rectangle.
void DrawInsideBorder(QPainter &painter, const QRect &rect, int width, const QColor &colour)
{
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), width), colour);
    painter.fillRect(QRect(rect.left(), rect.bottom() - width + 1, rect.width(), width), colour);
    painter.fillRect(QRect(rect.left(), rect.top(), width, rect.height()), colour);
    painter.fillRect(QRect(rect.right() - width + 1, rect.top(), width, rect.height()), colour);
}

void SetTextColour(QLabel &label, const QColor &colour)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

/// Sets the caption of a label that fits its text, and fits the label to it: the label keeps
/// its top left corner and records its new size in twips.
void SetFittedCaption(QLabel &label, const QString &caption)
{
    label.setText(caption);
    label.adjustSize();
    const TwipsRect rect = GetTwipsGeometry(label);
    SetTwipsGeometry(label, {rect.Left, rect.Top, label.width() * kTwipsPerPixel,
                             label.height() * kTwipsPerPixel});
}

/// A label that draws a caption wider than its limit condensed into the limit, narrowing the
/// drawing rather than the face: a condensed face is a font of its own, which would cost the
/// splash's first picture a font match and glyphs of its own.
class CaptionLabel : public QLabel
{
public:
    using QLabel::QLabel;

    /// Captions wider than width pixels are drawn condensed to that width; 0: none is.
    void SetWidthLimit(int width)
    {
        m_widthLimit = width;
        updateGeometry();
        update();
    }

    QSize sizeHint() const override { return Limited(QLabel::sizeHint()); }
    QSize minimumSizeHint() const override { return Limited(QLabel::minimumSizeHint()); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const int natural = QLabel::sizeHint().width();
        if (!IsCondensed(natural)) {
            QLabel::paintEvent(event);
            return;
        }
        const qreal factor = qreal(m_widthLimit) / natural;
        QPainter painter(this);
        painter.scale(factor, 1.0);
        style()->drawItemText(&painter, QRect(0, 0, natural, height()), int(alignment()),
                              palette(), isEnabled(), text(), foregroundRole());
    }

private:
    bool IsCondensed(int naturalWidth) const
    {
        return m_widthLimit > 0 && naturalWidth > m_widthLimit;
    }

    QSize Limited(QSize size) const
    {
        if (IsCondensed(QLabel::sizeHint().width())) {
            size.setWidth(std::min(size.width(), m_widthLimit));
        }
        return size;
    }

    int m_widthLimit = 0;
};

/// Condenses the caption of a label that fits its text when it runs wider than the designed
/// size of that caption, as substitutes for "ＭＳ Ｐゴシック" do with Latin letters, so that the
/// text keeps its place in the picture (lblName(3) would run into the band otherwise).
void CondenseToDesignedWidth(QLabel &label, const TwipsRect &design)
{
    static_cast<CaptionLabel &>(label).SetWidthLimit(TwipsToPixelRect(design).width());
    SetFittedCaption(label, label.text());
}

/// Disables the timer, sets its interval and enables it again, so that the next tick comes one
/// full new interval from now.
void Restart(QTimer &timer, int interval)
{
    timer.stop();
    timer.setInterval(interval);
    timer.start();
}

} // namespace

/// The native window of frmLogo: white, borderless, with the two rectangles and two lines
/// painted on it. It passes its mouse releases, close requests and hiding to frmLogo until it
/// is unloaded.
class frmLogo::Form : public QWidget
{
public:
    explicit Form(frmLogo &logo)
        : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), m_logo(&logo)
    {
        setObjectName(QStringLiteral("frmLogo"));
        // A dialog for screen readers, named by the product name as its caption.
        SetAccessibleRole(*this, QAccessible::Dialog);
        // Unloading deletes the window; it never counts as closing the program's last window.
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_QuitOnClose, false);
        QPalette background = palette();
        background.setColor(QPalette::Window, Qt::white);
        setPalette(background);
        setFont(DefaultFont());
    }

    /// Stops passing events to frmLogo; the window is unloaded and waits for deletion.
    void Detach() { m_logo = nullptr; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        // From the bottom of the drawing order up: Shape2, Shape1, Line1, Line2.
        const QRect band = TwipsToPixelRect(kShape2);
        painter.fillRect(band, kPurple);
        DrawInsideBorder(painter, band, kShape2BorderWidth, palette().color(QPalette::WindowText));
        DrawInsideBorder(painter, TwipsToPixelRect(kShape1), kShape1BorderWidth, kNavy);
        painter.fillRect(LinePixels(kLine1, kLine1Width), kPink);
        painter.fillRect(LinePixels(kLine2, kLine2Width), kPurple);
    }

    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (m_logo) {
            m_logo->Form_MouseUp();
        }
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Escape and Enter close the window as a mouse release does.
        const int key = event->key();
        if (m_logo && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            event->accept();
            m_logo->Form_MouseUp();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent *event) override
    {
        // QueryUnload never refuses, whatever asked for the closing.
        event->accept();
        if (m_logo) {
            m_logo->Form_Unload();
        }
    }

    void showEvent(QShowEvent *event) override
    {
        if (!event->spontaneous()) {
            const QScreen *target = screen() ? screen() : QGuiApplication::primaryScreen();
            if (target) {
                move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                         target->geometry())
                         .topLeft());
            }
            HideTaskbarButton(*this);
        }
        QWidget::showEvent(event);
    }

    void hideEvent(QHideEvent *event) override
    {
        if (!event->spontaneous() && m_logo) {
            m_logo->Form_Hidden();
        }
        QWidget::hideEvent(event);
    }

private:
    frmLogo *m_logo;
};

frmLogo::frmLogo(const ApplicationObject &application, const std::function<void(int)> &endProgram,
                 QObject *parent)
    : QObject(parent), m_application(application)
{
    if (application.PrevInstance) {
        endProgram(EXIT_SUCCESS);
    }
}

frmLogo::~frmLogo()
{
    if (m_form) {
        m_form->Detach();
        delete m_form;
    }
    delete m_unloadedForm.data();
}

QString frmLogo::RuntimeLibraryCaption()
{
    return QStringLiteral("Qt Runtime Version:") + QString::fromLatin1(qVersion());
}

QWidget *frmLogo::window() const
{
    return m_form;
}

bool frmLogo::IsLoaded() const
{
    return m_form != nullptr;
}

void frmLogo::StartUp()
{
    if (!IsLoaded()) {
        Load();
    }
    Restart(*tim1, kFirstTickInterval);
    lblMsg->setVisible(false);
    SetTextColour(*lblMsg, Qt::black);
    // Fitted when tim1's first tick shows it.
    lblMsg->setText(kLoadingMessage);
}

void frmLogo::ShowVersion()
{
    if (!IsLoaded()) {
        Load();
    }
    // Each display counts its own ten ticks, however the last one ended.
    lngVersionTicks = 0;
    SetFittedCaption(*lblMsg, QString());
    SetPresentational(*lblMsg);
    lblMsg->setVisible(true);
    Restart(*tim2, kVersionTickInterval);
}

void frmLogo::ShowModal()
{
    if (!IsLoaded()) {
        Load();
    }
    QEventLoop loop;
    connect(this, &frmLogo::WindowClosed, &loop, &QEventLoop::quit);
    m_form->setWindowModality(Qt::ApplicationModal);
    m_form->show();
    // The version display takes the keyboard, so that Escape and Enter reach it; the start-up
    // splash leaves the focus where it is.
    if (tim2 && tim2->isActive()) {
        m_form->activateWindow();
    }
    if (IsLoaded() && !m_form->isHidden()) {
        loop.exec(QEventLoop::DialogExec);
    }
    // Back here, the handler that unloaded the window has returned.
    delete m_unloadedForm.data();
}

void frmLogo::tim1_Timer()
{
    if (!tim1) {
        return;
    }
    ++lngLoadTicks;
    const int interval = tim1->interval();
    if (interval == kClosingInterval) {
        tim1->stop();
        m_form->hide();
        Unload();
        return;
    }
    if (interval == kFirstTickInterval) {
        Restart(*tim1, kBlinkInterval);
        FitLoadingMessage();
        lblMsg->setVisible(true);
    } else {
        lblMsg->setVisible(lblMsg->isHidden());
    }
    if (lngLoadTicks > kBlinkTicks) {
        Restart(*tim1, kClosingInterval);
    }
}

void frmLogo::tim2_Timer()
{
    if (!tim2) {
        return;
    }
    ++lngVersionTicks;
    if (lngVersionTicks > kVersionTicks) {
        tim2->stop();
        Unload();
    }
}

void frmLogo::Load()
{
    m_form = new Form(*this);
    CreateControls();

    m_form->setFixedSize(TwipsToPixelRect(kShape1).size());
    m_form->setWindowTitle(m_application.ProductName);
    for (QLabel *label : lblSoft) {
        SetFittedCaption(*label, m_application.ProductName);
    }
    lblVer->setText(
        QStringLiteral("Version: %1.%2").arg(m_application.Major).arg(m_application.Minor));
    SetWindowPos(*m_form, InsertAfter::Topmost, {0, 0}, {0, 0},
                 WindowPosOption::KeepSize | WindowPosOption::KeepPosition | WindowPosOption::Hide);
    m_form->hide();
}

void frmLogo::Unload()
{
    if (m_form) {
        m_form->close();
    }
}

void frmLogo::CreateControls()
{
    // Created from the bottom of the drawing order up, so that each control lies over those
    // listed after it in the design.
    lblSoft[1] = CreateLabel("lblSoft1");
    lblSoft[1]->setFont(FontC());
    SetTextColour(*lblSoft[1], kShadowGrey);
    SetTwipsGeometry(*lblSoft[1], kLblSoft[1]);
    // The shadow repeats the product name; a screen reader reads it once.
    SetPresentational(*lblSoft[1]);

    imgIcon = CreateLabel("imgIcon");
    SetTwipsGeometry(*imgIcon, kImgIcon);
    imgIcon->setPixmap(PictureIcon(QString::fromLatin1(pictures::kIcon))
                           .pixmap(imgIcon->size(), m_form->devicePixelRatioF()));
    imgIcon->setAccessibleName(tr("Program icon"));

    lblSoft[0] = CreateLabel("lblSoft0");
    lblSoft[0]->setFont(FontC());
    SetTextColour(*lblSoft[0], kPurple);
    SetTwipsGeometry(*lblSoft[0], kLblSoft[0]);

    lblVer = CreateLabel("lblVer");
    lblVer->setFont(FontA());
    lblVer->setAlignment(Qt::AlignRight | Qt::AlignTop);
    SetTwipsGeometry(*lblVer, kLblVer);

    const std::array<QString, 4> names{
        QStringLiteral("Tovrane"), QStringLiteral("必要ソフト（環境）"), RuntimeLibraryCaption(),
        QStringLiteral("Tovrane-SYSTEM Version:1.3(12/11-2004)")};
    for (std::size_t i = 0; i < lblName.size(); ++i) {
        lblName[i] = CreateLabel(qPrintable(QStringLiteral("lblName%1").arg(i)));
        SetTwipsGeometry(*lblName[i], kLblName[i]);
    }
    lblName[0]->setFont(FontB());
    for (std::size_t i = 0; i < lblName.size(); ++i) {
        SetFittedCaption(*lblName[i], names[i]);
        CondenseToDesignedWidth(*lblName[i], kLblName[i]);
    }

    lblMsg = CreateLabel("lblMsg");
    lblMsg->setFont(FontA());
    SetTwipsGeometry(*lblMsg, kLblMsg);
    // Hidden until tim1's first tick, it is fitted to its caption only then, so that the
    // splash's first picture waits for no text it does not show.
    lblMsg->setText(kLoadingMessage);
    lblMsg->setVisible(false);

    // Both timers are built inactive, with interval 0.
    tim1 = new QTimer(m_form);
    tim1->setObjectName(QStringLiteral("tim1"));
    tim1->setTimerType(Qt::PreciseTimer);
    tim1->setInterval(0);
    connect(tim1, &QTimer::timeout, this, &frmLogo::tim1_Timer);
    tim2 = new QTimer(m_form);
    tim2->setObjectName(QStringLiteral("tim2"));
    tim2->setTimerType(Qt::PreciseTimer);
    tim2->setInterval(0);
    connect(tim2, &QTimer::timeout, this, &frmLogo::tim2_Timer);
}

void frmLogo::FitLoadingMessage()
{
    SetFittedCaption(*lblMsg, lblMsg->text());
    CondenseToDesignedWidth(*lblMsg, kLblMsg);
}

QLabel *frmLogo::CreateLabel(const char *name)
{
    auto *label = new CaptionLabel(m_form);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A label takes the mouse events over its whole box and does nothing with them.
    label->setAttribute(Qt::WA_NoMousePropagation);
    return label;
}

void frmLogo::Form_MouseUp()
{
    Unload();
}

void frmLogo::Form_Hidden()
{
    emit WindowClosed();
}

void frmLogo::Form_Unload()
{
    // The timers die with the window; stopped now, they tick no more while Qt deletes it.
    tim1->stop();
    tim2->stop();
    m_form->Detach();
    m_unloadedForm = m_form;
    m_form = nullptr;
    lblMsg = nullptr;
    lblVer = nullptr;
    lblSoft.fill(nullptr);
    lblName.fill(nullptr);
    imgIcon = nullptr;
    tim1 = nullptr;
    tim2 = nullptr;
    emit WindowClosed();
}

} // namespace varnatel
