#include "window_pos.h"

#include <QWidget>
#include <QWindow>

namespace varnatel {

void SetWindowPos(QWidget &window, InsertAfter insertAfter, QPoint position, QSize size,
                  WindowPosOptions options)
{
    const bool topmost = insertAfter == InsertAfter::Topmost;
    const bool wasVisible = window.isVisible();
    if (window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) != topmost) {
        // Qt applies a changed stacking hint by hiding the window; it is shown again below.
        window.setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    }
    if (!options.testFlag(WindowPosOption::KeepPosition)) {
        window.move(position);
    }
    if (!options.testFlag(WindowPosOption::KeepSize)) {
        window.resize(size);
    }
    if (options.testFlag(WindowPosOption::Hide)) {
        window.hide();
    } else if (wasVisible) {
        window.show();
        window.raise();
    }
}

void ShowWithoutActivating(QWidget &window)
{
    // Qt's platforms read this property of the native window when they show it (Qt's
    // WA_ShowWithoutActivating sets it only when the native window is made); taken back, so
    // that the next show activates the window again.
    window.createWinId();
    QWindow *native = window.windowHandle();
    native->setProperty("_q_showWithoutActivating", true);
    window.show();
    native->setProperty("_q_showWithoutActivating", QVariant());
}

} // namespace varnatel
