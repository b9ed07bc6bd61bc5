#pragma once

#include <QObject>
#include <QSize>

class QWidget;

namespace varnatel {

class MessageBar;

/// Where the message bar stands in the main window, and how the window makes room for it, so
/// that no control moves on the screen. The window grows by the bar and the window's margin
/// while the bar shows a message, so that the bar never covers a control, and shrinks back to
/// its designed size when the last message goes. The bar stands at the address box's left and
/// is as wide as the box:
/// - under the buttons, with the margin below it: the window grows downwards;
/// - near the screen's bottom edge, where the grown window would pass it, above the label, the
///   margin from the window's top: the controls move down in the window by the bar's room and
///   the window's top moves up by as much, so that on the screen the controls stay where they
///   are and only the window's top edge moves.
/// The window's own place is always its place without the bar: where it stands plus that shift,
/// also after the user has moved it while the bar shows; TakeBackShift puts it there before the
/// place is stored. A minimised window is not resized (a resize would restore it) until it is
/// shown again. A compositor places a native Wayland window itself: there the bar always stands
/// under the buttons and the window grows downwards.
///
/// Example:
///     auto *placement = new MessageBarPlacement(window, *bar, *box, TwipsToPixels(150));
///     placement->SetDesignedClientSize(window.size()); // after the layout has sized the window
///     // ... the bar shows a message: the window grows, upwards near the bottom edge
///     placement->TakeBackShift(); // before the window's place is stored
class MessageBarPlacement : public QObject
{
    Q_OBJECT

public:
    /// Places bar in window beside box, margin pixels from the window's edge; follows the
    /// bar's height from now on. It belongs to the window.
    MessageBarPlacement(QWidget &window, MessageBar &bar, const QWidget &box, int margin);

    /// The layout has given the window its client size without the bar: the bar goes under
    /// it, and the window grows from it.
    void SetDesignedClientSize(QSize size);

    /// Puts the bar under the buttons and the window at its own place (its place without the
    /// bar), as it is stored.
    void TakeBackShift();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Fit();
    /// Whether the window, grown by extraHeight, would pass the screen's bottom edge from its
    /// own place, and fits above it when it grows upwards instead.
    bool GrowsUpwards(int extraHeight) const;
    /// Stands the bar of the height above the controls (shift, its room) or under them (0).
    void Place(int barHeight, int extraHeight, int shift);

    QWidget &m_window;
    MessageBar &m_bar;
    const QWidget &m_box;
    int m_margin = 0;
    /// The client size that the layout gives the window without the message bar.
    QSize m_designedClientSize;
    /// How far the controls stand below their designed places, and the window's top above its
    /// own place, for the bar above them; 0 while the bar stands under them. Never stored.
    int m_shift = 0;
    /// The bar changed while the window was minimised: the window makes room once it shows.
    bool m_fitWhenShown = false;
};

} // namespace varnatel
