#include "message_bar.h"

#include "accessible_roles.h"
#include "focus_colour.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace varnatel {

namespace {

/// An outcome stays long enough to be read: 5 s, and 60 ms more for each character.
constexpr int kBaseMilliseconds = 5000;
constexpr int kMillisecondsPerCharacter = 60;
/// The severity icon's size and the room around and between the parts of a message, in pixels.
constexpr int kIconSize = 16;
constexpr int kPadding = 4;

struct Look
{
    QStyle::StandardPixmap icon;
    QColor ground;
    QColor edge;
};

/// Pale grounds with a darker edge, the colours of the desktop's own message bars, dark enough
/// text on each (black on all three is above 15:1).
Look LookOf(MessageBar::Severity severity)
{
    switch (severity) {
    case MessageBar::Severity::Warning:
        return {QStyle::SP_MessageBoxWarning, QColor(253, 240, 213), QColor(196, 120, 0)};
    case MessageBar::Severity::Error:
        return {QStyle::SP_MessageBoxCritical, QColor(249, 220, 220), QColor(190, 40, 50)};
    case MessageBar::Severity::Information:
        break;
    }
    return {QStyle::SP_MessageBoxInformation, QColor(219, 233, 249), QColor(40, 120, 190)};
}

/// The width of the ring that a focused close button shows, in pixels.
constexpr int kFocusRingWidth = 2;

/// A message's close button: the style's small tool button, with a ring of the focus colour
/// along its edges while it has the focus, where the style's own ring on a button that is raised
/// only under the pointer is barely seen.
class CloseToolButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QToolButton::paintEvent(event);
        if (hasFocus()) {
            QPainter painter(this);
            const QRect area = rect();
            const int edge = kFocusRingWidth;
            for (const QRect &side : {QRect(0, 0, area.width(), edge),
                                      QRect(0, area.height() - edge, area.width(), edge),
                                      QRect(0, 0, edge, area.height()),
                                      QRect(area.width() - edge, 0, edge, area.height())}) {
                painter.fillRect(side, FocusColour());
            }
        }
    }
};

/// Where a line may end in the text: after each piece, a piece being what lies between two
/// line-break opportunities of the text (after a space, between two Japanese characters, ...)
/// with the spaces that end it; each occurrence of a part of whole is kept in one piece together
/// with what sticks to it (a full stop behind a path).
QStringList PiecesOf(const QString &text, const QStringList &whole)
{
    QStringList pieces;
    bool glued = false; // the next piece sticks to the last one
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype partAt = text.size();
        const QString *part = nullptr;
        for (const QString &each : whole) {
            const qsizetype found = each.isEmpty() ? -1 : text.indexOf(each, at);
            if (found >= 0 && found < partAt) {
                partAt = found;
                part = &each;
            }
        }
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text.mid(at, partAt - at));
        for (qsizetype from = 0, to = breaks.toNextBoundary(); to > 0;
             from = to, to = breaks.toNextBoundary()) {
            const QString piece = text.mid(at + from, to - from);
            if (glued && !pieces.isEmpty() && !piece.front().isSpace()) {
                pieces.last() += piece;
            } else {
                pieces.append(piece);
            }
            glued = false;
        }
        if (!part) {
            break;
        }
        if (!pieces.isEmpty() && !pieces.last().back().isSpace() && partAt > 0) {
            pieces.last() += *part;
        } else {
            pieces.append(*part);
        }
        glued = true;
        at = partAt + part->size();
    }
    return pieces;
}

} // namespace

MessageRow::MessageRow(QWidget &parent) : QFrame(&parent)
{
    SetAccessibleRole(*this, QAccessible::AlertMessage);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAutoFillBackground(true);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(kIconSize, kIconSize);
    SetPresentational(*m_icon);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    SetPresentational(*m_label);
    m_close = new CloseToolButton(this);
    m_close->setObjectName(QStringLiteral("messageClose"));
    m_close->setAutoRaise(true);
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_close);
    m_close->setIconSize(QSize(iconSize, iconSize));
    m_close->setFocusPolicy(Qt::TabFocus);
    m_close->setAccessibleName(tr("Close message"));
    m_close->setToolTip(tr("Close message (Esc)"));
    m_close->installEventFilter(this);
    connect(m_close, &QToolButton::clicked, this, &MessageRow::closed);

    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    line->setSpacing(kPadding + 2);
    line->addWidget(m_icon, 0, Qt::AlignTop);
    line->addWidget(m_label, 1, Qt::AlignTop | Qt::AlignLeft);
    line->addWidget(m_close, 0, Qt::AlignTop);
    hide();
}

void MessageRow::Set(MessageBar::Severity severity, const QString &text,
                     const QStringList &whole, int width)
{
    const Look look = LookOf(severity);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, look.ground);
    colours.setColor(QPalette::WindowText, look.edge);
    setPalette(colours);
    QPalette ink = m_label->palette();
    ink.setColor(QPalette::WindowText, Qt::black);
    m_label->setPalette(ink);
    m_icon->setPixmap(style()->standardIcon(look.icon).pixmap(QSize(kIconSize, kIconSize),
                                                               devicePixelRatioF()));

    m_text = text;
    m_whole = whole;
    Wrap(width);
    // Hidden first, so that the same text shown again is announced again.
    hide();
    setAccessibleName(text);
    show();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void MessageRow::Wrap(int width)
{
    // The text gets what the frame, the icon, the close button and the room between them leave.
    const int room = width - 2 * frameWidth() - 2 * kPadding - kIconSize -
                     m_close->sizeHint().width() - 2 * (kPadding + 2);
    m_label->setText(
        MessageBar::WrapText(m_text, m_whole, m_label->fontMetrics(), std::max(room, 1))
            .join(u'\n'));
}

QWidget &MessageRow::CloseButton() const
{
    return *m_close;
}

void MessageRow::Clear()
{
    m_text.clear();
    setAccessibleName(QString());
    hide();
}

bool MessageRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_close && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        Q_EMIT closed();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

MessageBar::MessageBar(QWidget &window) : QWidget(&window), m_window(window)
{
    setObjectName(QStringLiteral("messageBar"));
    // A group that holds the messages (alerts) for screen readers, with nothing of its own.
    SetAccessibleRole(*this, QAccessible::Grouping);
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kPadding);
    // The rows come with their first messages (Row): most starts show none.
    m_window.installEventFilter(this);
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, [this] { Withdraw(Kind::Outcome); });
    hide();
}

MessageRow *MessageBar::ShownRow(Kind kind) const
{
    return m_rows[static_cast<std::size_t>(kind)];
}

MessageRow &MessageBar::Row(Kind kind)
{
    const auto index = static_cast<std::size_t>(kind);
    if (!m_rows[index]) {
        static constexpr std::array<const char *, 3> kNames{"settingsMessage", "browserMessage",
                                                            "outcomeMessage"};
        auto *row = new MessageRow(*this);
        row->setObjectName(QString::fromLatin1(kNames[index]));
        // The lasting conditions above the outcome that came after them.
        const auto above = std::count_if(m_rows.begin(), m_rows.begin() + qsizetype(index),
                                         [](const MessageRow *each) { return each != nullptr; });
        static_cast<QBoxLayout *>(layout())->insertWidget(int(above), row);
        connect(row, &MessageRow::closed, this, [this, kind] {
            Withdraw(kind);
            Q_EMIT closedByUser(kind);
        });
        // The name of one row's close button covers no other message either.
        KeepToolTipOff(row->CloseButton());
        if (kind == Kind::Outcome) {
            row->installEventFilter(this);
        }
        m_rows[index] = row;
    }
    return *m_rows[index];
}

void MessageBar::SetWidth(int width)
{
    if (width == m_width) {
        return;
    }
    m_width = width;
    for (MessageRow *row : m_rows) {
        if (row && !row->Text().isEmpty()) {
            row->Wrap(width);
        }
    }
    Relayout();
}

void MessageBar::Show(Kind kind, Severity severity, const QString &text,
                      const QStringList &whole)
{
    Row(kind).Set(severity, text, whole, m_width);
    if (kind == Kind::Outcome) {
        m_expiry.stop();
        m_running.invalidate();
        m_leftMilliseconds = OutcomeMilliseconds(text);
        UpdateClock();
    }
    Relayout();
}

void MessageBar::Withdraw(Kind kind)
{
    if (kind == Kind::Outcome) {
        m_expiry.stop();
        m_running.invalidate();
    }
    MessageRow *row = ShownRow(kind);
    if (!row || row->Text().isEmpty()) {
        return;
    }
    row->Clear();
    Relayout();
}

void MessageBar::Withdraw(Kind kind, const QString &text)
{
    if (Text(kind) == text) {
        Withdraw(kind);
    }
}

QString MessageBar::Text(Kind kind) const
{
    const MessageRow *row = ShownRow(kind);
    return row ? row->Text() : QString();
}

bool MessageBar::Shows(const QString &text) const
{
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [&text](const MessageRow *row) { return row && row->Text() == text; });
}

void MessageBar::WhenGone(const QString &text, std::function<void()> gone)
{
    const bool shown = !text.isEmpty() && Shows(text);
    m_watched = shown ? text : QString();
    m_whenGone = shown ? std::move(gone) : nullptr;
}

int MessageBar::NeededHeight() const
{
    if (std::all_of(m_rows.begin(), m_rows.end(),
                    [](const MessageRow *row) { return !row || row->Text().isEmpty(); })) {
        return 0;
    }
    return layout()->sizeHint().height();
}

int MessageBar::OutcomeMilliseconds(const QString &text)
{
    return kBaseMilliseconds + kMillisecondsPerCharacter * int(text.size());
}

void MessageBar::Relayout()
{
    const int height = NeededHeight();
    setVisible(height > 0);
    if (height > 0) {
        resize(m_width, height);
    }
    Q_EMIT heightChanged();
    // Every message that comes or goes passes here.
    if (m_whenGone && !Shows(m_watched)) {
        m_watched.clear();
        std::exchange(m_whenGone, nullptr)();
    }
}

void MessageBar::KeepToolTipOff(QWidget &control)
{
    m_tipControls.append(&control);
    control.installEventFilter(this);
}

void MessageBar::MoveToolTipOff(const QWidget &control) const
{
    QWidget *tip = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->inherits("QTipLabel") && window->isVisible()) {
            tip = window;
        }
    }
    if (!tip || !isVisible()) {
        return;
    }
    const QRect messages(mapToGlobal(QPoint(0, 0)), size());
    const QRect shown = tip->frameGeometry();
    if (!shown.intersects(messages)) {
        return;
    }
    // A few pixels off what it is beside, as the toolkit keeps a tip off the pointer.
    constexpr int kGap = 4;
    const QRect around(control.mapToGlobal(QPoint(0, 0)), control.size());
    const QRect screen = control.screen() ? control.screen()->availableGeometry() : QRect();
    for (const int top : {around.bottom() + 1 + kGap, around.top() - kGap - shown.height(),
                          messages.bottom() + 1 + kGap, messages.top() - kGap - shown.height()}) {
        const QRect place(QPoint(shown.left(), top), shown.size());
        if (!place.intersects(messages) && (screen.isNull() || screen.contains(place))) {
            tip->move(place.topLeft());
            return;
        }
    }
}

void MessageBar::UpdateClock()
{
    // Counted only while the user can see it: the window active, the pointer not resting on it.
    const bool counts = !Text(Kind::Outcome).isEmpty() && m_window.isActiveWindow() &&
                        !m_window.isMinimized() && !ShownRow(Kind::Outcome)->underMouse();
    if (counts && !m_running.isValid()) {
        m_running.start();
        m_expiry.start(std::max(m_leftMilliseconds, 0));
    } else if (!counts && m_running.isValid()) {
        m_leftMilliseconds -= int(m_running.elapsed());
        m_running.invalidate();
        m_expiry.stop();
    }
}

bool MessageBar::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        // Shown as the control itself shows it, then moved off the messages.
        if (auto *control = qobject_cast<QWidget *>(watched);
            control && m_tipControls.contains(control) && !control->toolTip().isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), control->toolTip(),
                               control, QRect(), control->toolTipDuration());
            MoveToolTipOff(*control);
            return true;
        }
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::WindowStateChange:
    case QEvent::Hide:
    case QEvent::Show:
        if (watched == &m_window) {
            // After the event, when the window's state says what it did.
            QTimer::singleShot(0, this, &MessageBar::UpdateClock);
        }
        break;
    case QEvent::Enter:
    case QEvent::Leave:
        QTimer::singleShot(0, this, &MessageBar::UpdateClock);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QStringList MessageBar::WrapText(const QString &text, const QStringList &whole,
                                 const QFontMetrics &metrics, int width)
{
    QStringList lines;
    QString line;
    const auto fits = [&](const QString &candidate) {
        return metrics.horizontalAdvance(candidate.trimmed()) <= width;
    };
    for (QString piece : PiecesOf(text, whole)) {
        if (!fits(piece)) {
            piece = metrics.elidedText(piece.trimmed(), Qt::ElideMiddle, width) + u' ';
        }
        if (line.isEmpty() || fits(line + piece)) {
            line += piece;
        } else {
            lines.append(line.trimmed());
            line = piece;
        }
    }
    if (!line.trimmed().isEmpty()) {
        lines.append(line.trimmed());
    }
    return lines;
}

} // namespace varnatel
