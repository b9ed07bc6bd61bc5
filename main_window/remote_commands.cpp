#include "remote_commands.h"

#include "frm_main.h"

namespace varnatel {

ChannelAnswer CarryOut(frmMain &form, const ChannelRequest &request)
{
    using Kind = ChannelRequest::Kind;
    if (request.kind == Kind::Forward) {
        form.BringForward();
        return {true, {}};
    }
    if (const QString blocker = form.CommandBlocker(); !blocker.isEmpty()) {
        return {false, blocker};
    }
    switch (request.kind) {
    case Kind::Address:
        form.TypeAddress(request.address);
        form.BringForward();
        return {true, request.address};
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
