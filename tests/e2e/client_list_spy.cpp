/*
 * Runs xprop as a child process that prints a line for each state of the root window's
 * _NET_CLIENT_LIST, and gathers the window ids of these lines in a set that only grows. Start and
 * Seen both drain the child's output through ReadReports, so the set is as fresh as the latest
 * such call.
 */
#include "client_list_spy.h"

#include "child_process.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace varnatel::e2e {

using xtest::DieWithTestProgram;
using xtest::StopProcess;

namespace {

constexpr int kFirstReportMs = 5000;

} // namespace

ClientListSpy::ClientListSpy(const XSession &session) : m_session(session) {}

ClientListSpy::~ClientListSpy()
{
    StopProcess(m_spy);
}

bool ClientListSpy::Start()
{
    DieWithTestProgram(m_spy);
    m_spy.setProcessEnvironment(m_session.Environment());
    m_spy.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-spy"),
                                          QStringLiteral("_NET_CLIENT_LIST")});
    // xprop reports the list as it is first, then every change of it.
    const QDeadlineTimer deadline(kFirstReportMs);
    while (m_reports == 0 && !deadline.hasExpired() && m_spy.state() != QProcess::NotRunning) {
        m_spy.waitForReadyRead(100);
        ReadReports();
    }
    return m_reports > 0;
}

QSet<WindowId> ClientListSpy::Seen()
{
    ReadReports();
    return m_seen;
}

void ClientListSpy::ReadReports()
{
    m_pending += m_spy.readAllStandardOutput();
    const QRegularExpression id(QStringLiteral(R"(0x[0-9a-fA-F]+)"));
    qsizetype end = 0;
    // Only whole lines are parsed. An id cut in two by the pipe, "0x1a0" and then "0003\n", waits
    // in m_pending instead of being taken for window 0x1a0.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromLatin1(m_pending.left(end));
        m_pending.remove(0, end + 1);
        for (const QRegularExpressionMatch &match : id.globalMatch(line)) {
            m_seen.insert(match.captured(0).toUInt(nullptr, 16));
        }
        // A line without ids counts too, so an empty list also ends the wait in Start.
        ++m_reports;
    }
}

} // namespace varnatel::e2e
