#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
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
    /// A home whose programs start with the given environment (the display's variables among
    /// them) instead of an X display fixture's.
    explicit ProgramHome(QProcessEnvironment environment);
    /// Kills the programs started from the home that still run, and the instance that holds
    /// its lock (one that a command started in the background, too), and waits until they end.
    ~ProgramHome();
    ProgramHome(const ProgramHome &) = delete;
    ProgramHome &operator=(const ProgramHome &) = delete;

    /// Whether the folders and the recorder could be made.
    bool IsValid() const { return m_valid; }

    /// The built program.
    static QString Program();
    /// A copy of the built program in a tree of its own (bin/varnatel) with its translations,
    /// whose component library (lib/varnatel/libraryName) is missing when replacement is empty
    /// and is the file replacement otherwise. Empty when the copy failed.
    static QString CopyOfProgram(const QTemporaryDir &tree, const QString &libraryName,
                                 const QString &replacement);

    /// Starts the program (by default the built one) on the display with this
    /// home's folders and the given arguments. Its output goes to the home's log (see Log).
    /// The home keeps the process and kills it, if it still runs, when the home goes: a failed
    /// case's screenshot still shows the program as it was.
    QProcess &Start(const QString &program = Program(), const QStringList &arguments = {});

    /// How a run to the end went.
    struct Run
    {
        bool ended = false; ///< it ended by itself within the time given
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
        qint64 milliseconds = 0; ///< from the start to the end
    };
    /// Runs the built program with the arguments in this home, as a user at a terminal or a
    /// desktop shortcut would, and waits for its end, killing it after timeoutMs.
    /// Example: RunToEnd({"--next"}, 5000).out == "https://example.com/img008.jpg\n"
    Run RunToEnd(const QStringList &arguments, int timeoutMs) const;

    /// The environment the programs of this home start with (see Start).
    QProcessEnvironment Environment() const;

    /// The socket of the channel a later start speaks through.
    QString SocketFile() const;
    /// Sets an environment variable for the programs started from now on, as a desktop sets
    /// SESSION_MANAGER for the programs of its session.
    void SetVariable(const QString &name, const QString &value);

    /// The settings file the program reads and writes.
    QString SettingsFile() const;
    /// The single-instance lock file.
    QString LockFile() const;
    /// The process that holds the lock file open, that is the running instance of this home
    /// (also one that a first start with a command started in the background), or 0.
    qint64 InstancePid() const;
    /// Writes the settings file as a user would have left it; creates its folder.
    bool WriteSettings(const QByteArray &text) const;
    /// Every file below the settings folder, as paths relative to it.
    QStringList SettingsFolderFiles() const;
    /// A value of the settings file, read the way the program's settings store reads it
    /// ("[SECTION]" headers, "KEY=value" with the value taken character for character), or a
    /// null text when the file or the key is missing.
    QString Setting(const QString &section, const QString &key) const;

    /// How the recording `xdg-open` ends after it has written its call down: "3" exits with
    /// status 3, "hang" keeps running for 20 s, an empty text ends at once with 0 (as before).
    bool SetOpenerEnd(const QByteArray &end) const;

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
    QProcessEnvironment m_environment;
    bool m_valid = false;
    QMap<QString, QString> m_variables;
    std::vector<std::unique_ptr<QProcess, KillProgram>> m_programs;
};

} // namespace varnatel::e2e
