#pragma once

#include "channel_request.h"

#include <QString>
#include <QStringList>

namespace varnatel {

/// What the program's command line asks for, read before any window exists:
///
///     varnatel                 start, or bring the running window forward
///     varnatel --next          do what NEXT does (--back: BACK, --renew: RENEW)
///     varnatel --next=N        the same by N (1 to 2,147,483,647) for this command alone
///     varnatel --take          put the browser's active tab's address into the box
///     varnatel ADDRESS         put the address into the box and bring the window forward
///     varnatel --help          the usage (ShowUsage), nothing else
///     varnatel --version       "Varnatel 1.0", nothing else
///
/// Qt's own options (-platform NAME, -style NAME, -reverse, ...) are accepted and left to Qt.
/// An address is trimmed of white space around it; "--next 5" is --next and the address "5"
/// (which is a misuse: one command at a time). A step size that is not a whole number from 1
/// to 2,147,483,647 ("--next=0", "--next=abc"), an unknown option, a second address or a
/// second command, one of the program's option words without its dashes ("next") and an address
/// with a line break inside are a misuse: the caller prints MisuseText on standard error and
/// ends with status 2.
///
/// Example:
///     const CommandLine line = ReadCommandLine({"varnatel", "--next"});
///     line.action;        // CommandLine::Action::Run
///     line.request.kind;  // ChannelRequest::Kind::Next
struct CommandLine
{
    enum class Action
    {
        Run,
        ShowUsage,
        ShowVersion,
        Misuse,
    };

    Action action = Action::Run;
    /// For Action::Run: what the running instance does, or the program that this start starts
    /// in the background once its window shows (see BackgroundStart).
    ChannelRequest request;
    /// For Action::Misuse: what is wrong, in a few words that follow "varnatel: ", e.g.
    /// "unknown option '--bogus'".
    QString problem;
};

/// Reads the arguments, the program's name first, as main() receives them.
CommandLine ReadCommandLine(const QStringList &arguments);

/// The lines that tell a misuse: "varnatel: " and the problem, then the way to the usage, e.g.
///     varnatel: unknown option '--bogus'
///     Try 'varnatel --help' for more information.
QString MisuseText(const QString &problem);

/// The usage: one line that shows the form, then one line for each option.
QString UsageText();

/// The product name and version, e.g. "Varnatel 1.0".
QString VersionText();

} // namespace varnatel
