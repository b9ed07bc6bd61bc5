#pragma once

#include <QObject>
#include <QSize>

class QWidget;

namespace varnatel {

class MessageBar;

/// Where the message bar stands in the main window, and how the window makes room for it. The
/// bar stands under the controls, at the address box's left and as wide as the box, with the
/// window's margin below it; the window grows by the bar and the margin while the bar shows a
/// message, so that the bar never covers a control, and shrinks back to its designed size when
/// the last message goes. Near the screen's bottom edge the window moves up as far as the grown
/// window needs to end above that edge (never above the screen's top), and back down as the
/// bar shrinks; that shift is never the window's own place, which TakeBackShift restores. A
/// compositor places a native Wayland window itself: there the window does not move.
///
/// Example:
///     auto *placement = new MessageBarPlacement(window, *bar, *box, TwipsToPixels(150));
///     placement->SetDesignedClientSize(window.size()); // after the layout has sized the window
///     // ... the bar shows a message: the window grows, and moves up near the bottom edge
///     placement->TakeBackShift(); // before the window's place is stored
class MessageBarPlacement : public QObject
{
    Q_OBJECT

public:
    /// Places bar in window beside box, margin pixels from the window's bottom edge; follows
    /// the bar's height from now on. It belongs to the window.
    MessageBarPlacement(QWidget &window, MessageBar &bar, const QWidget &box, int margin);

    /// The layout has given the window its client size without the bar: the bar goes under
    /// it, and the window grows from it.
    void SetDesignedClientSize(QSize size);

    /// Moves the window back down by the shift that keeps the bar on the screen, to its own
    /// place.
    void TakeBackShift();

private:
    void Fit();
    void KeepOnScreen(int extraHeight);

    QWidget &m_window;
    MessageBar &m_bar;
    const QWidget &m_box;
    int m_margin = 0;
    /// The client size that the layout gives the window without the message bar.
    QSize m_designedClientSize;
    /// How far the window stands above its place to keep the message bar on the screen; never
    /// stored.
    int m_shift = 0;
};

} // namespace varnatel
