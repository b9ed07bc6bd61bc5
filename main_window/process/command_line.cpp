/*
 * Reads a start's arguments into a CommandLine: a single request, a wish for the usage or version
 * text, or a misuse with its reason. Step sizes are cut off the arguments first, because the rest
 * goes to QCommandLineParser, and only then are help, version and the commands looked at. The
 * first problem found ends the reading. Nothing here prints; the text functions at the end only
 * build what a caller may show.
 */
#include "command_line.h"

#include "step_size.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <array>
#include <cstdint>
#include <optional>

namespace varnatel {

namespace {

const QString kNext = QStringLiteral("next");
const QString kBack = QStringLiteral("back");
const QString kRenew = QStringLiteral("renew");
const QString kTake = QStringLiteral("take");
const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");

/// The program's own long options, each of which the parser knows: a word among them given
/// without its dashes is taken for a forgotten option, never for an address.
const std::array kOwnOptions{kNext, kBack, kRenew, kTake, kHelp, kVersion};

/// The unknown option as the user wrote it ("--bogus", "-x"), without a value given to it.
QString AsWritten(const QStringList &arguments, const QString &name)
{
    // The parser reports an unknown option without its dashes, so the user's spelling is searched
    // for in the arguments, past the program's name and up to "--", after which nothing is an
    // option.
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QLatin1String("--")) {
            break;
        }
        // Cuts a value off: "--bogus=1" becomes "--bogus", whose name after two dashes is "bogus".
        const QString option = argument.section(u'=', 0, 0);
        const qsizetype dashes = option.startsWith(QLatin1String("--")) ? 2 : 1;
        if (option.startsWith(u'-') && QStringView(option).mid(dashes) == name) {
            return option;
        }
    }
    return QStringLiteral("--") + name;
}

/// Why a positional argument cannot be an address for the box; empty when it can.
QString WhyNoAddress(const QString &address)
{
    for (const QString &option : kOwnOptions) {
        // The whole word must match, in any case: "NEXT" is answered with a hint at '--next',
        // while a longer address that merely contains "next" is let through.
        if (address.compare(option, Qt::CaseInsensitive) == 0) {
            return QCoreApplication::translate("varnatel::CommandLine",
                                               "'%1' is not an address; did you mean '--%2'?")
                .arg(address, option);
        }
    }
    // ReadCommandLine trims the argument beforehand, so only a break inside it is caught here; one
    // at its end is already gone.
    if (address.contains(u'\n') || address.contains(u'\r')) {
        return QCoreApplication::translate("varnatel::CommandLine",
                                           "an address cannot hold a line break; give one address");
    }
    return QString();
}

/// The arguments with the step sizes given to --next and --back ("--next=5", which
/// QCommandLineParser cannot read from an option without a value) taken off, the size given,
/// and what is wrong with it.
struct GivenStep
{
    QStringList arguments;
    std::int32_t size = 0;
    QString problem;
};

// Rewrites its own copy of the list in place, one argument for one, so positions stay as given.
// For "--next=5" the "=" is at 6, the option is "--next", the name "next" and the value "5"; the
// argument becomes "--next" and the size 5.
GivenStep TakeStepSizes(const QStringList &arguments)
{
    GivenStep given{arguments, 0, {}};
    for (qsizetype i = 1; i < given.arguments.size(); ++i) {
        QString &argument = given.arguments[i];
        // What follows "--" is positional, so "--next=5" there stays whole.
        if (argument == QLatin1String("--")) {
            break;
        }
        const qsizetype equals = argument.indexOf(u'=');
        // Without a "=", equals is -1 and left(-1) gives the whole argument; the test of equals
        // below then skips it.
        const QString option = argument.left(equals);
        const qsizetype dashes = option.startsWith(QLatin1String("--")) ? 2 : 1;
        const QStringView name = QStringView(option).mid(dashes);
        // One dash serves as well as two, so "-next=5" is taken too. Any other option with a
        // value, such as "--renew=5", is left for the parser to refuse.
        if (equals < 0 || !option.startsWith(u'-') || (name != kNext && name != kBack)) {
            continue;
        }
        const QString value = argument.mid(equals + 1);
        const std::optional<std::int32_t> size = ReadStepSize(value.toStdU16String());
        // Only the first bad size is reported; later ones do not replace it.
        if (!size && given.problem.isEmpty()) {
            given.problem = QCoreApplication::translate(
                                "varnatel::CommandLine",
                                "invalid step '%1' for '%2'; give a whole number from 1 to %3")
                                .arg(value, option)
                                .arg(kLargestStepSize);
        }
        // The last size wins, whichever option it came with. That does no harm to a valid line,
        // since two commands are refused in ReadCommandLine.
        given.size = size.value_or(0);
        argument = option;
    }
    return given;
}

/// Qt's own command-line options, which QApplication takes off the command line itself: the
/// parser knows them only so that it does not call them unknown.
QList<QCommandLineOption> QtOptions()
{
    // These take a value, and the parser must know it: otherwise the "xcb" of "-platform xcb"
    // would be left over as an address.
    static constexpr std::array kWithValue{"platform",
                                           "platformpluginpath",
                                           "platformtheme",
                                           "plugin",
                                           "qwindowgeometry",
                                           "geometry",
                                           "qwindowicon",
                                           "icon",
                                           "qwindowtitle",
                                           "title",
                                           "session",
                                           "display",
                                           "name",
                                           "style",
                                           "stylesheet",
                                           "visual",
                                           "ncols",
                                           "cmap",
                                           "qmljsdebugger"};
    // These take no value, so a word after one of them remains an address.
    static constexpr std::array kFlags{"reverse", "widgetcount", "nograb", "dograb", "sync"};
    QList<QCommandLineOption> options;
    for (const char *name : kWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        options.append(option);
    }
    for (const char *name : kFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        options.append(option);
    }
    return options;
}

} // namespace

CommandLine ReadCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Qt's options take one dash ("-platform xcb"); so may ours.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({QCommandLineOption(kNext), QCommandLineOption(kBack),
                       QCommandLineOption(kRenew), QCommandLineOption(kTake),
                       QCommandLineOption(QStringList{QStringLiteral("h"), kHelp}),
                       QCommandLineOption(QStringList{QStringLiteral("v"), kVersion})});
    parser.addOptions(QtOptions());

    CommandLine line;
    const GivenStep step = TakeStepSizes(arguments);
    // Comes before the parser's verdict, so a bad step size is reported even beside --help or an
    // unknown option.
    if (!step.problem.isEmpty()) {
        line.action = CommandLine::Action::Misuse;
        line.problem = step.problem;
        return line;
    }
    // parse() only returns false on an error, where process() would print and end the program
    // itself.
    if (!parser.parse(step.arguments)) {
        line.action = CommandLine::Action::Misuse;
        // A missing or unexpected value is told in Qt's own words.
        line.problem =
            parser.unknownOptionNames().isEmpty()
                ? parser.errorText()
                : QCoreApplication::translate("varnatel::CommandLine", "unknown option '%1'")
                      .arg(AsWritten(arguments, parser.unknownOptionNames().first()));
        return line;
    }
    // Help, then version, win over the commands: "--help --next --back" shows the usage instead of
    // complaining about two commands.
    if (parser.isSet(kHelp)) {
        line.action = CommandLine::Action::ShowUsage;
        return line;
    }
    if (parser.isSet(kVersion)) {
        line.action = CommandLine::Action::ShowVersion;
        return line;
    }

    // An address is taken trimmed, as the box takes a pasted one.
    QStringList addresses;
    for (const QString &word : parser.positionalArguments()) {
        addresses.append(word.trimmed());
    }
    // Each time an option was given, "--next --next" twice.
    const QStringList given = parser.optionNames();
    // Counts addresses and options together, so "--next --next" and "--next" with an address both
    // come to 2 and are refused below.
    qsizetype commands = addresses.size();
    for (const auto &[name, kind] : {std::pair{kNext, ChannelRequest::Kind::Next},
                                     std::pair{kBack, ChannelRequest::Kind::Back},
                                     std::pair{kRenew, ChannelRequest::Kind::Renew},
                                     std::pair{kTake, ChannelRequest::Kind::Take}}) {
        const qsizetype times = given.count(name);
        commands += times;
        if (times > 0) {
            // With several kinds given, the last in this table stays, which is harmless because
            // such a line ends as misuse. Callers must therefore look at the action before the
            // request.
            line.request.kind = kind;
        }
    }
    // Replaces the whole request, including a kind set by an option above; that mix has a count
    // over 1 and is refused.
    if (addresses.size() == 1) {
        line.request = {ChannelRequest::Kind::Address, addresses.constFirst()};
    }
    if (line.request.kind == ChannelRequest::Kind::Next ||
        line.request.kind == ChannelRequest::Kind::Back) {
        line.request.step = step.size;
    }
    // Runs before the counts are judged, so "next" followed by an address gets the hint at the
    // forgotten dashes rather than "only one address can be given".
    for (const QString &address : addresses) {
        if (const QString why = WhyNoAddress(address); !why.isEmpty()) {
            line.action = CommandLine::Action::Misuse;
            line.problem = why;
            return line;
        }
    }
    // Must precede the test of commands: two addresses also make that count 2 and would get the
    // more general message.
    if (addresses.size() > 1) {
        line.action = CommandLine::Action::Misuse;
        line.problem =
            QCoreApplication::translate("varnatel::CommandLine", "only one address can be given");
    } else if (commands > 1) {
        line.action = CommandLine::Action::Misuse;
        line.problem = QCoreApplication::translate(
            "varnatel::CommandLine",
            "only one of --next, --back, --renew, --take and an address can be given");
    }
    // With neither option nor address, the request keeps the kind it was constructed with.
    return line;
}

QString MisuseText(const QString &problem)
{
    // The problem is joined with + instead of arg(), so a "%1" in an argument it quotes stays as
    // it is.
    return QStringLiteral("varnatel: ") + problem + u'\n' +
           QCoreApplication::translate("varnatel::CommandLine",
                                       "Try 'varnatel --help' for more information.") +
           u'\n';
}

QString UsageText()
{
    // Written by hand, not drawn from the parser: a new option must be added here, to the parser
    // and to kOwnOptions. The upper limit is spelled out too and does not follow kLargestStepSize.
    // The whole text is one translation key, so any edit parts it from its existing translations.
    return QCoreApplication::translate(
        "varnatel::CommandLine",
        "Usage: varnatel [--next[=N] | --back[=N] | --renew | --take | ADDRESS]\n"
        "  --next[=N]     open the next address, as the NEXT button does\n"
        "  --back[=N]     open the previous address, as the BACK button does\n"
        "                 (=N: by N, 1 to 2147483647, instead of the window's step size)\n"
        "  --renew        open the address in the box again, as the RENEW button does\n"
        "  --take         put the web browser's address into the box (needs the browser link)\n"
        "  ADDRESS        put ADDRESS into the box and bring the window forward\n"
        "  -h, --help     show this text\n"
        "  -v, --version  show the version\n");
}

QString VersionText()
{
    // The product name is a string literal joined to the pattern at compile time. Unlike the usage
    // and misuse texts, the result has no line break at its end.
    return QStringLiteral(VARNATEL_PRODUCT_NAME " %1.%2")
        .arg(VARNATEL_VERSION_MAJOR)
        .arg(VARNATEL_VERSION_MINOR);
}

} // namespace varnatel
