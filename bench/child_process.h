#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace varnatel::bench {

/// A program that a bench program starts and stops by its process id, with the environment of
/// the bench program and its PATH lookup.
///
/// Example:
///     std::optional<ChildProcess> child = ChildProcess::Spawn({"varnatel"});
///     if (child) {
///         child->Stop(3000); // SIGTERM, then SIGKILL after three seconds
///     }
class ChildProcess
{
public:
    /// Starts the program named by arguments[0] (looked up on PATH) with the rest as its
    /// arguments; with quietOutput its standard output goes to /dev/null instead of the bench
    /// program's. Empty when it cannot be started.
    static std::optional<ChildProcess> Spawn(const std::vector<std::string> &arguments,
                                             bool quietOutput = false);

    pid_t Pid() const { return m_pid; }

    /// Waits for the program to end, however long it takes. Its wait status.
    int Wait();
    /// Waits up to timeoutMs for the program to end. Its wait status when it ended, empty when
    /// it still runs.
    std::optional<int> WaitFor(int timeoutMs);
    /// The wait status of the program when it has ended by now; empty while it runs.
    std::optional<int> Poll();
    /// Sends SIGTERM and waits up to graceMs for the end, then SIGKILL. The wait status.
    int Stop(int graceMs);

private:
    explicit ChildProcess(pid_t pid) : m_pid(pid) {}

    pid_t m_pid;
    std::optional<int> m_status;
};

/// Says in one line how a program ended, from its wait status: "exit 0", "signal 9".
std::string DescribeWaitStatus(int status);

} // namespace varnatel::bench
