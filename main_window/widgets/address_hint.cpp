#include "address_hint.h"

#include "accessible_roles.h"

#include <QAccessible>
#include <QEvent>
#include <QLineEdit>
#include <QToolTip>
#include <algorithm>

namespace varnatel {

namespace {

/// A hint stays long enough to be read: 5 s, and 60 ms more for each character.
constexpr int kBaseMilliseconds = 5000;
constexpr int kMillisecondsPerCharacter = 60;
/// The widest a hint grows before it wraps, in pixels, when the box is narrower.
constexpr int kWidestHint = 480;
/// Room between the box and the hint, in pixels.
constexpr int kGap = 2;

} // namespace

AddressHint::AddressHint(QLineEdit &box)
    : QLabel(box.window(), Qt::ToolTip | Qt::FramelessWindowHint), m_box(box)
{
    setObjectName(QStringLiteral("addressHint"));
    SetAccessibleRole(*this, QAccessible::AlertMessage);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // The look of a tooltip: its colours, its font and a thin frame.
    setPalette(QToolTip::palette());
    setFont(QToolTip::font());
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(3);

    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &AddressHint::Withdraw);
    connect(&m_box, &QLineEdit::textEdited, this, &AddressHint::Withdraw);
    box.window()->installEventFilter(this);
}

void AddressHint::Show(const QString &text)
{
    m_waiting = text;
    if (m_box.window()->isVisible() && !m_box.window()->isMinimized()) {
        ShowNow();
    }
}

void AddressHint::Withdraw()
{
    m_waiting.clear();
    m_expiry.stop();
    hide();
}

QString AddressHint::Text() const
{
    if (!m_waiting.isEmpty()) {
        return m_waiting;
    }
    return isVisible() ? text() : QString();
}

void AddressHint::ShowNow()
{
    const QString shown = m_waiting;
    m_waiting.clear();
    // Hidden first, so that the same text shown again is announced again.
    hide();
    setText(shown);
    setAccessibleName(shown);
    // One line when it fits, wrapped at the widest width otherwise.
    const QMargins edges = contentsMargins() + QMargins(margin(), margin(), margin(), margin());
    const int natural = fontMetrics().horizontalAdvance(shown) + edges.left() + edges.right() + 1;
    const int width = std::min(natural, std::max(m_box.width(), kWidestHint));
    resize(width, heightForWidth(width));
    Place();
    show();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    m_expiry.start(kBaseMilliseconds + kMillisecondsPerCharacter * int(shown.size()));
}

void AddressHint::Place()
{
    // Above the box, over the caption, so that the buttons below stay free to click.
    move(m_box.mapToGlobal(QPoint(0, -height() - kGap)));
}

bool AddressHint::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box.window()) {
        switch (event->type()) {
        case QEvent::Show:
            if (!m_waiting.isEmpty()) {
                // After the show has finished, so that the hint lies over the window.
                QTimer::singleShot(0, this, [this] {
                    if (!m_waiting.isEmpty() && m_box.window()->isVisible()) {
                        ShowNow();
                    }
                });
            }
            break;
        case QEvent::Move:
            if (isVisible()) {
                Place();
            }
            break;
        case QEvent::Hide:
        case QEvent::Close:
            m_expiry.stop();
            hide();
            break;
        case QEvent::WindowStateChange:
            if (m_box.window()->isMinimized()) {
                m_expiry.stop();
                hide();
            }
            break;
        default:
            break;
        }
    }
    return QLabel::eventFilter(watched, event);
}

void AddressHint::mouseReleaseEvent(QMouseEvent *)
{
    Withdraw();
}

} // namespace varnatel
