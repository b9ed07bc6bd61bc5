#pragma once

#include "channel_request.h"
#include "file_descriptor.h"

#include <QDeadlineTimer>

namespace varnatel {

/// How long the start-up splash shows before the main window (frmLogo's schedule).
constexpr int kSplashMilliseconds = 2600;

/// A first start that carries a command (`varnatel --next` with no Varnatel running) does not
/// hold its terminal or its script: the program starts in the background, and the command waits
/// for its answer as it waits for a running instance's, then ends with the step's status while
/// the started program runs on.
///
/// For splits the process before anything of Qt runs. The child becomes the program: it keeps
/// the single-instance lock (the lock's descriptor is shared, so no other start can come
/// between), leaves the command's process group for one of its own (Ctrl+C meant for the
/// command does not reach it) but stays in the terminal's session, with standard input and
/// output on /dev/null and standard error where the command's is (on /dev/null where that is a
/// pipe, whose reader would wait for the program's end; written to even where the terminal stops
/// the writers in the background). Where it was started from a terminal,
/// a closed terminal still ends it: it watches the terminal and takes its hang-up for SIGHUP,
/// which a shell sends only to its own jobs. The parent stays the command: it waits for the one
/// answer within kWaitMilliseconds, the splash and a command's own wait.
///
/// The program carries out the command once its window shows, or refuses it at once where it
/// cannot (a start-up error), and answers through Answer; it carries out nothing once the
/// command has stopped waiting (interrupted, or out of time): CommandWaits.
///
/// Example (main):
///     BackgroundStart started = BackgroundStart::For(request);
///     if (started.IsCommand())
///         return ExitStatusOf(started.WaitForAnswer());
///     ... // the program
///     if (started.CommandWaits())
///         form.Commands().CarryOut(request, [&](const ChannelAnswer &a) { started.Answer(a); });
class BackgroundStart
{
public:
    /// How long the command waits for the started program's answer, in all.
    static constexpr int kWaitMilliseconds = kSplashMilliseconds + kAnswerMilliseconds;

    enum class Side
    {
        /// Fork failed: this process goes on as the program, with no command waiting.
        Alone,
        /// The parent: the command that waits.
        Command,
        /// The child: the program.
        Program,
    };

    /// How the command's wait ended.
    struct Wait
    {
        enum class Ending
        {
            Answered,
            /// The program ended, or closed the line, without an answer.
            Ended,
            /// kWaitMilliseconds passed first.
            OutOfTime,
        };
        Ending ending = Ending::OutOfTime;
        ChannelAnswer answer;
    };

    /// For a command, splits the process into the command and the program (see above); a start
    /// without one stays Alone. Call it once the single-instance lock is taken, before anything
    /// else of the start.
    static BackgroundStart For(const ChannelRequest &request);

    Side Which() const { return m_side; }
    bool IsCommand() const { return m_side == Side::Command; }

    /// In the command: waits for the answer, kWaitMilliseconds from For at most.
    Wait WaitForAnswer() const;

    /// In the program: whether the command still waits for the answer. False once it has been
    /// given, and where no command waits (Alone).
    bool CommandWaits() const;
    /// In the program: hands the answer to the command and ends the line. Only the first counts.
    void Answer(const ChannelAnswer &answer);

    /// Says on standard error why the command got no answer, and returns its exit status 1.
    static int ReportUnanswered(const Wait &wait);

private:
    explicit BackgroundStart(Side side, FileDescriptor line = {});

    Side m_side;
    /// The command's end or the program's of the line between the two.
    FileDescriptor m_line;
    QDeadlineTimer m_deadline;
};

} // namespace varnatel
