#include "single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnatel {

namespace {

const QString kLockFileName = QStringLiteral("varnatel.lock");
constexpr char kContext[] = "varnatel::SingleInstance";

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

/// The folder for the lock of a session without a runtime folder: "varnatel-<uid>" in the
/// temporary folder, made with mode 0700. A folder of that name that is not this user's alone
/// (made by someone else, or open to others) is not used: empty, with the reason in problem.
QString PrivateTemporaryFolder(SingleInstance::Problem &problem)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/varnatel-") +
                           QString::number(static_cast<qulonglong>(::getuid()));
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        problem = {QT_TRANSLATE_NOOP("varnatel::SingleInstance", "cannot make %1: %2"), folder,
                   ErrorText(errno)};
        return {};
    }
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        problem = {
            QT_TRANSLATE_NOOP("varnatel::SingleInstance", "%1 is not a folder of this user alone"),
            folder, QString()};
        return {};
    }
    return folder;
}

} // namespace

SingleInstance::SingleInstance()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = runtime.isEmpty() ? PrivateTemporaryFolder(m_problem) : runtime;
    if (!folder.isEmpty()) {
        Take(folder + u'/' + kLockFileName);
    }
}

SingleInstance::SingleInstance(const QString &lockPath)
{
    Take(lockPath);
}

SingleInstance::~SingleInstance()
{
    Release();
}

void SingleInstance::Take(const QString &lockPath)
{
    m_fd = ::open(QFile::encodeName(lockPath).constData(),
                  O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        m_problem = {QT_TRANSLATE_NOOP("varnatel::SingleInstance", "cannot open %1: %2"), lockPath,
                     ErrorText(errno)};
        return;
    }
    int result = 0;
    do {
        result = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return;
    }
    const int error = errno;
    Release();
    if (error == EWOULDBLOCK) {
        m_heldElsewhere = true;
    } else {
        m_problem = {QT_TRANSLATE_NOOP("varnatel::SingleInstance", "cannot lock %1: %2"), lockPath,
                     ErrorText(error)};
    }
}

QString SingleInstance::ProblemText() const
{
    if (!m_problem.format) {
        return {};
    }
    const QString text = QCoreApplication::translate(kContext, m_problem.format);
    return m_problem.reason.isNull() ? text.arg(m_problem.path)
                                     : text.arg(m_problem.path, m_problem.reason);
}

void SingleInstance::ReportProblem() const
{
    if (m_problem.format) {
        std::fprintf(
            stderr, "varnatel: %s\n",
            qPrintable(QCoreApplication::translate("varnatel::SingleInstance",
                                                   "%1; starting without the single-instance check")
                           .arg(ProblemText())));
    }
}

void SingleInstance::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace varnatel
