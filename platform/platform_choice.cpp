#include "platform_choice.h"

namespace varnatel {

QByteArray PreferredPlatforms(const QByteArray &userChoice, const QByteArray &display)
{
    if (!userChoice.isEmpty()) {
        return {};
    }
    return display.isEmpty() ? QByteArrayLiteral("wayland;xcb") : QByteArrayLiteral("xcb;wayland");
}

PlatformArguments::PlatformArguments(int argc, char **argv)
{
    m_values.assign(argv, argv + argc);
    const QByteArray platforms = PreferredPlatforms(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"));
    if (!platforms.isEmpty()) {
        m_added = {QByteArrayLiteral("-platform"), platforms};
        for (QByteArray &argument : m_added) {
            m_values.push_back(argument.data());
        }
    }
    m_count = static_cast<int>(m_values.size());
    m_values.push_back(nullptr);
}

} // namespace varnatel
