#include "address_paste.h"

#include "address_box.h"
#include "box_text.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

namespace varnatel {

AddressPaste::AddressPaste(QLineEdit &box) : QObject(&box), m_box(box)
{
    box.installEventFilter(this);
}

void AddressPaste::Paste(QClipboard::Mode mode)
{
    const QString piece = OneLineOf(QGuiApplication::clipboard()->text(mode));
    if (piece.isEmpty() && !m_box.hasSelectedText()) {
        return;
    }
    const QString old = m_box.text();
    const qsizetype start =
        m_box.hasSelectedText() ? m_box.selectionStart() : m_box.cursorPosition();
    const qsizetype length = m_box.hasSelectedText() ? m_box.selectedText().size() : 0;
    ReplaceBoxText(m_box, old.left(start) + piece + old.mid(start + length), start + piece.size());
}

void AddressPaste::ShowEditMenu(const QPoint &globalPosition)
{
    // The box's own edit menu, in the user's language, with its Paste taking this road and its
    // Undo and Redo the road of Ctrl+Z and Ctrl+Shift+Z. Qt names the items only by their text
    // ("&Paste", then a tab and the key), in Qt's own words.
    QMenu *menu = m_box.createStandardContextMenu();
    auto *addressBox = qobject_cast<AddressBox *>(&m_box);
    const auto item = [](const char *qtText) {
        return QCoreApplication::translate("QLineEdit", qtText);
    };
    const QString pasteText = item("&Paste");
    const QString undoText = item("&Undo");
    const QString redoText = item("&Redo");
    const auto takeOver = [this](QAction *action, const char *name, auto handler) {
        action->setObjectName(QString::fromLatin1(name));
        disconnect(action, &QAction::triggered, &m_box, nullptr);
        connect(action, &QAction::triggered, this, handler);
    };
    for (QAction *action : menu->actions()) {
        const QString text = action->text().section(u'\t', 0, 0);
        if (text == pasteText) {
            takeOver(action, "edit-paste", [this] { Paste(QClipboard::Clipboard); });
        } else if (addressBox && text == undoText) {
            takeOver(action, "edit-undo", [addressBox] { addressBox->Undo(); });
        } else if (addressBox && text == redoText) {
            takeOver(action, "edit-redo", [addressBox] { addressBox->Redo(); });
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

bool AddressPaste::eventFilter(QObject *watched, QEvent *event)
{
    // Only the three events below touch the box: others come while it is being destroyed too
    // (its focus going), when it is no line edit any more.
    const QEvent::Type type = event->type();
    if (watched != &m_box ||
        (type != QEvent::KeyPress && type != QEvent::MouseButtonRelease &&
         type != QEvent::ContextMenu) ||
        m_box.isReadOnly()) {
        return QObject::eventFilter(watched, event);
    }
    switch (type) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
            Paste(QClipboard::Clipboard);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // The box's press has put the caret where the button went down.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton &&
            QGuiApplication::clipboard()->supportsSelection()) {
            m_box.deselect();
            Paste(QClipboard::Selection);
            return true;
        }
        break;
    case QEvent::ContextMenu:
        ShowEditMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace varnatel
