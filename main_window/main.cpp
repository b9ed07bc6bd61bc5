// Varnatel's start-up: one instance per user, then the main window drives everything.

#include "activation_channel.h"
#include "background_start.h"
#include "channel_client.h"
#include "command_line.h"
#include "component_loader.h"
#include "desktop_notifications.h"
#include "frm_main.h"
#include "platform_choice.h"
#include "program_translations.h"
#include "quit_requests.h"
#include "remote_commands.h"
#include "session_bus_check.h"
#include "single_instance.h"
#include "termination_signals.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace varnatel;

namespace {

/// Exit status of a command line that cannot be understood.
constexpr int kMisuseStatus = 2;

QStringList ArgumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

void Print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

/// Runs report with the user's language in force. The application exists only for the
/// translations and only where the program has something of its own to say, so that a silent
/// later start stays as fast as ever.
int InUserLanguage(int argc, char *argv[], const std::function<int()> &report)
{
    QCoreApplication app(argc, argv);
    ProgramTranslations translations;
    return report();
}

} // namespace

int main(int argc, char *argv[])
{
    // Nothing before the event loop is worth finishing: a request to end ends the start.
    TerminationSignals::EndAtOnceUntilHandled();
    // Read before anything else, so that the usage, the version and a misuse end at once.
    const QStringList words = ArgumentsOf(argc, argv);
    const CommandLine commandLine = ReadCommandLine(words);
    switch (commandLine.action) {
    case CommandLine::Action::ShowUsage:
        return InUserLanguage(argc, argv, [] {
            Print(stdout, UsageText());
            return EXIT_SUCCESS;
        });
    case CommandLine::Action::ShowVersion:
        Print(stdout, VersionText() + u'\n');
        return EXIT_SUCCESS;
    case CommandLine::Action::Misuse:
        // Read again, so that the problem is told in the user's language too.
        return InUserLanguage(argc, argv, [&words] {
            Print(stderr, MisuseText(ReadCommandLine(words).problem));
            return kMisuseStatus;
        });
    case CommandLine::Action::Run:
        break;
    }
    const ChannelRequest &request = commandLine.request;

    // Taken before any window, so that a later start ends within milliseconds: silently when
    // it has no arguments (the running window comes forward), otherwise with the running
    // instance's answer.
    SingleInstance instance;
    if (!instance.IsFirst()) {
        // Interrupted, a later start ends by the signal: its command did not finish.
        TerminationSignals::EndBySignal();
        const ChannelOutcome outcome = TellRunningInstance(request);
        if (const std::optional<int> status = outcome.QuietExitStatus(request)) {
            return *status;
        }
        return InUserLanguage(argc, argv, [&outcome] { return ReportUnanswered(outcome); });
    }

    // A first start with a command leaves the terminal at once: the program starts in the
    // background, this process waits for its answer as for a running instance's and ends with
    // the step's status.
    BackgroundStart started = BackgroundStart::For(request);
    if (started.IsCommand()) {
        TerminationSignals::EndBySignal();
        instance.Release();
        const BackgroundStart::Wait wait = started.WaitForAnswer();
        if (wait.ending == BackgroundStart::Wait::Ending::Answered) {
            PrintAnswer(request, wait.answer);
            return wait.answer.Done() ? EXIT_SUCCESS : EXIT_FAILURE;
        }
        return InUserLanguage(argc, argv,
                              [&wait] { return BackgroundStart::ReportUnanswered(wait); });
    }

    // Asked now, answered while the application is made: no wait where the bus answers.
    SessionBusCheck busCheck;
    // X11 through Xwayland first, Wayland as the fallback, unless the user chose a platform.
    PlatformArguments arguments(argc, argv);
    QApplication app(arguments.Count(), arguments.Values());
    QApplication::setOrganizationName(QStringLiteral("Tovrane"));
    QApplication::setApplicationName(QStringLiteral("Varnatel"));
    // Ties the window to its desktop entry (com.tovrane.Varnatel.desktop) where the desktop asks.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tovrane.Varnatel"));
    // The user's language (Japanese or English) for everything the program says from here on.
    // (The main window chooses the menus' and hints' face once the splash has shown.)
    ProgramTranslations translations;
    // Before any window, whose screen-reader bridge reaches the session bus and would wait.
    busCheck.Settle();
    instance.ReportProblem();
    TerminationSignals termination;

    frmMain::Services services;
    services.LoadComponentLibrary = []() -> SystemComponentLibrary & {
        return LoadComponentLibrary(DefaultComponentLibraryPath());
    };
    // Ending at once: no further event of any window runs and nothing is stored.
    services.EndProgram = [&instance](int exitStatus) {
        instance.Release();
        std::_Exit(exitStatus);
    };

    frmMain form(ApplicationObject::current(), services);
    // Listening from the start, so that a command during the splash or a start-up error is
    // answered at once with the reason instead of waiting unheard; only by the holder of the
    // lock, so that a start without it never takes the channel from the instance that has it.
    DesktopNotifications notifications([&form] { form.BringForward(); });
    ActivationChannel channel(
        [&form, &notifications](const ChannelRequest &received, ActivationChannel::Reply reply) {
            form.Commands().CarryOut(received, std::move(reply), &notifications);
        });
    if (instance.HoldsLock()) {
        channel.Listen();
    }
    // Every request to end takes one road, whatever state the program is in: a termination
    // signal, and the end of the desktop session, which Qt delivers as a request to quit (the
    // session's save request itself is no end: a checkpoint is followed by no end at all).
    QuitRequests quitRequests;
    QObject::connect(&termination, &TerminationSignals::received, &form, &frmMain::RequestEnd);
    QObject::connect(&quitRequests, &QuitRequests::received, &form, &frmMain::RequestEnd);
    // Leaves every event loop that runs, nested ones included; app.exec() then returns 0.
    QObject::connect(&form, &frmMain::Closed, &app, [] { QCoreApplication::exit(EXIT_SUCCESS); });

    // This start's own command, carried out only while whoever gave it waits for the answer: the
    // command that started this program in the background, or this process itself where it
    // could not (it then prints the answer). The window that shows it is coming up: no
    // notification besides its message bar.
    const auto ownCommandWaits = [&started] {
        return started.Which() == BackgroundStart::Side::Alone || started.CommandWaits();
    };
    const auto answerOwnCommand = [&started, &request](const ChannelAnswer &answer) {
        if (started.Which() == BackgroundStart::Side::Alone) {
            PrintAnswer(request, answer);
        }
        started.Answer(answer);
    };
    const auto carryOutOwnCommand = [&form, &request, ownCommandWaits, answerOwnCommand] {
        if (request.IsCommand() && ownCommandWaits()) {
            form.Commands().CarryOut(request, answerOwnCommand);
        }
    };
    // A start-up error refuses it at once, with the reason.
    QObject::connect(&form, &frmMain::StageChanged, &form, [carryOutOwnCommand](WindowStage stage) {
        if (stage == WindowStage::ErrorBox) {
            carryOutOwnCommand();
        }
    });

    if (!form.Initialize()) {
        return EXIT_FAILURE;
    }
    form.Load();
    // An address replaces the stored one before the window shows; a step runs once the window
    // is shown, as a click would.
    if (request.kind == ChannelRequest::Kind::Address && ownCommandWaits()) {
        form.TypeAddress(request.address);
        answerOwnCommand({ChannelAnswer::Result::Done, request.address});
    }
    form.show();
    if (request.kind != ChannelRequest::Kind::Address) {
        QTimer::singleShot(0, &form, carryOutOwnCommand);
    }
    return app.exec();
}
