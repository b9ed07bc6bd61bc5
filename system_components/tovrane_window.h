#pragma once

#include "sys_window.h"

#include <QPoint>
#include <optional>

namespace varnatel {

/// The window services of the Tovrane system components.
/// - The placement is the position of the window's frame (QWidget::pos), kept in the settings
///   file as section "PLACEMENT", keys "LEFT" and "TOP", in the screen's own pixels, so that a
///   place means the same spot at every scale factor (QT_SCALE_FACTOR=2 included).
/// - RestorePlacement with mode 4 puts back the position only, never the size, and keeps the
///   whole window on a screen's available area (see PlaceOnScreens).
///
/// Example:
///     TovraneWindow window;
///     window.Init(code, app, nullText, flag);
///     std::int32_t mode = 4;
///     QVariant restored;
///     window.RestorePlacement(&form, profilePath, mode, restored);
class TovraneWindow : public SysWindow
{
public:
    /// Checks the component code (ComponentError kInvalidArgument unless it is 20 decimal
    /// digits). The application object, the null text and the flag are not used.
    void Init(QString &componentCode, ApplicationObject &application, QString &nullText,
              bool &flag) override;

    /// The option is a fixed size: with true, the window with this native handle
    /// (QWidget::find) keeps its current size and cannot be resized; with false, it can be
    /// resized again. Returns the previous state, 1 fixed or 0 not; a handle of no window of
    /// this program changes nothing and gives 0.
    std::int32_t SetWindowOption(std::int32_t &windowHandle, bool flag) override;

    /// Writes the window's position; outValue is set to whether it was written. Running
    /// natively on Wayland, where no client learns its position, it writes nothing and keeps
    /// the stored one. Throws ComponentError kInvalidArgument for a null window.
    void SavePlacement(QWidget *window, QString file, QVariant &outValue) override;

    /// Moves the window to the stored position, kept on screen; nothing stored (or a stored
    /// place that is not two whole numbers) leaves it where it is. outValue is set to whether
    /// a position was restored. Throws ComponentError kInvalidArgument for a null window or a
    /// mode other than 4.
    void RestorePlacement(QWidget *window, QString file, std::int32_t &mode,
                          QVariant &outValue) override;

    /// Selects the whole text, now and again once the event that gave the box the focus is
    /// done, because a mouse press that focuses a line edit places the cursor afterwards.
    void SelectText(QLineEdit &textBox) override;

private:
    /// Whether the window still stands where the last restore put it.
    bool StaysWhereRestored(const QWidget &window) const;

    /// The place last restored, as stored and as the window was moved to.
    struct RestoredPlace
    {
        QPoint screenPixels;
        QPoint independent;
    };
    std::optional<RestoredPlace> m_restored;
};

} // namespace varnatel
