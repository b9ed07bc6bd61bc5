/*
 * Starts a program with posix_spawnp and collects its end with waitpid, keeping the wait status in
 * m_status. A child can be reaped only once, so Poll and Wait ask the kernel only while m_status
 * is empty and return the stored value afterwards. WaitFor repeats Poll, and Stop combines them
 * with signals.
 */
#include "child_process.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace varnatel::bench {

namespace {

constexpr int kPollMs = 1;

} // namespace

std::optional<ChildProcess> ChildProcess::Spawn(const std::vector<std::string> &arguments,
                                                bool quietOutput)
{
    if (arguments.empty()) {
        return std::nullopt;
    }
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string &argument : arguments) {
        // posix_spawnp wants non-const pointers but leaves the strings unchanged, so argv just
        // borrows the text of arguments.
        argv.push_back(const_cast<char *>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quietOutput) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        return std::nullopt;
    }
    return ChildProcess(pid);
}

std::optional<int> ChildProcess::Poll()
{
    if (!m_status) {
        int status = 0;
        // With WNOHANG waitpid returns 0 while the child runs, which leaves m_status empty.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = status;
        }
    }
    return m_status;
}

int ChildProcess::Wait()
{
    if (!m_status) {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_status = status;
    }
    return *m_status;
}

std::optional<int> ChildProcess::WaitFor(int timeoutMs)
{
    // Time is counted in sleeps, not read from a clock: a timeout of 3000 allows 3000 sleeps of 1
    // ms, so the real wait can be longer.
    for (int waited = 0; !Poll() && waited < timeoutMs; waited += kPollMs) {
        usleep(kPollMs * 1000);
    }
    return Poll();
}

int ChildProcess::Stop(int graceMs)
{
    // Once the child is reaped its id may pass to another process, so a known status must prevent
    // the signals below.
    if (Poll()) {
        return *m_status;
    }
    kill(m_pid, SIGTERM);
    if (WaitFor(graceMs)) {
        return *m_status;
    }
    kill(m_pid, SIGKILL);
    return Wait();
}

std::string DescribeWaitStatus(int status)
{
    if (WIFEXITED(status)) {
        return "exit " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "signal " + std::to_string(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

} // namespace varnatel::bench
