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

    // The picture fills the button; a classic two-pixel bevel drawn over its edges makes it
    // read as a button, raised at rest and sunken while held, with the picture one pixel
    // down and to the right.
    painter.fillRect(area, palette().button());
    painter.drawPixmap(area.topLeft() + (pressed ? QPoint(1, 1) : QPoint()),
                       m_picture.pixmap(area.size(), devicePixelRatio()));
    DrawBevel(painter, area, pressed);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = area.adjusted(4, 4, -4, -4);
        focus.backgroundColor = palette().color(QPalette::Button);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void PictureButton::DrawBevel(QPainter &painter, const QRect &area, bool sunken) const
{
    const QColor outerLight = sunken ? QColor(0, 0, 0) : QColor(255, 255, 255);
    const QColor innerLight = sunken ? QColor(128, 128, 128) : QColor(223, 223, 223);
    const QColor innerDark = sunken ? QColor(223, 223, 223) : QColor(128, 128, 128);
    const QColor outerDark = sunken ? QColor(255, 255, 255) : QColor(0, 0, 0);

    const auto edge = [&painter](const QRect &box, const QColor &light, const QColor &dark) {
        painter.setPen(light);
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.setPen(dark);
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomRight());
    };
    edge(area, outerLight, outerDark);
    edge(area.adjusted(1, 1, -1, -1), innerLight, innerDark);
}

} // namespace varnatel
