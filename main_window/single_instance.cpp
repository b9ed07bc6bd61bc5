#include "single_instance.h"

#include "ownerless_lock.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

namespace varnatel {

namespace {

/// The user's runtime folder ($XDG_RUNTIME_DIR), or a private folder of this user's in the
/// temporary folder where the session has none.
QString LockFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return runtime;
    }
    const QString folder = QDir::tempPath() + QStringLiteral("/varnatel-") +
                           QString::number(static_cast<qulonglong>(getuid()));
    QDir().mkpath(folder);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

} // namespace

SingleInstance::SingleInstance()
{
    const QString path = LockFolder() + QStringLiteral("/varnatel.lock");
    m_lock = std::make_unique<QLockFile>(path);
    // Only a dead owner makes a lock stale; an old lock of a running instance is never stolen.
    m_lock->setStaleLockTime(0);
    m_first = m_lock->tryLock(0);
    if (!m_first && RemoveOwnerlessLock(path)) {
        m_first = m_lock->tryLock(0);
    }
}

void SingleInstance::Release()
{
    if (m_first) {
        m_lock->unlock();
        m_first = false;
    }
}

} // namespace varnatel
