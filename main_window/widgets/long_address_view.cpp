#include "long_address_view.h"

#include "address_box.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <algorithm>

namespace varnatel {

namespace {

/// Characters painted from the text's beginning: far more than the widest box shows.
constexpr qsizetype kPaintedLength = 2048;
/// The line edit's own space between its frame's contents and the text, in pixels.
constexpr int kTextMargin = 2;

/// The first character to paint: the text's beginning when the caret shows from there, else the
/// one from which the stretch up to the caret just fills width, so that the caret and what
/// stands in front of it (a new number after a step) are in sight.
qsizetype FirstShown(const QString &text, qsizetype cursor, const QFontMetrics &metrics, int width)
{
    if (cursor <= kPaintedLength && metrics.horizontalAdvance(text.left(cursor)) < width) {
        return 0;
    }
    qsizetype first = cursor;
    int used = 0;
    while (first > 0 && cursor - first < kPaintedLength) {
        const int advance = metrics.horizontalAdvance(text.at(first - 1));
        if (used + advance >= width) {
            break;
        }
        used += advance;
        --first;
    }
    return first;
}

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
    const int cursor = m_box.cursorPosition();
    const qsizetype first = FirstShown(text, cursor, metrics, contents.width());
    const QString shown = text.mid(first, kPaintedLength);
    const QPalette &palette = m_box.palette();

    // The selection's part of the shown text on the highlight, the rest plain.
    const qsizetype selectionStart = m_box.hasSelectedText() ? m_box.selectionStart() - first : 0;
    const qsizetype selectionEnd = m_box.hasSelectedText() ? m_box.selectionEnd() - first : 0;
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
    const qsizetype start = std::clamp<qsizetype>(selectionStart, 0, shownLength);
    const qsizetype end = std::clamp<qsizetype>(selectionEnd, 0, shownLength);
    drawPart(0, start, false);
    drawPart(start, end, true);
    drawPart(end, shownLength, false);
    PaintMark(painter, shown, first, contents.x(),
              QRect(contents.x(), top, contents.width(), metrics.height()));

    if (m_box.hasFocus() && cursor - first <= shownLength) {
        const int cursorX = contents.x() + metrics.horizontalAdvance(shown.left(cursor - first));
        painter.fillRect(QRect(cursorX, top, 1, metrics.height()), palette.text());
    }
}

void LongAddressView::PaintMark(QPainter &painter, const QString &shown, qsizetype first, int x,
                                const QRect &line) const
{
    // The chosen run's part of the shown stretch, where the box marks one.
    const auto *box = qobject_cast<const AddressBox *>(&m_box);
    if (!box || box->MarkLength() <= 0) {
        return;
    }
    const qsizetype from = std::clamp<qsizetype>(box->MarkStart() - first, 0, shown.size());
    const qsizetype to =
        std::clamp<qsizetype>(box->MarkStart() + box->MarkLength() - first, 0, shown.size());
    if (from >= to) {
        return;
    }
    const QFontMetrics metrics = m_box.fontMetrics();
    const int left = x + metrics.horizontalAdvance(shown.left(from));
    PaintRunMark(painter, m_box.palette(), left,
                 left + metrics.horizontalAdvance(shown.mid(from, to - from)), line);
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
