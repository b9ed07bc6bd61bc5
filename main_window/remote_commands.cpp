/*
 * Runs one request against the main window and answers it through reply. Bringing the window
 * forward is served first, at whatever stage; the other kinds are turned away while the window
 * cannot take commands. Address and Take are then answered on the spot, and what remains goes to
 * the window's Click, whose callback gives the answer. RequestLanguage words the reply for the
 * asker, while a desktop notification keeps to the window's language.
 */
#include "remote_commands.h"

#include "desktop_notifications.h"
#include "frm_main.h"
#include "program_translations.h"

#include <QCoreApplication>
#include <QTranslator>
#include <memory>

namespace varnatel {

namespace {

const char *const kContext = "varnatel::RemoteCommands";

/// The program's sentences in the languages of one request, with a translator loaded for it
/// and never installed: the window keeps speaking its own language.
class RequestLanguage
{
public:
    // The load in this initializer needs m_translator already built, so that member must stay
    // declared before m_translated.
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
        // A failed load and a sentence the translator lacks both give an empty text here, and so
        // both end in the source text.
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
const char *WhyNot(frmMain::Stage stage)
{
    switch (stage) {
    case frmMain::Stage::ErrorBox:
        return QT_TRANSLATE_NOOP("varnatel::RemoteCommands",
                                 "Varnatel could not start; see its message.");
    case frmMain::Stage::VersionDisplay:
        return QT_TRANSLATE_NOOP(
            "varnatel::RemoteCommands",
            "Varnatel is showing its version window; try again once it has closed.");
    case frmMain::Stage::Ended:
        return QT_TRANSLATE_NOOP("varnatel::RemoteCommands", "Varnatel is closing.");
    // A window that is Loaded but cannot take commands gets the general answer below as well.
    case frmMain::Stage::Starting:
    case frmMain::Stage::Splash:
    case frmMain::Stage::Loaded:
        break;
    }
    return QT_TRANSLATE_NOOP("varnatel::RemoteCommands",
                             "Varnatel is still starting; try again once its window shows.");
}

frmMain::Command CommandOf(ChannelRequest::Kind kind)
{
    switch (kind) {
    case ChannelRequest::Kind::Back:
        return frmMain::Command::Back;
    case ChannelRequest::Kind::Next:
        return frmMain::Command::Next;
    case ChannelRequest::Kind::Renew:
    // CarryOut has answered Forward, Address and Take before it asks for a command, so of these
    // four only Renew gets here from it.
    case ChannelRequest::Kind::Forward:
    case ChannelRequest::Kind::Address:
    case ChannelRequest::Kind::Take:
        break;
    }
    return frmMain::Command::Renew;
}

} // namespace

void CarryOut(frmMain &form, const ChannelRequest &request,
              std::function<void(const ChannelAnswer &)> reply,
              DesktopNotifications *notifications)
{
    using Kind = ChannelRequest::Kind;
    using Result = ChannelAnswer::Result;
    if (request.kind == Kind::Forward) {
        form.BringForward();
        reply({Result::Done, {}});
        return;
    }
    // Shared because the callback given to Click can run after this function has returned, and a
    // QTranslator cannot be copied into it.
    const auto language = std::make_shared<const RequestLanguage>(request.languages);
    // Where the user cannot see the window, the desktop tells a failure in the window's language.
    const auto tellUnseen = [&form, notifications](const QString &text) {
        // Looks at the window when the failure is told, not when the request came: the user may
        // have covered it meanwhile. The form and the notifications are not owned here and must
        // outlive the callback.
        if (notifications && !form.IsSeen()) {
            notifications->Notify(text);
        }
    };
    if (!form.CanTakeCommands()) {
        const char *why = WhyNot(form.CurrentStage());
        tellUnseen(QCoreApplication::translate(kContext, why));
        reply({Result::Failed, language->Say(kContext, why)});
        return;
    }
    if (request.kind == Kind::Address) {
        form.TypeAddress(request.address);
        form.BringForward();
        reply({Result::Done, request.address});
        return;
    }
    if (request.kind == Kind::Take) {
        const frmMain::CommandOutcome outcome = form.TakeBrowserAddress();
        form.BringForward();
        // An untranslated sentence goes first, since it can still be put into the request's
        // languages; the finished text serves when there is none.
        reply({outcome.opened ? Result::Done : Result::Failed,
               outcome.untranslated ? language->Say("varnatel::frmMain", outcome.untranslated)
                                    : outcome.text});
        return;
    }
    // Only Renew, Back and Next are left. The callback takes reply over, so nothing after this
    // call may use it.
    form.Click(CommandOf(request.kind), [language, reply = std::move(reply),
                                         tellUnseen](const frmMain::CommandOutcome &outcome) {
        if (outcome.opened) {
            reply({Result::Done, outcome.text});
            return;
        }
        tellUnseen(outcome.text);
        reply({Result::Failed, outcome.untranslated
                                   ? language->Say("varnatel::frmMain", outcome.untranslated)
                                   : outcome.text});
    });
}

} // namespace varnatel
