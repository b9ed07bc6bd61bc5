// Measures the wall time from starting a program to its end, several times over, and prints
// one time in milliseconds per run. Each run starts the program with posix_spawn and waits for
// it with waitpid; any run that does not end with status 0 is reported and fails the whole.
//
//     bench_exec_exit [--runs N] -- PROGRAM [ARG]...
//
// Output: one line per run, "12.345".

#include "bench_clock.h"
#include "child_process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>

using namespace varnatel::bench;

namespace {

constexpr int kDefaultRuns = 30;

} // namespace

int main(int argc, char **argv)
{
    int runs = kDefaultRuns;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            i = argc;
        }
    }
    std::vector<std::string> program(argv + std::min(i + 1, argc), argv + argc);
    if (program.empty() || runs < 1) {
        std::fprintf(stderr, "usage: bench_exec_exit [--runs N] -- PROGRAM [ARG]...\n");
        return EXIT_FAILURE;
    }
    for (int run = 0; run < runs; ++run) {
        const std::int64_t start = MonotonicNs();
        std::optional<ChildProcess> child = ChildProcess::Spawn(program);
        if (!child) {
            std::fprintf(stderr, "bench_exec_exit: cannot start %s\n", program[0].c_str());
            return EXIT_FAILURE;
        }
        const int status = child->Wait();
        const std::int64_t end = MonotonicNs();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "bench_exec_exit: %s ended with %s\n", program[0].c_str(),
                         DescribeWaitStatus(status).c_str());
            return EXIT_FAILURE;
        }
        std::printf("%.3f\n", MillisecondsBetween(start, end));
    }
    return EXIT_SUCCESS;
}
