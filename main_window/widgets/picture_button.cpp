#include "picture_button.h"

#include "picture_file.h"

#include <QKeyEvent>
#include <QPainter>

namespace varnatel {

PictureButton::PictureButton(const QString &picturePath, QWidget *parent)
    : QAbstractButton(parent), m_picture(PictureIcon(picturePath))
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
        DrawFocusRing(painter, area);
    }
}

void PictureButton::DrawFocusRing(QPainter &painter, const QRect &area) const
{
    // The classic dotted ring inside the bevel, in black: over the pictures' light grey
    // ground it stands out at about 11:1, where the style's own ring reached 1.5:1.
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(3, 3, -4, -4));
}

void PictureButton::keyPressEvent(QKeyEvent *event)
{
    // Enter presses the focused button, as Space does.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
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
