/*
 * Gives a test case a throwaway user environment on disk, runs the program in it and reads back
 * what the program left there. The constructor builds the folder tree and a shell script standing
 * in for xdg-open; after that, the temporary folder is the shared state between this process and
 * the programs. Environment() points programs at that folder, both Start and RunToEnd use it, and
 * the reading methods parse the files anew on each call, so callers can poll them while a program
 * runs. Settings, variables and the opener's ending must be set before the start or call they are
 * meant to affect. Destruction ends the programs before the folder is removed.
 */
#include "program_home.h"

#include "child_process.h"
#include "x_display.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <optional>
#include <unistd.h>

namespace varnatel::e2e {

using xtest::DieWithTestProgram;

namespace {

const QString kConfigFolder = QStringLiteral("config");
const QString kRuntimeFolder = QStringLiteral("runtime");
const QString kRecorderFolder = QStringLiteral("recorder");
/// How the recording opener ends: missing for at once and well, a status, or "hang".
const QString kOpenerEndFile = QStringLiteral("opener-end");
const QString kRecordFile = QStringLiteral("opened.txt");
const QString kLogFile = QStringLiteral("program.log");
const QByteArray kEndOfCall = QByteArrayLiteral("----- end of call -----");

// A file that can't be opened reads as empty, so callers can poll for output before anything has
// been written.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QDir::System brings in sockets, such as the one in the runtime folder. Sorting is needed because
// the iterator promises no order, and Snapshot compares its result byte for byte.
QStringList FilesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        files.append(QDir(folder).relativeFilePath(entries.next()));
    }
    files.sort();
    return files;
}

/// "[name]" with blanks around it allowed; nothing for any other line.
std::optional<QString> SectionHeader(const QString &line)
{
    const QString text = line.trimmed();
    // The size check keeps a lone "[" or "]" from reaching mid() with a negative length, which
    // would mean "to the end".
    if (text.size() < 2 || !text.startsWith(u'[') || !text.endsWith(u']')) {
        return std::nullopt;
    }
    return text.mid(1, text.size() - 2);
}

// Strips spaces and tabs only, where trimmed() would also take other white space, so a key keeps
// such characters.
QString WithoutEdgeBlanks(QString text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t')) {
        text.remove(0, 1);
    }
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t')) {
        text.chop(1);
    }
    return text;
}

} // namespace

// Serves as the deleter of the pointers in m_programs, so removing an entry there both kills and
// frees its process.
void KillProgram::operator()(QProcess *process) const
{
    xtest::KillProcess(*process);
    delete process;
}

ProgramHome::ProgramHome(const xtest::XDisplay &display) : ProgramHome(display.Environment()) {}

ProgramHome::ProgramHome(QProcessEnvironment environment) : m_environment(std::move(environment))
{
    if (!m_folder.isValid()) {
        return;
    }
    const QDir root(m_folder.path());
    // The order matters: the chain stops at the first failure, and CreateRecorder writes into the
    // recorder folder made just before it.
    m_valid = root.mkpath(kConfigFolder) && root.mkpath(kRuntimeFolder) &&
              root.mkpath(kRecorderFolder) &&
              QFile::setPermissions(root.filePath(kRuntimeFolder), QFileDevice::ReadOwner |
                                                                       QFileDevice::WriteOwner |
                                                                       QFileDevice::ExeOwner) &&
              CreateRecorder();
}

ProgramHome::~ProgramHome()
{
    // The home's own children go first, so a lock holder found afterwards is one that was started
    // indirectly.
    m_programs.clear();
    // A program that a command started in the background is no child of this test's.
    if (const qint64 instance = InstancePid(); instance > 0) {
        ::kill(pid_t(instance), SIGKILL);
        // A process that isn't a child can't be waited for through QProcess, so its end is seen
        // when it no longer holds the lock file. Waiting keeps it from using the folder while
        // m_folder removes it; after 10 s the wait gives up.
        QElapsedTimer clock;
        clock.start();
        while (InstancePid() == instance && clock.elapsed() < 10000) {
            QThread::msleep(10);
        }
    }
}

// Compares the open descriptors of each process in /proc with the lock file. A process whose
// descriptors can't be listed, because it has ended or belongs to another user, gives an empty
// list and is passed over.
qint64 ProgramHome::InstancePid() const
{
    // The links in /proc name resolved paths, so the lock's path must be resolved too, or a
    // symbolic link in the temporary path would prevent a match. The result is empty when the file
    // doesn't exist.
    const QString lock = QFileInfo(LockFile()).canonicalFilePath();
    if (lock.isEmpty()) {
        return 0;
    }
    const QStringList processes =
        QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &pid : processes) {
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QFileInfo &descriptor : descriptors.entryInfoList(QDir::Files | QDir::System)) {
            if (descriptor.symLinkTarget() == lock) {
                return pid.toLongLong();
            }
        }
    }
    return 0;
}

bool ProgramHome::CreateRecorder() const
{
    const QString record = QDir(m_folder.path()).filePath(kRecordFile);
    // The path goes into the script between single quotes, and a quote inside it would end the
    // shell string early.
    if (record.contains(u'\'')) {
        return false;
    }
    // The name must be exactly xdg-open, since programs find the script by searching PATH.
    QFile script(QDir(m_folder.path()).filePath(kRecorderFolder + QStringLiteral("/xdg-open")));
    if (!script.open(QIODevice::WriteOnly)) {
        return false;
    }
    // One line per argument, then the marker: a call is complete once its marker is there.
    script.write("#!/bin/sh\n"
                 "{\n"
                 "    for argument in \"$@\"; do\n"
                 "        printf '%s\\n' \"$argument\"\n"
                 "    done\n"
                 "    printf '%s\\n' '" +
                 kEndOfCall + "'\n} >> '" + record.toUtf8() +
                 "'\n"
                 // How the call ends, as SetOpenerEnd asks: at once by default.
                 "end=\"$(cat '" +
                 QDir(m_folder.path()).filePath(kOpenerEndFile).toUtf8() +
                 "' 2>/dev/null)\"\n"
                 "case \"$end\" in\n"
                 "    hang) exec sleep 20 ;;\n"
                 "    '') exit 0 ;;\n"
                 "    *) exit \"$end\" ;;\n"
                 "esac\n");
    script.close();
    return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ExeOwner);
}

// The script reads this file at each call, after recording the arguments, so a change applies to
// later calls without a restart. Opening for writing drops the old content, and an empty file acts
// like a missing one: the script exits with 0.
bool ProgramHome::SetOpenerEnd(const QByteArray &end) const
{
    QFile file(QDir(m_folder.path()).filePath(kOpenerEndFile));
    return file.open(QIODevice::WriteOnly) && file.write(end) == end.size();
}

QString ProgramHome::Program()
{
    return QStringLiteral(E2E_VARNATEL_PROGRAM);
}

// Keeps the layout of the build tree, where translations lie at ../share relative to the program's
// folder. QFile::copy refuses to overwrite, so a tree can be filled only once. The caller's
// QTemporaryDir must outlive the use of the returned path.
QString ProgramHome::CopyOfProgram(const QTemporaryDir &tree, const QString &libraryName,
                                   const QString &replacement)
{
    const QDir root(tree.path());
    const QString program = root.filePath(QStringLiteral("bin/varnatel"));
    const QString translations = QStringLiteral("share/varnatel/translations/varnatel_ja.qm");
    const bool copied =
        tree.isValid() && root.mkpath(QStringLiteral("bin")) &&
        root.mkpath(QStringLiteral("lib/varnatel")) &&
        root.mkpath(QStringLiteral("share/varnatel/translations")) &&
        QFile::copy(Program(), program) &&
        QFile::copy(QFileInfo(Program()).dir().filePath(QStringLiteral("../") + translations),
                    root.filePath(translations)) &&
        (replacement.isEmpty() ||
         QFile::copy(replacement, root.filePath(QStringLiteral("lib/varnatel/") + libraryName)));
    return copied ? program : QString();
}

QProcessEnvironment ProgramHome::Environment() const
{
    const QDir root(m_folder.path());
    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(kConfigFolder));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(kRuntimeFolder));
    // The recorder's folder comes first so that its xdg-open hides the system's, while other tools
    // are still found in the rest of PATH.
    environment.insert(QStringLiteral("PATH"), root.filePath(kRecorderFolder) + u':' +
                                                   environment.value(QStringLiteral("PATH")));
    // Applied last, so SetVariable can override even the folders and PATH set above.
    for (auto variable = m_variables.cbegin(); variable != m_variables.cend(); ++variable) {
        environment.insert(variable.key(), variable.value());
    }
    return environment;
}

QProcess &ProgramHome::Start(const QString &program, const QStringList &arguments)
{
    const QDir root(m_folder.path());
    // The vector holds pointers, so the returned reference stays valid when later starts make the
    // vector grow.
    QProcess *process = m_programs.emplace_back(new QProcess).get();
    DieWithTestProgram(*process);
    process->setProcessEnvironment(Environment());
    process->setWorkingDirectory(root.path());
    // Both streams of every started program share one log; appending keeps a second start from
    // erasing the first one's output.
    process->setStandardOutputFile(root.filePath(kLogFile), QIODevice::Append);
    process->setStandardErrorFile(root.filePath(kLogFile), QIODevice::Append);
    process->start(program, arguments);
    process->waitForStarted();
    return *process;
}

// Output is captured through pipes into the result and doesn't reach Log(). A crash counts as not
// ended, just like a timeout: exitCode is then -1, while the output received so far is still
// returned.
ProgramHome::Run ProgramHome::RunToEnd(const QStringList &arguments, int timeoutMs) const
{
    QProcess process;
    DieWithTestProgram(process);
    process.setProcessEnvironment(Environment());
    process.setWorkingDirectory(m_folder.path());
    QElapsedTimer clock;
    clock.start();
    process.start(Program(), arguments);
    Run run;
    run.ended = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    // Taken before the kill below, so the time spent killing isn't counted.
    run.milliseconds = clock.elapsed();
    if (!run.ended) {
        xtest::KillProcess(process);
    }
    run.exitCode = run.ended ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString ProgramHome::SocketFile() const
{
    return QDir(m_folder.path()).filePath(kRuntimeFolder + QStringLiteral("/varnatel.socket"));
}

// Programs already running keep their environment; setting the same name again replaces the value.
void ProgramHome::SetVariable(const QString &name, const QString &value)
{
    m_variables.insert(name, value);
}

QString ProgramHome::SettingsFile() const
{
    return QDir(m_folder.path()).filePath(kConfigFolder + QStringLiteral("/Tovrane/Varnatel.ini"));
}

QString ProgramHome::LockFile() const
{
    return QDir(m_folder.path()).filePath(kRuntimeFolder + QStringLiteral("/varnatel.lock"));
}

bool ProgramHome::WriteSettings(const QByteArray &text) const
{
    QDir().mkpath(QFileInfo(SettingsFile()).path());
    QFile file(SettingsFile());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

QStringList ProgramHome::SettingsFolderFiles() const
{
    return FilesBelow(QDir(m_folder.path()).filePath(kConfigFolder));
}

// Scans the whole file without stopping at a match, so the last of several equal keys wins.
// Section and key are compared case-sensitively.
QString ProgramHome::Setting(const QString &section, const QString &key) const
{
    QFile file(SettingsFile());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QString value;
    QString current;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        if (const std::optional<QString> header = SectionHeader(line)) {
            current = *header;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (current != section || equals < 0 || line.startsWith(u';') || line.startsWith(u'#')) {
            continue;
        }
        if (WithoutEdgeBlanks(line.left(equals)) == key) {
            value = line.mid(equals + 1);
        }
    }
    return value;
}

// Arguments are gathered until the marker closes their call. A call still being written has no
// marker yet and is left out, so a poll never sees half of one.
QList<QStringList> ProgramHome::OpenedAddresses() const
{
    QList<QStringList> calls;
    QStringList arguments;
    QList<QByteArray> lines = ReadFile(QDir(m_folder.path()).filePath(kRecordFile)).split('\n');
    // The text ends with a line break, which leaves an empty piece after it.
    lines.removeLast();
    for (const QByteArray &line : lines) {
        if (line == kEndOfCall) {
            calls.append(arguments);
            arguments.clear();
        } else {
            arguments.append(QString::fromUtf8(line));
        }
    }
    return calls;
}

// Each file gives a line such as "config/Tovrane/Varnatel.ini 52 <time in ms>" followed by its
// content. The time reveals a rewrite with identical bytes. The log and the opener's record lie
// outside both folders, so writing them doesn't change a snapshot.
QByteArray ProgramHome::Snapshot() const
{
    QByteArray snapshot;
    for (const QString &folder : {kConfigFolder, kRuntimeFolder}) {
        const QString path = QDir(m_folder.path()).filePath(folder);
        for (const QString &name : FilesBelow(path)) {
            const QFileInfo info(QDir(path).filePath(name));
            snapshot += folder.toUtf8() + '/' + name.toUtf8() + ' ' +
                        QByteArray::number(info.size()) + ' ' +
                        QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n' +
                        ReadFile(info.filePath()) + '\n';
        }
    }
    return snapshot;
}

QByteArray ProgramHome::Log() const
{
    return ReadFile(QDir(m_folder.path()).filePath(kLogFile));
}

} // namespace varnatel::e2e
