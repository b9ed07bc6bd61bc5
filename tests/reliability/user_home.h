#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>
#include <sys/types.h>

namespace varnatel::reliability {

/// A user account to run the program as, by its ids.
struct Account
{
    uid_t uid = 0;
    gid_t gid = 0;

    /// The account "nobody", when the system has one.
    static std::optional<Account> Nobody();
};

/// What the lingering browser of a home wrote down when it started.
struct BrowserRecord
{
    /// Its process id; it lingers until the test ends it.
    qint64 pid = 0;
    /// The descriptors it inherited beyond the standard input, output and error that it
    /// shares with the program, as "number -> what it refers to".
    QStringList foreignDescriptors;
};

/// One user's world for the program: a private settings folder ($XDG_CONFIG_HOME) and a
/// private runtime folder ($XDG_RUNTIME_DIR, mode 0700, where the single-instance lock lives),
/// both owned by the given account, and a temporary folder ($TMPDIR) open to every user with
/// the sticky bit, as /tmp is. Programs started with one home share these, as two starts
/// by the same user do.
///
/// Example:
///     UserHome home;
///     home.WriteSettings("[SYSTEM]\nWEB-ADDRESS=http://example.com/a1.jpg\n");
///     ProgramRun program(x, home);
class UserHome
{
public:
    /// Creates the folders, owned by the account when one is given (the test must run as root
    /// for that), otherwise by the test's own user.
    explicit UserHome(std::optional<Account> owner = std::nullopt);

    /// Whether the folders could be made.
    bool IsValid() const { return m_valid; }
    /// The account that owns the folders, if it is not the test's own.
    const std::optional<Account> &Owner() const { return m_owner; }

    /// The folder that holds the settings file ($XDG_CONFIG_HOME/Tovrane).
    QString SettingsFolder() const;
    /// The settings file the program reads and writes.
    QString SettingsFile() const;
    /// The runtime folder.
    QString RuntimeFolder() const;
    /// The temporary folder.
    QString TemporaryFolder() const;
    /// A file for what the program writes to its standard output and error.
    QString LogFile() const;

    /// Writes the settings file, creating its folder, both owned by the home's owner.
    bool WriteSettings(const QByteArray &bytes) const;
    /// The bytes of the settings file, or nothing when it cannot be read.
    std::optional<QByteArray> ReadSettings() const;
    /// Gives a file or folder below the home to the home's owner.
    bool GiveToOwner(const QString &path) const;

    /// Puts a stand-in for `xdg-open` first on the PATH of programs started in this home
    /// (lingering_browser): it writes down its process id and the descriptors it inherited,
    /// then lingers, as a browser that outlives the program does, until the test ends it.
    bool AddLingeringBrowser();
    /// What the browser wrote down, once it started.
    std::optional<BrowserRecord> ReadBrowserRecord() const;

    /// The environment of a program started in this home: base with the three folders set, and
    /// the browser's folder first on PATH when there is one.
    QProcessEnvironment Environment(QProcessEnvironment base) const;

private:
    QTemporaryDir m_folder;
    std::optional<Account> m_owner;
    bool m_valid = false;
    bool m_hasBrowser = false;
};

} // namespace varnatel::reliability
