#include "remote_commands.h"

#include "desktop_notifications.h"
#include "program_translations.h"
#include "sys_application.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <memory>
#include <utility>

namespace varnatel {

namespace {

/// The program's sentences in the languages of one request, with a translator loaded for it
/// and never installed: the window keeps speaking its own language.
class RequestLanguage
{
public:
    explicit RequestLanguage(const QStringList &languages)
        : m_translated(!languages.isEmpty() && LoadProgramTranslation(m_translator, languages)),
          m_asWindow(languages.isEmpty())
    {
    }

    /// The sentence of the context in the request's languages; English where they have no
    /// translation of it.
    QString Say(const char *context, const char *source) const
    {
        if (m_asWindow) {
            return QCoreApplication::translate(context, source);
        }
        const QString translated =
            m_translated ? m_translator.translate(context, source) : QString();
        return translated.isEmpty() ? QString::fromUtf8(source) : translated;
    }

private:
    QTranslator m_translator;
    bool m_translated = false;
    /// A request that names no languages is answered in the window's.
    bool m_asWindow = false;
};

/// Why a command cannot run in the stage, as one sentence.
const char *WhyNot(WindowStage stage)
{
    switch (stage) {
    case WindowStage::ErrorBox:
        return QT_TRANSLATE_NOOP("varnatel::RemoteCommands",
                                 "Varnatel could not start; see its message.");
    case WindowStage::Ended:
        return QT_TRANSLATE_NOOP("varnatel::RemoteCommands", "Varnatel is closing.");
    case WindowStage::Starting:
    case WindowStage::Splash:
        break;
    case WindowStage::Loaded:
    case WindowStage::VersionDisplay:
        // These take commands: the version display ends first.
        break;
    }
    return QT_TRANSLATE_NOOP("varnatel::RemoteCommands",
                             "Varnatel is still starting; try again once its window shows.");
}

WindowCommand CommandOf(ChannelRequest::Kind kind)
{
    switch (kind) {
    case ChannelRequest::Kind::Back:
        return WindowCommand::Back;
    case ChannelRequest::Kind::Next:
        return WindowCommand::Next;
    case ChannelRequest::Kind::Renew:
    case ChannelRequest::Kind::Forward:
    case ChannelRequest::Kind::Address:
    case ChannelRequest::Kind::Take:
        break;
    }
    return WindowCommand::Renew;
}

} // namespace

RemoteCommands::RemoteCommands(CommandWindow &window, QObject *parent)
    : QObject(parent), m_window(window)
{
}

void RemoteCommands::CarryOut(const ChannelRequest &request,
                              std::function<void(const ChannelAnswer &)> reply,
                              DesktopNotifications *notifications)
{
    using Kind = ChannelRequest::Kind;
    using Result = ChannelAnswer::Result;
    if (request.kind == Kind::Forward) {
        m_window.BringForward();
        reply({Result::Done, {}});
        return;
    }
    const auto language = std::make_shared<const RequestLanguage>(request.languages);
    // The outcome's text in the request's languages, where it is one of the program's sentences.
    const auto answer = [language](Result result, const CommandOutcome &outcome) {
        return ChannelAnswer{
            result,
            outcome.untranslated
                ? FillIn(language->Say(outcome.context, outcome.untranslated), outcome.arguments)
                : outcome.text};
    };
    // Where the user cannot see the window, the desktop tells a failure in the window's
    // language, until the user sees the window or its message there goes.
    const auto tellUnseen = [this, notifications = QPointer<DesktopNotifications>(notifications)](
                                const QString &text) {
        if (!notifications || m_window.IsSeen()) {
            return;
        }
        const quint64 told = notifications->Notify(text);
        const auto withdraw = [notifications, told] {
            if (notifications) {
                notifications->Withdraw(told);
            }
        };
        m_window.WhenSeen(withdraw);
        m_window.WhenMessageGoes(text, withdraw);
    };
    if (m_window.CurrentStage() == WindowStage::VersionDisplay) {
        // The version window closes as a click closes it, and the command runs once the main
        // window is back: a shortcut pressed meanwhile does what it always does.
        m_window.EndVersionDisplay(
            [this, request, reply = std::move(reply), notifications]() mutable {
                CarryOut(request, std::move(reply), notifications);
            });
        return;
    }
    if (!m_window.CanTakeCommands()) {
        const char *why = WhyNot(m_window.CurrentStage());
        const CommandOutcome refused{false, tr(why), staticMetaObject.className(), why};
        tellUnseen(refused.text);
        reply(answer(Result::Failed, refused));
        return;
    }
    if (request.kind == Kind::Address) {
        m_window.TypeAddress(request.address);
        m_window.BringForward();
        reply({Result::Done, request.address});
        return;
    }
    if (request.kind == Kind::Take) {
        const CommandOutcome outcome = TakeBrowserAddress();
        reply(answer(outcome.opened ? Result::Done : Result::Failed, outcome));
        return;
    }
    Click(CommandOf(request.kind), request.step,
          [answer, reply = std::move(reply), tellUnseen](const CommandOutcome &outcome) {
              if (outcome.opened) {
                  reply({Result::Done, outcome.text});
                  return;
              }
              tellUnseen(outcome.text);
              reply(answer(Result::Failed, outcome));
          });
}

void RemoteCommands::Click(WindowCommand command, std::int32_t stepSize, OutcomeReceiver receiver)
{
    m_window.ClickButton(
        command, stepSize,
        [this, receiver = std::move(receiver)](const CommandOutcome &outcome) mutable {
            if (!outcome.opened) {
                receiver(outcome);
                return;
            }
            // Told once: by the opener's end or by the bound, whichever comes first.
            auto once = std::make_shared<OutcomeReceiver>(std::move(receiver));
            const auto tell = [once](const CommandOutcome &told) {
                if (*once) {
                    const OutcomeReceiver receiving = std::exchange(*once, nullptr);
                    receiving(told);
                }
            };
            QTimer::singleShot(kBrowserStartMilliseconds, this, [tell, outcome] { tell(outcome); });
            m_window.ApplicationComponent().WhenLastOpenEnds(
                [tell, outcome](const QString &failure) {
                    tell(failure.isEmpty() ? outcome : CommandOutcome{false, failure});
                });
        });
}

CommandOutcome RemoteCommands::TakeBrowserAddress()
{
    m_window.WithdrawOutcome();
    const QString address = m_window.ApplicationComponent().TakeBrowserAddress();
    if (address.isEmpty()) {
        static const char *const kNoLink =
            QT_TR_NOOP("No web browser with Varnatel's browser link answered, or its tab shows "
                       "no web page.");
        const CommandOutcome outcome{false, tr(kNoLink), staticMetaObject.className(), kNoLink};
        m_window.ShowOutcome(outcome);
        return outcome;
    }
    m_window.TypeAddress(address);
    return {true, address};
}

} // namespace varnatel
