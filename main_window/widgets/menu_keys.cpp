#include "menu_keys.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace varnatel {

MenuKeys::MenuKeys(QWidget &window, const QList<QWidget *> &withoutMenu)
    : QObject(&window), m_window(window)
{
    for (const QKeySequence &keys :
         {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto *menuKey = new QShortcut(keys, &window);
        connect(menuKey, &QShortcut::activated, this, &MenuKeys::AskFocusedControl);
    }
    for (QWidget *control : withoutMenu) {
        control->installEventFilter(this);
    }
}

void MenuKeys::AskFocusedControl()
{
    QWidget *focused = m_window.focusWidget();
    if (!focused) {
        return;
    }
    const QPoint local = focused->rect().center();
    QCoreApplication::postEvent(focused, new QContextMenuEvent(QContextMenuEvent::Keyboard, local,
                                                               focused->mapToGlobal(local)));
}

bool MenuKeys::eventFilter(QObject *watched, QEvent *event)
{
    // Watching the controls without a menu only. The mouse opens the window's popup only over
    // its free area: a right-click on one of them stays its own.
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
        Q_EMIT popupAsked(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace varnatel
