// Varnatel's start-up: one instance per user, then the main window drives everything.

#include "component_loader.h"
#include "frm_main.h"
#include "single_instance.h"
#include "termination_signals.h"

#include <QApplication>
#include <QSessionManager>
#include <cstdlib>

using namespace varnatel;

int main(int argc, char *argv[])
{
    TerminationSignals::HoldUntilHandled();
    // Taken before anything else, so that a second start ends within milliseconds, silently.
    SingleInstance instance;
    if (!instance.IsFirst()) {
        return EXIT_SUCCESS;
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tovrane"));
    QApplication::setApplicationName(QStringLiteral("Varnatel"));
    // Ties the window to its desktop entry (com.tovrane.Varnatel.desktop) where the desktop asks.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tovrane.Varnatel"));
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
    QObject::connect(&termination, &TerminationSignals::received, &form, &frmMain::RequestEnd);
    // The end of the desktop session stores the settings and never cancels the logout.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                     [&form](QSessionManager &) { form.StoreSettings(); });

    if (!form.Initialize()) {
        return EXIT_FAILURE;
    }
    form.Load();
    form.show();
    return app.exec();
}
