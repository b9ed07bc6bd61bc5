#include "picture_button.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace varnatel {

PictureButton::PictureButton(const QString &picturePath, QWidget *parent)
    : QAbstractButton(parent), m_picture(picturePath)
{
    setFocusPolicy(Qt::StrongFocus);
    // A button takes every mouse button for itself: a right-button release over it is never
    // the window's popup.
    setAttribute(Qt::WA_NoMousePropagation);
}

QSize PictureButton::sizeHint() const
{
    const QList<QSize> sizes = m_picture.availableSizes();
    return sizes.isEmpty() ? QSize(110, 30) : sizes.first();
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = rect();
    const bool pressed = isDown();

    // A held button shows its picture one pixel down and to the right, inside a sunken edge,
    // as a pressed classic button does.
    painter.fillRect(area, palette().button());
    painter.drawPixmap(area.topLeft() + (pressed ? QPoint(1, 1) : QPoint()),
                       m_picture.pixmap(area.size(), devicePixelRatio()));
    if (pressed) {
        painter.setPen(palette().color(QPalette::Shadow));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = area.adjusted(3, 3, -3, -3);
        focus.backgroundColor = palette().color(QPalette::Button);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

} // namespace varnatel
