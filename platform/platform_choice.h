#pragma once

#include <QByteArray>
#include <vector>

namespace varnatel {

/// The Qt platform plugins to try, in order, when the user has named none: X11 (xcb) first, so
/// that a Wayland desktop runs the program through Xwayland, where a window may be centred,
/// kept on top, kept off the taskbar and put back where it was; Wayland as the fallback, so that
/// a session without X11 still runs it. Without an X display xcb cannot connect (and would say
/// so on stderr), so there Wayland is asked first.
///
/// userChoice is the value of QT_QPA_PLATFORM and display that of DISPLAY. A user's choice
/// always wins: the result is then empty and Qt follows QT_QPA_PLATFORM as it stands. Qt itself
/// takes an empty QT_QPA_PLATFORM for an unset one, and so does this.
///
/// Example:
///     PreferredPlatforms("", ":0");        // "xcb;wayland"
///     PreferredPlatforms("", "");          // "wayland;xcb"
///     PreferredPlatforms("wayland", ":0"); // "" (the user's own choice)
QByteArray PreferredPlatforms(const QByteArray &userChoice, const QByteArray &display);

/// The platform named on the command line with Qt's own option "-platform NAME" (or
/// "--platform NAME"), or an empty text when none is; argv[0] is the program.
///
/// Example:
///     const char *argv[] = {"varnatel", "-platform", "wayland", "--next"};
///     CommandLinePlatform(4, argv); // "wayland"
QByteArray CommandLinePlatform(int argc, const char *const *argv);

/// The program's command line as QApplication is to see it: the arguments it was started
/// with, and "-platform LIST" with the list of PreferredPlatforms when the user named no
/// platform, neither on the command line nor in QT_QPA_PLATFORM. The choice travels on the command
/// line rather than in the environment, so that the programs started from this one (the browser
/// among them) inherit none of it. Qt takes the two arguments off again when it builds the
/// application.
///
/// The object must outlive the QApplication that is given its count and values.
///
/// Example (in main, before anything of Qt's GUI):
///     PlatformArguments arguments(argc, argv);
///     QApplication app(arguments.Count(), arguments.Values());
class PlatformArguments
{
public:
    PlatformArguments(int argc, char **argv);
    PlatformArguments(const PlatformArguments &) = delete;
    PlatformArguments &operator=(const PlatformArguments &) = delete;

    /// The number of arguments; QApplication may lower it as it takes its own off.
    int &Count() { return m_count; }
    /// The arguments, ending with a null pointer as a program's own do.
    char **Values() { return m_values.data(); }

private:
    std::vector<QByteArray> m_added;
    std::vector<char *> m_values;
    int m_count = 0;
};

} // namespace varnatel
