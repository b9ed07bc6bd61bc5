// Varnatel's start-up: one instance per user, then the main window drives everything.

#include "activation_channel.h"
#include "component_loader.h"
#include "frm_main.h"
#include "interface_font.h"
#include "platform_choice.h"
#include "program_translations.h"
#include "quit_requests.h"
#include "single_instance.h"
#include "termination_signals.h"

#include <QApplication>
#include <cstdlib>

using namespace varnatel;

int main(int argc, char *argv[])
{
    // Nothing before the event loop is worth finishing: a request to end ends the start.
    TerminationSignals::EndAtOnceUntilHandled();
    // Taken before anything else, so that a second start ends within milliseconds, silently.
    SingleInstance instance;
    if (!instance.IsFirst()) {
        // Silent as ever, but the running instance's window comes forward.
        ActivationChannel::AskToComeForward();
        return EXIT_SUCCESS;
    }

    // X11 through Xwayland first, Wayland as the fallback, unless the user chose a platform.
    PlatformArguments arguments(argc, argv);
    QApplication app(arguments.Count(), arguments.Values());
    QApplication::setOrganizationName(QStringLiteral("Tovrane"));
    QApplication::setApplicationName(QStringLiteral("Varnatel"));
    // Ties the window to its desktop entry (com.tovrane.Varnatel.desktop) where the desktop asks.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tovrane.Varnatel"));
    // The user's language (Japanese or English) for everything the program says from here on,
    // and a proportional face for menus and hints whatever the language.
    ProgramTranslations translations;
    UseProportionalInterfaceFonts();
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
    // Every request to end takes one road, whatever state the program is in: a termination
    // signal, and the end of the desktop session, which Qt delivers as a request to quit (the
    // session's save request itself is no end: a checkpoint is followed by no end at all).
    QuitRequests quitRequests;
    QObject::connect(&termination, &TerminationSignals::received, &form, &frmMain::RequestEnd);
    QObject::connect(&quitRequests, &QuitRequests::received, &form, &frmMain::RequestEnd);
    // Leaves every event loop that runs, nested ones included; app.exec() then returns 0.
    QObject::connect(&form, &frmMain::Closed, &app, [] { QCoreApplication::exit(EXIT_SUCCESS); });

    if (!form.Initialize()) {
        return EXIT_FAILURE;
    }
    form.Load();
    form.show();
    ActivationChannel channel;
    QObject::connect(&channel, &ActivationChannel::Requested, &form, &frmMain::BringForward);
    channel.Listen();
    return app.exec();
}
