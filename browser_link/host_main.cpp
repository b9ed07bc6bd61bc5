// varnatel-browser-link: the native messaging host of Varnatel's browser extension.
//
// A browser starts it for the extension, one per browser profile, and it lives as long as the
// extension's connection: it listens on its socket in the user's runtime folder and relays the
// running Varnatel's requests to the extension (see LinkRelay). Run by hand, it writes or
// removes the host manifests in the user's browser folders, or prints one for the package.

#include "error_text.h"
#include "frame_listener.h"
#include "host_manifests.h"
#include "link_relay.h"
#include "link_sockets.h"
#include "native_port.h"
#include "program_translations.h"
#include "runtime_folder.h"

#include <QCoreApplication>
#include <QTranslator>
#include <csignal>
#include <cstdio>

namespace {

using varnatel::link::HostManifests;

const char *const kInstall = "--install-for-user";
const char *const kRemove = "--remove-for-user";
const char *const kPrintChromium = "--print-chromium-manifest";
const char *const kPrintFirefox = "--print-firefox-manifest";

void PrintLines(const QStringList &lines, std::FILE *stream)
{
    for (const QString &line : lines) {
        std::fprintf(stream, "%s\n", qPrintable(line));
    }
}

/// Handles a command given by hand; returns the exit status, or -1 when the arguments are the
/// browser's.
int RunCommand(const QStringList &arguments)
{
    const QString command = arguments.value(1);
    if (arguments.size() == 3 && (command == QLatin1String(kPrintChromium) ||
                                  command == QLatin1String(kPrintFirefox))) {
        const QByteArray manifest = command == QLatin1String(kPrintChromium)
                                        ? HostManifests::ForChromium(arguments.at(2))
                                        : HostManifests::ForFirefox(arguments.at(2));
        std::fwrite(manifest.constData(), 1, size_t(manifest.size()), stdout);
        return 0;
    }
    if (arguments.size() != 2 ||
        (command != QLatin1String(kInstall) && command != QLatin1String(kRemove))) {
        return -1;
    }
    // In the user's language as the program chooses it (English listed first stays English).
    QTranslator translator;
    if (varnatel::LoadProgramTranslation(
            translator, varnatel::ProgramTranslations::SystemLanguages(),
            varnatel::DefaultTranslationFolder(varnatel::ProgramFolder::Helpers))) {
        QCoreApplication::installTranslator(&translator);
    }
    // Done first, then told: on standard output when every file was done, else on standard
    // error.
    bool done = false;
    const QStringList lines =
        command == QLatin1String(kInstall)
            ? HostManifests::InstallForUser(QCoreApplication::applicationFilePath(), done)
            : HostManifests::RemoveForUser(done);
    PrintLines(lines, done ? stdout : stderr);
    return done ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // A browser that has gone must not kill the host at its next write: it ends on the closed
    // input instead, and removes its socket.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (const int status = RunCommand(arguments); status >= 0) {
        return status;
    }
    if (!HostManifests::CalledByOurExtension(arguments)) {
        std::fprintf(stderr,
                     "varnatel-browser-link: started by something other than Varnatel's browser "
                     "extension.\nUsage: varnatel-browser-link %s | %s\n",
                     kInstall, kRemove);
        return 2;
    }
    const QString folder = varnatel::RuntimeFolder::ForThisUser().path;
    if (folder.isEmpty()) {
        std::fprintf(stderr, "varnatel-browser-link: no runtime folder of this user's\n");
        return 1;
    }
    const QString socket =
        varnatel::link::HostSocketPath(folder, QCoreApplication::applicationPid());
    varnatel::FrameListener listener(varnatel::link::LinkRelay::ConnectionRules());
    if (const varnatel::SocketResult listening = listener.Listen(socket);
        listening.status != varnatel::SocketResult::Status::Done) {
        std::fprintf(stderr, "varnatel-browser-link: %s: %s\n", qPrintable(socket),
                     qPrintable(varnatel::ErrorText(listening.error)));
        return 1;
    }
    varnatel::link::NativePort browser;
    varnatel::link::LinkRelay relay(browser, listener, socket);
    QObject::connect(&browser, &varnatel::link::NativePort::Closed, &app,
                     &QCoreApplication::quit);
    return app.exec();
}
