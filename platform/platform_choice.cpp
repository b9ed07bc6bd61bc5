/*
 * Turns the command line and two environment variables into the argument list for Qt. The
 * constructor asks the command line first, the environment only after it, and adds arguments only
 * when both name no platform.
 */
#include "platform_choice.h"

namespace varnatel {

QByteArray PreferredPlatforms(const QByteArray &userChoice, const QByteArray &display)
{
    if (!userChoice.isEmpty()) {
        return {};
    }
    return display.isEmpty() ? QByteArrayLiteral("wayland;xcb") : QByteArrayLiteral("xcb;wayland");
}

QByteArray CommandLinePlatform(int argc, const char *const *argv)
{
    QByteArray choice;
    // Stops one short of the end, so an option without a value is ignored; a later option replaces
    // an earlier one.
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-platform" || argument == "--platform") {
            choice = argv[++i];
        }
    }
    return choice;
}

PlatformArguments::PlatformArguments(int argc, char **argv)
{
    m_values.assign(argv, argv + argc);
    // A platform named on the command line wins over QT_QPA_PLATFORM, as it does for Qt.
    QByteArray userChoice = CommandLinePlatform(argc, argv);
    if (userChoice.isEmpty()) {
        userChoice = qgetenv("QT_QPA_PLATFORM");
    }
    const QByteArray platforms = PreferredPlatforms(userChoice, qgetenv("DISPLAY"));
    if (!platforms.isEmpty()) {
        m_added = {QByteArrayLiteral("-platform"), platforms};
        for (QByteArray &argument : m_added) {
            // Points into m_added's own bytes, so m_added must stay unchanged from here on.
            m_values.push_back(argument.data());
        }
    }
    // Counted before the closing null pointer, which is no argument.
    m_count = static_cast<int>(m_values.size());
    m_values.push_back(nullptr);
}

} // namespace varnatel
