#include "address_drop.h"

#include "box_text.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace varnatel {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");
/// The box's ground while a drop would be taken: a pale blue that black text reads well on.
const QColor kDropGround(214, 232, 255);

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
    // Only drag events touch the box: others come while the box or the window is being
    // destroyed too, when the box is no line edit any more.
    const QEvent::Type type = event->type();
    if ((type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop &&
         type != QEvent::DragLeave) ||
        (watched != &m_box && watched != m_box.window())) {
        return QObject::eventFilter(watched, event);
    }
    if (type == QEvent::DragLeave) {
        // Moving from the window onto the box leaves the one and enters the other at once.
        Highlight(false);
        return QObject::eventFilter(watched, event);
    }
    auto *drop = static_cast<QDropEvent *>(event);
    // Text dragged within the box moves the box's own way.
    if (drop->source() == &m_box) {
        return false;
    }
    const QString address = DroppedAddress(*drop->mimeData());
    Highlight(!address.isEmpty() && type != QEvent::Drop);
    if (address.isEmpty()) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        ReplaceBoxText(m_box, address, address.size());
        m_box.setSelection(0, int(m_box.text().size()));
    }
    return true;
}

void AddressDrop::Highlight(bool shown)
{
    if (shown == m_highlighted) {
        return;
    }
    m_highlighted = shown;
    QPalette colours = m_box.palette();
    if (shown) {
        m_plainGround = colours.color(QPalette::Base);
        colours.setColor(QPalette::Base, kDropGround);
    } else {
        colours.setColor(QPalette::Base, m_plainGround);
    }
    m_box.setPalette(colours);
    m_box.setProperty("dropHighlighted", shown);
}

} // namespace varnatel
