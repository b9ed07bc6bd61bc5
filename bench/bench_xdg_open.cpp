// Stands in for xdg-open while the click latency is measured. Its first action stamps
// CLOCK_MONOTONIC; then it appends one line, "<nanoseconds> <argument>...", to the file named
// by VARNATEL_BENCH_HANDOFF_LOG, in a single write, so that lines never interleave. It opens
// nothing. run.sh puts it first on PATH under the name xdg-open.

#include "bench_clock.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    const std::int64_t started = varnatel::bench::MonotonicNs();
    const char *log = std::getenv("VARNATEL_BENCH_HANDOFF_LOG");
    if (log == nullptr) {
        return EXIT_FAILURE;
    }
    std::string line = std::to_string(started);
    for (int i = 1; i < argc; ++i) {
        line += ' ';
        line += argv[i];
    }
    line += '\n';
    const int file = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) {
        return EXIT_FAILURE;
    }
    const bool written = write(file, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(file);
    return written ? EXIT_SUCCESS : EXIT_FAILURE;
}
