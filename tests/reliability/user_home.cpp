#include "user_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <pwd.h>
#include <unistd.h>

namespace varnatel::reliability {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

const QString kBrowserFolder = QStringLiteral("browser");
const QString kBrowserRecord = QStringLiteral("browser.txt");

} // namespace

std::optional<Account> Account::Nobody()
{
    const passwd *entry = getpwnam("nobody");
    if (!entry) {
        return std::nullopt;
    }
    return Account{entry->pw_uid, entry->pw_gid};
}

UserHome::UserHome(std::optional<Account> owner) : m_owner(owner)
{
    if (!m_folder.isValid()) {
        return;
    }
    const QDir root(m_folder.path());
    m_valid = root.mkpath(QStringLiteral("config")) && root.mkpath(QStringLiteral("runtime")) &&
              QFile::setPermissions(RuntimeFolder(), kOwnerOnly);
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

QString UserHome::LogFile() const
{
    return QDir(m_folder.path()).filePath(QStringLiteral("program.log"));
}

bool UserHome::WriteSettings(const QByteArray &bytes) const
{
    if (!QDir().mkpath(SettingsFolder()) || !GiveToOwner(SettingsFolder())) {
        return false;
    }
    QFile file(SettingsFile());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush() && GiveToOwner(SettingsFile());
}

std::optional<QByteArray> UserHome::ReadSettings() const
{
    QFile file(SettingsFile());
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
    const QString record = root.filePath(kBrowserRecord);
    if (!root.mkpath(kBrowserFolder) || record.contains(u'\'')) {
        return false;
    }
    QFile script(root.filePath(kBrowserFolder + QStringLiteral("/xdg-open")));
    if (!script.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Only ls's own output is redirected, so that the listing shows the shell's descriptors
    // as it inherited them. The record appears complete, through a rename.
    script.write("#!/bin/sh\n"
                 "record='" +
                 record.toUtf8() +
                 "'\n"
                 "echo \"$$\" > \"$record.part\"\n"
                 "ls -l \"/proc/$$/fd\" >> \"$record.part\"\n"
                 "mv \"$record.part\" \"$record\"\n"
                 "exec sleep 600\n");
    script.close();
    m_hasBrowser = script.setPermissions(kOwnerOnly) && GiveToOwner(script.fileName()) &&
                   GiveToOwner(root.filePath(kBrowserFolder));
    return m_hasBrowser;
}

std::optional<BrowserRecord> UserHome::ReadBrowserRecord() const
{
    const QDir root(m_folder.path());
    QFile file(root.filePath(kBrowserRecord));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QString script = root.filePath(kBrowserFolder + QStringLiteral("/xdg-open"));
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    BrowserRecord record;
    record.pid = lines.isEmpty() ? 0 : lines.takeFirst().toLongLong();
    for (const QString &line : lines) {
        // "lr-x------ 1 user group 64 Dec 16 20:00 3 -> /path"
        const qsizetype arrow = line.indexOf(QStringLiteral(" -> "));
        if (arrow < 0) {
            continue;
        }
        const QString number = line.left(arrow).section(u' ', -1);
        const QString target = line.mid(arrow + 4);
        record.descriptors.append(number + QStringLiteral(" -> ") + target);
        const bool standard = number == u"0" || number == u"1" || number == u"2";
        if (!standard && target != script) {
            record.foreignDescriptors.append(record.descriptors.last());
        }
    }
    return record;
}

QProcessEnvironment UserHome::Environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("XDG_CONFIG_HOME"),
                QDir(m_folder.path()).filePath(QStringLiteral("config")));
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder());
    if (m_hasBrowser) {
        base.insert(QStringLiteral("PATH"), QDir(m_folder.path()).filePath(kBrowserFolder) + u':' +
                                                base.value(QStringLiteral("PATH")));
    }
    return base;
}

} // namespace varnatel::reliability
