#include "remote_commands.h"

#include "frm_main.h"

#include <QCoreApplication>

namespace varnatel {

namespace {

/// Why a command cannot run in the stage, as one sentence.
QString WhyNot(frmMain::Stage stage)
{
    switch (stage) {
    case frmMain::Stage::ErrorBox:
        return QCoreApplication::translate("varnatel::RemoteCommands",
                                           "Varnatel could not start; see its message.");
    case frmMain::Stage::VersionDisplay:
        return QCoreApplication::translate(
            "varnatel::RemoteCommands",
            "Varnatel is showing its version window; try again once it has closed.");
    case frmMain::Stage::Ended:
        return QCoreApplication::translate("varnatel::RemoteCommands", "Varnatel is closing.");
    case frmMain::Stage::Starting:
    case frmMain::Stage::Splash:
    case frmMain::Stage::Loaded:
        break;
    }
    return QCoreApplication::translate(
        "varnatel::RemoteCommands", "Varnatel is still starting; try again once its window shows.");
}

} // namespace

ChannelAnswer CarryOut(frmMain &form, const ChannelRequest &request)
{
    using Kind = ChannelRequest::Kind;
    if (request.kind == Kind::Forward) {
        form.BringForward();
        return {true, {}};
    }
    if (!form.CanTakeCommands()) {
        return {false, WhyNot(form.CurrentStage())};
    }
    switch (request.kind) {
    case Kind::Address:
        form.TypeAddress(request.address);
        form.BringForward();
        return {true, request.address};
    case Kind::Take: {
        const frmMain::CommandOutcome outcome = form.TakeBrowserAddress();
        form.BringForward();
        return {outcome.opened, outcome.text};
    }
    case Kind::Renew:
    case Kind::Back:
    case Kind::Next: {
        const frmMain::CommandOutcome outcome =
            form.Click(request.kind == Kind::Renew  ? frmMain::Command::Renew
                       : request.kind == Kind::Back ? frmMain::Command::Back
                                                    : frmMain::Command::Next);
        return {outcome.opened, outcome.text};
    }
    case Kind::Forward:
        break;
    }
    return {false, {}};
}

} // namespace varnatel
