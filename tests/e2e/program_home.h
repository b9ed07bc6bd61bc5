#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace varnatel::xtest {
class XDisplay;
}

namespace varnatel::e2e {

/// Ends a program that a case leaves running with SIGKILL, as a crash would, and waits for
/// it, so that no program outlives its case.
struct KillProgram
{
    void operator()(QProcess *process) const;
};

/// One user's world for the program under test: a private settings folder
/// ($XDG_CONFIG_HOME), a private runtime folder ($XDG_RUNTIME_DIR, mode 0700, where the
/// single-instance lock lives) and a recording `xdg-open` first on PATH, which writes down the
/// addresses handed to it instead of opening them. Programs started from one home share these,
/// as two starts by the same user do.
///
/// Example:
///     ProgramHome home(x);
///     home.WriteSettings("[SYSTEM]\nWEB-ADDRESS=https://example.com/img01.jpg\n");
///     QProcess &program = home.Start();
///     ...
///     home.OpenedAddresses(); // {{"https://example.com/img02.jpg"}} after NEXT
class ProgramHome
{
public:
    explicit ProgramHome(const xtest::XDisplay &display);

    /// Whether the folders and the recorder could be made.
    bool IsValid() const { return m_valid; }

    /// The built program.
    static QString Program();

    /// Starts the program (by default the built one) on the display with this
    /// home's folders. Its output goes to the home's log (see Log). The home keeps the process
    /// and kills it, if it still runs, when the home goes: a failed case's screenshot still
    /// shows the program as it was.
    QProcess &Start(const QString &program = Program());
    /// Sets an environment variable for the programs started from now on, as a desktop sets
    /// SESSION_MANAGER for the programs of its session.
    void SetVariable(const QString &name, const QString &value);

    /// The settings file the program reads and writes.
    QString SettingsFile() const;
    /// The single-instance lock file.
    QString LockFile() const;
    /// Writes the settings file as a user would have left it; creates its folder.
    bool WriteSettings(const QByteArray &text) const;
    /// Every file below the settings folder, as paths relative to it.
    QStringList SettingsFolderFiles() const;
    /// A value of the settings file, read the way the program's settings store reads it
    /// ("[SECTION]" headers, "KEY=value" with the value taken character for character), or a
    /// null text when the file or the key is missing.
    QString Setting(const QString &section, const QString &key) const;

    /// The calls of `xdg-open` so far, each as its list of arguments, in the order they came.
    QList<QStringList> OpenedAddresses() const;

    /// Names, sizes, times and contents of every file of the settings and runtime folders:
    /// equal snapshots mean that nothing there was created, changed or removed.
    QByteArray Snapshot() const;

    /// What the programs started from this home wrote to their standard output and error.
    QByteArray Log() const;

private:
    bool CreateRecorder() const;

    QTemporaryDir m_folder;
    const xtest::XDisplay &m_display;
    bool m_valid = false;
    QMap<QString, QString> m_variables;
    std::vector<std::unique_ptr<QProcess, KillProgram>> m_programs;
};

} // namespace varnatel::e2e
