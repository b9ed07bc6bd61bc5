#include "address_box.h"

#include "long_address_view.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <cstdlib>

namespace varnatel {

namespace {

/// Beyond this many characters from the caret the mark is out of sight in any box.
constexpr qsizetype kFarFromCaret = 2048;

} // namespace

void AddressBox::MarkRange(qsizetype start, qsizetype length)
{
    if (start == m_markStart && length == m_markLength) {
        return;
    }
    m_markStart = start;
    m_markLength = length;
    update();
}

template <typename Handle> void AddressBox::TellSelectionAfter(Handle handle)
{
    const int startBefore = selectionStart();
    const int lengthBefore = selectionLength();
    handle();
    if (hasSelectedText() &&
        (selectionStart() != startBefore || selectionLength() != lengthBefore)) {
        Q_EMIT selectedByUser(selectionStart(), selectionLength());
    }
}

template <typename Restore> void AddressBox::TellRestored(Restore restore)
{
    if (isReadOnly()) {
        return;
    }
    const QString before = text();
    restore();
    if (text() != before) {
        Q_EMIT restoredByUndo();
    }
}

void AddressBox::Undo()
{
    TellRestored([this] { undo(); });
}

void AddressBox::Redo()
{
    TellRestored([this] { redo(); });
}

void AddressBox::keyPressEvent(QKeyEvent *event)
{
    // The text that an undo brings back comes selected; that selection is not the user's.
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        event->matches(QKeySequence::Undo) ? Undo() : Redo();
        event->accept();
        return;
    }
    TellSelectionAfter([&] { QLineEdit::keyPressEvent(event); });
}

void AddressBox::mousePressEvent(QMouseEvent *event)
{
    TellSelectionAfter([&] { QLineEdit::mousePressEvent(event); });
}

void AddressBox::mouseMoveEvent(QMouseEvent *event)
{
    TellSelectionAfter([&] { QLineEdit::mouseMoveEvent(event); });
}

void AddressBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    TellSelectionAfter([&] { QLineEdit::mouseDoubleClickEvent(event); });
}

void AddressBox::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    PaintMark();
}

void AddressBox::PaintMark()
{
    const QString shown = text();
    // An extremely long text is painted by the long-address view, which draws the mark itself.
    if (m_markLength <= 0 || m_markStart + m_markLength > shown.size() ||
        shown.size() >= LongAddressView::kLongTextLength) {
        return;
    }
    // The box's own caret rectangle is the one place where its scrolled text is known to stand:
    // its right edge is the caret's x. The mark lies as far from it as the text between them
    // is wide.
    const int caret = cursorPosition();
    if (std::abs(m_markStart - caret) > kFarFromCaret) {
        return;
    }
    const QFontMetricsF metrics(font());
    const auto xOf = [&](qsizetype position) {
        const qreal caretX = cursorRect().right();
        return position >= caret
                   ? caretX + metrics.horizontalAdvance(shown.mid(caret, position - caret))
                   : caretX - metrics.horizontalAdvance(shown.mid(position, caret - position));
    };
    const qreal left = xOf(m_markStart);
    const qreal right = xOf(m_markStart + m_markLength);

    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()
                               ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                               .marginsRemoved(textMargins());
    QPainter painter(this);
    painter.setClipRect(contents);
    PaintRunMark(painter, palette(), left, right, cursorRect());
}

void PaintRunMark(QPainter &painter, const QPalette &palette, qreal left, qreal right,
                  const QRect &line)
{
    QColor tint = palette.color(QPalette::Highlight);
    tint.setAlpha(48);
    painter.fillRect(QRectF(left, line.top(), right - left, line.height()), tint);
    painter.fillRect(QRectF(left, line.bottom() - 1, right - left, 2),
                     palette.color(QPalette::Highlight));
}

} // namespace varnatel
