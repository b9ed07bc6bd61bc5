#pragma once

#include "channel_request.h"

#include <QString>
#include <QStringList>

namespace varnatel {

/// What the program's command line asks for, read before any window exists:
///
///     varnatel                 start, or bring the running window forward
///     varnatel --next          do what NEXT does (--back: BACK, --renew: RENEW)
///     varnatel --take          put the browser's active tab's address into the box
///     varnatel ADDRESS         put the address into the box and bring the window forward
///     varnatel --help          the usage (ShowUsage), nothing else
///     varnatel --version       "Varnatel 1.0", nothing else
///
/// Qt's own options (-platform NAME, -style NAME, -reverse, ...) are accepted and left to Qt.
/// An unknown option, a second address or a second command is a misuse: the caller prints
/// the problem and the usage on standard error and ends with status 2.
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
    /// For Action::Run: what the running instance, or this one once its window shows, does.
    ChannelRequest request;
    /// For Action::Misuse: one line that says what is wrong.
    QString problem;
};

/// Reads the arguments, the program's name first, as main() receives them.
CommandLine ReadCommandLine(const QStringList &arguments);

/// The usage: one line that shows the form, then one line for each option.
QString UsageText();

/// The product name and version, e.g. "Varnatel 1.0".
QString VersionText();

} // namespace varnatel
