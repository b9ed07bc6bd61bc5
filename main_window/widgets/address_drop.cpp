#include "address_drop.h"

#include "box_text.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace varnatel {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

} // namespace

AddressDrop::AddressDrop(QLineEdit &box) : QObject(&box), m_box(box)
{
    box.installEventFilter(this);
    // The label and the buttons take no drops, so a drop on them reaches the window.
    box.window()->setAcceptDrops(true);
    box.window()->installEventFilter(this);
}

QString AddressDrop::DroppedAddress(const QMimeData &data)
{
    // The list as it came, so that an address keeps its own spelling (its escapes) exactly.
    if (data.hasFormat(kUriList)) {
        const QStringList lines = QString::fromUtf8(data.data(kUriList)).split(u'\n');
        for (const QString &line : lines) {
            const QString address = line.trimmed();
            if (!address.isEmpty() && !address.startsWith(u'#')) {
                return address;
            }
        }
    }
    if (data.hasUrls() && !data.urls().isEmpty()) {
        return data.urls().constFirst().toString(QUrl::FullyEncoded);
    }
    return data.hasText() ? OneLineOf(data.text()).trimmed() : QString();
}

bool AddressDrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_box && watched != m_box.window()) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        // Text dragged within the box moves the box's own way.
        if (drop->source() == &m_box) {
            return false;
        }
        const QString address = DroppedAddress(*drop->mimeData());
        if (address.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (event->type() == QEvent::Drop) {
            ReplaceBoxText(m_box, address, address.size());
            m_box.setSelection(0, int(m_box.text().size()));
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace varnatel
