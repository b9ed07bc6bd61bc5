#pragma once

#include <QString>

namespace varnatel {

/// The message shown when a system component is present but does not offer the interface
/// that the program expects (error number 430): four lines joined by CR LF, no break at the end.
inline QString ClassAutomationErrorMessage()
{
    return QStringLiteral("ErrNo.430 : Class Automation Error!\r\n"
                          "\r\n"
                          "・ｼｽﾃﾑﾌｧｲﾙ､ｱﾌﾟﾘｹｰｼｮﾝのﾊﾞｰｼﾞｮﾝ等を確認して下さい！ 　\r\n"
                          "・ｼｽﾃﾑ環境が不適切です(管理者に確認下さい)！ 　");
}

/// The message shown for any other error during start-up.
inline QString UnexpectedErrorMessage()
{
    return QStringLiteral("予期しないエラーが発生しました！　");
}

} // namespace varnatel
