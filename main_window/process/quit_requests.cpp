/*
 * Filters the application object's events for as long as this object lives, so that a Quit event
 * becomes the received signal and goes no further.
 */
#include "quit_requests.h"

#include <QCoreApplication>
#include <QEvent>

namespace varnatel {

QuitRequests::QuitRequests(QObject *parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

QuitRequests::~QuitRequests()
{
    // The application object may already be gone, and instance() is then null.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

bool QuitRequests::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        Q_EMIT received();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace varnatel
