/*
 * Builds a throwaway directory tree under one temporary folder and points a program at it through
 * environment variables. The constructor makes the tree and records success in m_valid; the path
 * getters derive their results from the same root, so the tests and the started program meet at
 * the same files. Whatever the program's user must write to passes through GiveToOwner, which
 * changes nothing when no account was given. AddLingeringBrowser has to succeed before Environment
 * is called, because m_hasBrowser decides whether the browser's variables are set.
 */
#include "user_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnatel::reliability {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

const QString kBrowserFolder = QStringLiteral("browser");
// In the browser's folder, which the home's owner may write to.
const QString kBrowserRecord = QStringLiteral("browser/record.txt");

} // namespace

std::optional<Account> Account::Nobody()
{
    const passwd *entry = getpwnam("nobody");
    if (!entry) {
        return std::nullopt;
    }
    // The ids are copied out at once, as getpwnam returns static storage that a later lookup may
    // overwrite.
    return Account{entry->pw_uid, entry->pw_gid};
}

UserHome::UserHome(std::optional<Account> owner) : m_owner(owner)
{
    if (!m_folder.isValid()) {
        return;
    }
    const QDir root(m_folder.path());
    // The chain stops at the first failure, leaving m_valid false. The plain chmod is there for
    // the sticky bit, which QFileDevice::Permissions cannot express; it also sets the mode
    // regardless of the umask.
    m_valid = root.mkpath(QStringLiteral("config")) && root.mkpath(QStringLiteral("runtime")) &&
              QFile::setPermissions(RuntimeFolder(), kOwnerOnly) &&
              root.mkpath(QStringLiteral("tmp")) &&
              chmod(QFile::encodeName(TemporaryFolder()).constData(), 01777) == 0;
    if (m_valid && m_owner) {
        // Another user must be able to reach its folders inside the test's temporary folder.
        m_valid = QFile::setPermissions(root.path(), kOwnerOnly | QFileDevice::ReadOther |
                                                         QFileDevice::ExeOther) &&
                  GiveToOwner(root.filePath(QStringLiteral("config"))) &&
                  GiveToOwner(RuntimeFolder());
    }
}

QString UserHome::SettingsFolder() const
{
    return QDir(m_folder.path()).filePath(QStringLiteral("config/Tovrane"));
}

QString UserHome::SettingsFile() const
{
    return SettingsFolder() + QStringLiteral("/Varnatel.ini");
}

QString UserHome::RuntimeFolder() const
{
    return QDir(m_folder.path()).filePath(QStringLiteral("runtime"));
}

QString UserHome::TemporaryFolder() const
{
    return QDir(m_folder.path()).filePath(QStringLiteral("tmp"));
}

QString UserHome::LogFile() const
{
    return QDir(m_folder.path()).filePath(QStringLiteral("program.log"));
}

bool UserHome::WriteSettings(const QByteArray &bytes) const
{
    // mkpath also succeeds on an existing folder, so the settings can be written again. A new
    // folder belongs to the test's user until it is handed over.
    if (!QDir().mkpath(SettingsFolder()) || !GiveToOwner(SettingsFolder())) {
        return false;
    }
    QFile file(SettingsFile());
    // The flush brings out write errors that buffering would hide until the file closes.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush() && GiveToOwner(SettingsFile());
}

std::optional<QByteArray> UserHome::ReadSettings() const
{
    QFile file(SettingsFile());
    // An empty file gives empty bytes, not nullopt.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

bool UserHome::GiveToOwner(const QString &path) const
{
    if (!m_owner) {
        return true;
    }
    return chown(QFile::encodeName(path).constData(), m_owner->uid, m_owner->gid) == 0;
}

bool UserHome::AddLingeringBrowser()
{
    const QDir root(m_folder.path());
    // QFile::link makes a symbolic link and fails if the name is taken, so a second call on the
    // same home returns false.
    m_hasBrowser = root.mkpath(kBrowserFolder) &&
                   QFile::link(QStringLiteral(RELIABILITY_LINGERING_BROWSER),
                               root.filePath(kBrowserFolder + QStringLiteral("/xdg-open"))) &&
                   GiveToOwner(root.filePath(kBrowserFolder));
    return m_hasBrowser;
}

std::optional<BrowserRecord> UserHome::ReadBrowserRecord() const
{
    QFile file(QDir(m_folder.path()).filePath(kBrowserRecord));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    BrowserRecord record;
    record.pid = lines.isEmpty() ? 0 : lines.takeFirst().toLongLong();
    for (const QString &line : lines) {
        // With "4711", "0 -> /dev/null" and "7 -> /tmp/x" in the file, pid becomes 4711 and only
        // "7 -> /tmp/x" is kept. A line without the arrow is compared whole.
        const QString number = line.section(QStringLiteral(" -> "), 0, 0);
        if (number != u"0" && number != u"1" && number != u"2") {
            record.foreignDescriptors.append(line);
        }
    }
    return record;
}

QProcessEnvironment UserHome::Environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("XDG_CONFIG_HOME"),
                QDir(m_folder.path()).filePath(QStringLiteral("config")));
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder());
    base.insert(QStringLiteral("TMPDIR"), TemporaryFolder());
    if (m_hasBrowser) {
        base.insert(QStringLiteral("VARNATEL_BROWSER_RECORD"),
                    QDir(m_folder.path()).filePath(kBrowserRecord));
        // The old PATH stays behind the browser's folder, so other tools are still found.
        base.insert(QStringLiteral("PATH"), QDir(m_folder.path()).filePath(kBrowserFolder) + u':' +
                                                base.value(QStringLiteral("PATH")));
    }
    return base;
}

} // namespace varnatel::reliability
