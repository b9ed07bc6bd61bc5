#pragma once

#include <QList>
#include <QObject>
#include <QPoint>

class QWidget;

namespace varnatel {

/// The keyboard's way to a context menu in a window: the Menu key and Shift+F10 ask the focused
/// control for its menu, as a right-click does (a line edit shows its edit menu). The given
/// controls have no menu of their own: asked for one from the keyboard, each asks for the
/// window's popup at its place instead (popupAsked). It belongs to the window.
///
/// Example:
///     auto *keys = new MenuKeys(window, {backButton, renewButton, nextButton});
///     QObject::connect(keys, &MenuKeys::popupAsked, &window,
///                      [menu](const QPoint &at) { menu->popup(at); });
class MenuKeys : public QObject
{
    Q_OBJECT

public:
    MenuKeys(QWidget &window, const QList<QWidget *> &withoutMenu);

Q_SIGNALS:
    /// One of the controls without a menu was asked for one; at is its place on the screen.
    void popupAsked(const QPoint &at);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void AskFocusedControl();

    QWidget &m_window;
};

} // namespace varnatel
