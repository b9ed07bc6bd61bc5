#include "long_address_view.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>

namespace varnatel {

namespace {

/// Characters painted from the text's beginning: far more than the widest box shows.
constexpr qsizetype kPaintedLength = 2048;
/// The line edit's own space between its frame's contents and the text, in pixels.
constexpr int kTextMargin = 2;

} // namespace

LongAddressView::LongAddressView(QLineEdit &box)
    : QObject(&box), m_box(box), m_caretFlashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    box.installEventFilter(this);
    connect(&box, &QLineEdit::textChanged, this, &LongAddressView::KeepCaretSteadyWhileLong);
    KeepCaretSteadyWhileLong(box.text());
}

bool LongAddressView::IsLong() const
{
    return m_box.text().size() >= kLongTextLength;
}

bool LongAddressView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_box && event->type() == QEvent::Paint && IsLong()) {
        PaintBeginning();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void LongAddressView::PaintBeginning()
{
    QPainter painter(&m_box);
    QStyleOptionFrame panel;
    panel.initFrom(&m_box);
    panel.lineWidth = m_box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, &m_box);
    panel.midLineWidth = 0;
    panel.state |= QStyle::State_Sunken;
    panel.features = QStyleOptionFrame::None;
    m_box.style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, &m_box);

    const QRect contents = m_box.style()
                               ->subElementRect(QStyle::SE_LineEditContents, &panel, &m_box)
                               .marginsRemoved(m_box.textMargins())
                               .adjusted(kTextMargin, 0, -kTextMargin, 0);
    painter.setClipRect(contents);
    const QFontMetrics metrics = m_box.fontMetrics();
    const int top = contents.y() + (contents.height() - metrics.height() + 1) / 2;
    const QString text = m_box.text();
    const QString shown = text.left(kPaintedLength);
    const QPalette &palette = m_box.palette();

    // The selection's part of the shown text on the highlight, the rest plain.
    const int selectionStart = m_box.hasSelectedText() ? m_box.selectionStart() : 0;
    const int selectionEnd = m_box.hasSelectedText() ? m_box.selectionEnd() : 0;
    int x = contents.x();
    const auto drawPart = [&](qsizetype from, qsizetype to, bool selected) {
        if (from >= to) {
            return;
        }
        const QString part = shown.mid(from, to - from);
        const int width = metrics.horizontalAdvance(part);
        if (selected) {
            painter.fillRect(QRect(x, top, width, metrics.height()), palette.highlight());
        }
        painter.setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(QPoint(x, top + metrics.ascent()), part);
        x += width;
    };
    const qsizetype shownLength = shown.size();
    const qsizetype start = qMin<qsizetype>(selectionStart, shownLength);
    const qsizetype end = qMin<qsizetype>(selectionEnd, shownLength);
    drawPart(0, start, false);
    drawPart(start, end, true);
    drawPart(end, shownLength, false);

    const int cursor = m_box.cursorPosition();
    if (m_box.hasFocus() && cursor <= shownLength) {
        const int cursorX = contents.x() + metrics.horizontalAdvance(shown.left(cursor));
        painter.fillRect(QRect(cursorX, top, 1, metrics.height()), palette.text());
    }
}

void LongAddressView::KeepCaretSteadyWhileLong(const QString &text)
{
    // The flash time is the application's; the address box is its only text box.
    const int flashTime = text.size() >= kLongTextLength ? 0 : m_caretFlashTime;
    if (QGuiApplication::styleHints()->cursorFlashTime() != flashTime) {
        QGuiApplication::styleHints()->setCursorFlashTime(flashTime);
    }
}

} // namespace varnatel
