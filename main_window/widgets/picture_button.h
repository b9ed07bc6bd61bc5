#pragma once

#include <QAbstractButton>
#include <QIcon>

class QPainter;

namespace varnatel {

/// A button that shows one picture and no caption, the picture as large as the button. It
/// looks pressed while held down and shows a dotted black focus ring when it has the keyboard
/// focus. Space and Enter (either Enter key) press it.
///
/// Example:
///     auto *button = new PictureButton(QStringLiteral(":/varnatel/next.png"), window);
///     button->setAccessibleName(QStringLiteral("Next"));
class PictureButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PictureButton(const QString &picturePath, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void DrawBevel(QPainter &painter, const QRect &area, bool sunken) const;
    void DrawFocusRing(QPainter &painter, const QRect &area) const;

    QIcon m_picture; ///< with its @2x twin, for high-DPI screens
};

} // namespace varnatel
