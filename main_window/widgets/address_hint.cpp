#include "address_hint.h"

#include "accessible_roles.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <algorithm>

namespace varnatel {

namespace {

/// A hint stays long enough to be read: 5 s, and 60 ms more for each character.
constexpr int kBaseMilliseconds = 5000;
constexpr int kMillisecondsPerCharacter = 60;
/// Room between the top of the window's client area and the hint, in pixels.
constexpr int kGap = 2;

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

AddressHint::AddressHint(QLineEdit &box) : QLabel(box.window()), m_box(box)
{
    setObjectName(QStringLiteral("addressHint"));
    SetAccessibleRole(*this, QAccessible::AlertMessage);
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
    // The look of a tooltip: its colours, its font and a thin frame.
    setPalette(QToolTip::palette());
    setFont(QToolTip::font());
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(3);
    hide();

    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &AddressHint::Withdraw);
    connect(&m_box, &QLineEdit::textEdited, this, &AddressHint::Withdraw);
    box.window()->installEventFilter(this);
}

QStringList AddressHint::WrapHintText(const QString &text, const QStringList &whole,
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

void AddressHint::Show(const QString &text, const QStringList &whole)
{
    m_waiting = text;
    m_waitingWhole = whole;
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
    // The label holds the text broken into lines; its accessible name keeps it whole.
    return isVisible() ? accessibleName() : QString();
}

void AddressHint::ShowNow()
{
    const QString shown = m_waiting;
    m_waiting.clear();
    // Hidden first, so that the same text shown again is announced again.
    hide();
    // As wide as the address box and level with it, so that it stays inside the window.
    const QMargins edges = contentsMargins() + QMargins(margin(), margin(), margin(), margin());
    const int width = m_box.width();
    const QStringList lines = WrapHintText(shown, m_waitingWhole, fontMetrics(),
                                           width - edges.left() - edges.right() - 1);
    setText(lines.join(u'\n'));
    setAccessibleName(shown);
    setGeometry(m_box.x(), kGap, width,
                std::min(sizeHint().height(), m_box.window()->height() - 2 * kGap));
    raise();
    show();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    m_expiry.start(kBaseMilliseconds + kMillisecondsPerCharacter * int(shown.size()));
}

bool AddressHint::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box.window()) {
        switch (event->type()) {
        case QEvent::Show:
            if (!m_waiting.isEmpty()) {
                // After the show has finished, so that the window is there to hold it.
                QTimer::singleShot(0, this, [this] {
                    if (!m_waiting.isEmpty() && m_box.window()->isVisible()) {
                        ShowNow();
                    }
                });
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
