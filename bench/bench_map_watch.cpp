// Starts a program and writes down when each of its top-level windows becomes viewable and
// when it stops being viewable, in milliseconds since the program was started, as the X server
// reports it. Under a reparenting window manager a client window is viewable once both the
// window and the frame around it are mapped; the watcher therefore follows the map, unmap and
// reparent events of every new top-level window and of the root, and asks the server after each
// of them which windows are viewable now. Times are taken when the events arrive.
//
//     bench_map_watch [--until TITLE]... [--stop | --hold] [--idle-ms MS] [--timeout-ms MS]
//                     -- PROGRAM [ARG]...
//
// Output, one line per event: the time since the start, the processor time that the program
// has used by then (all its threads, from the scheduler), the window and its title
// (_NET_WM_NAME, or WM_NAME), all times in milliseconds. When a window first becomes viewable,
// a "create" line says when the program created it, which parts the program's own time from
// the window manager's:
//     pid 1234
//     create 30.210 29.800 0x400006 Varnatel
//     map 412.337 35.120 0x400006 Varnatel
//     unmap 3050.120 61.877 0x400006 Varnatel
//     map 3071.004 66.310 0x40000c Varnatel Ver:1.0
//     ready
//     idle 3480.310 70.020
//     closed 41.250
//     stopped exit 0
// "ready" comes once a window of each --until title has become viewable. With --idle-ms the
// watcher then waits until the program has used less than 2 ms of processor time over that
// long (a focused box's blinking caret costs a fraction of a millisecond twice a second), and
// writes when that quiet stretch began and the processor time used by then ("idle"). Then --stop
// ends the program (SIGTERM, then SIGKILL after 30 s) and writes how long it took from SIGTERM to
// its exit ("closed"), and --hold waits until something else ends it; both write how it ended.
// Without either the watcher leaves the program running.
// Exit status: 0 once ready, 1 on bad use, 2 when the program ended first or time ran out.

#include "bench_clock.h"
#include "child_process.h"
#include "x_connection.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <poll.h>
#include <set>
#include <string>
#include <vector>

using namespace varnatel::bench;

namespace {

constexpr int kDefaultTimeoutMs = 20000;
/// Long enough for a close that stores a settings file of many megabytes.
constexpr int kStopGraceMs = 30000;
/// How often the watcher looks whether the program has ended while no event comes.
constexpr int kChildPollMs = 50;

enum class AfterReady
{
    Leave,
    Stop,
    Hold,
};

struct Options
{
    std::set<std::string> untilTitles;
    AfterReady afterReady = AfterReady::Leave;
    int timeoutMs = kDefaultTimeoutMs;
    int idleMs = 0;
    std::vector<std::string> program;
};

bool ParseOptions(int argc, char **argv, Options &options)
{
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string option = argv[i];
        if (option == "--until" && i + 1 < argc) {
            options.untilTitles.insert(argv[++i]);
        } else if (option == "--stop") {
            options.afterReady = AfterReady::Stop;
        } else if (option == "--hold") {
            options.afterReady = AfterReady::Hold;
        } else if (option == "--idle-ms" && i + 1 < argc) {
            options.idleMs = std::atoi(argv[++i]);
        } else if (option == "--timeout-ms" && i + 1 < argc) {
            options.timeoutMs = std::atoi(argv[++i]);
        } else {
            return false;
        }
    }
    for (++i; i < argc; ++i) {
        options.program.emplace_back(argv[i]);
    }
    return !options.program.empty() && !options.untilTitles.empty() && options.timeoutMs > 0;
}

/// The processor time that a process has used so far, in milliseconds: the sum over its
/// threads of the time the scheduler ran them (/proc/PID/task/TID/schedstat).
double ProcessorMs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::int64_t ns = 0;
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        std::int64_t running = 0;
        if (schedstat >> running) {
            ns += running;
        }
    }
    return static_cast<double>(ns) / 1e6;
}

/// Waits until the process has used less than kQuietMs of processor time over idleMs, or until
/// the deadline; returns when that quiet stretch began (on the deadline: the deadline). "No
/// processor time at all" would never come for a focused window, whose caret blinks.
std::int64_t WaitUntilIdle(pid_t pid, int idleMs, std::int64_t deadline)
{
    constexpr int kPollMs = 20;
    constexpr double kQuietMs = 2.0;
    struct Sample
    {
        std::int64_t at;
        double usedMs;
    };
    // The samples of the last idleMs, and the newest one older than that as the stretch's start.
    std::deque<Sample> samples{{MonotonicNs(), ProcessorMs(pid)}};
    while (MonotonicNs() < deadline) {
        poll(nullptr, 0, kPollMs);
        samples.push_back({MonotonicNs(), ProcessorMs(pid)});
        while (samples.size() > 2 &&
               MillisecondsBetween(samples[1].at, samples.back().at) >= idleMs) {
            samples.pop_front();
        }
        if (MillisecondsBetween(samples.front().at, samples.back().at) >= idleMs &&
            samples.back().usedMs - samples.front().usedMs < kQuietMs) {
            return samples.front().at;
        }
    }
    return deadline;
}

/// Follows the top-level windows created after it started and reports when each becomes
/// viewable or stops being viewable.
class MapTimeline
{
public:
    MapTimeline(XConnection &x, pid_t program, std::int64_t start,
                std::set<std::string> untilTitles)
        : m_x(x), m_program(program), m_start(start), m_untilTitles(std::move(untilTitles))
    {
    }

    /// Handles one event that arrived at the given time.
    void Handle(const xcb_generic_event_t &event, std::int64_t arrived)
    {
        switch (event.response_type & ~0x80) {
        case XCB_CREATE_NOTIFY:
            Track(reinterpret_cast<const xcb_create_notify_event_t &>(event), arrived);
            break;
        case XCB_DESTROY_NOTIFY:
            Forget(reinterpret_cast<const xcb_destroy_notify_event_t &>(event).window, arrived);
            break;
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_REPARENT_NOTIFY:
            UpdateAll(arrived);
            break;
        default:
            break;
        }
    }

    /// Whether a window of every title asked for has become viewable.
    bool Ready() const { return m_untilTitles.empty(); }

private:
    struct Window
    {
        bool viewable = false;
        bool reported = false;
        double createdMs = 0;
        double createdProcessorMs = 0;
        std::string title;
        std::string windowClass;
    };

    void Track(const xcb_create_notify_event_t &created, std::int64_t arrived)
    {
        if (created.parent != m_x.Root() || created.override_redirect) {
            return;
        }
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_x.Get(), created.window, XCB_CW_EVENT_MASK, &mask);
        Window &window = m_windows[created.window];
        window.createdMs = MillisecondsBetween(m_start, arrived);
        window.createdProcessorMs = ProcessorMs(m_program);
        // Mapped before the selection took effect: the answer comes after the selection.
        Update(created.window, window, m_x.IsViewable(created.window), arrived);
    }

    void Forget(xcb_window_t window, std::int64_t arrived)
    {
        const auto found = m_windows.find(window);
        if (found == m_windows.end()) {
            return;
        }
        Update(window, found->second, false, arrived);
        m_windows.erase(found);
    }

    void UpdateAll(std::int64_t arrived)
    {
        std::vector<std::pair<xcb_window_t, xcb_get_window_attributes_cookie_t>> asked;
        asked.reserve(m_windows.size());
        for (const auto &[window, state] : m_windows) {
            asked.emplace_back(window, xcb_get_window_attributes(m_x.Get(), window));
        }
        for (const auto &[window, cookie] : asked) {
            const auto reply =
                TakeReply(xcb_get_window_attributes_reply(m_x.Get(), cookie, nullptr));
            Update(window, m_windows[window], reply && reply->map_state == XCB_MAP_STATE_VIEWABLE,
                   arrived);
        }
    }

    void Update(xcb_window_t id, Window &window, bool viewable, std::int64_t arrived)
    {
        if (viewable == window.viewable) {
            return;
        }
        window.viewable = viewable;
        if (viewable) {
            // Toolkits name and class their windows before they map them.
            window.title = m_x.WindowName(id);
            window.windowClass = m_x.WindowClass(id);
        }
        // Frames of the window manager and helper windows of the toolkit carry no class.
        if (window.windowClass.empty()) {
            return;
        }
        if (!window.reported) {
            window.reported = true;
            std::printf("create %.3f %.3f 0x%x %s\n", window.createdMs, window.createdProcessorMs,
                        id, window.title.c_str());
        }
        std::printf("%s %.3f %.3f 0x%x %s\n", viewable ? "map" : "unmap",
                    MillisecondsBetween(m_start, arrived), ProcessorMs(m_program), id,
                    window.title.c_str());
        if (viewable) {
            m_untilTitles.erase(window.title);
        }
    }

    XConnection &m_x;
    pid_t m_program;
    std::int64_t m_start;
    std::set<std::string> m_untilTitles;
    std::map<xcb_window_t, Window> m_windows;
};

/// Waits for the windows of the program until it is ready. True when ready.
bool WatchUntilReady(XConnection &x, MapTimeline &timeline, ChildProcess &child,
                     std::int64_t deadline)
{
    pollfd connection{x.FileDescriptor(), POLLIN, 0};
    while (!timeline.Ready()) {
        if (MonotonicNs() > deadline) {
            std::fprintf(stderr, "bench_map_watch: time ran out\n");
            return false;
        }
        if (const std::optional<int> status = child.Poll()) {
            std::printf("ended %s\n", DescribeWaitStatus(*status).c_str());
            return false;
        }
        poll(&connection, 1, kChildPollMs);
        const std::int64_t arrived = MonotonicNs();
        std::vector<std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>> events;
        while (xcb_generic_event_t *event = xcb_poll_for_event(x.Get())) {
            events.emplace_back(event, &std::free);
        }
        if (xcb_connection_has_error(x.Get())) {
            std::fprintf(stderr, "bench_map_watch: the X connection broke\n");
            return false;
        }
        for (const auto &event : events) {
            timeline.Handle(*event, arrived);
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_map_watch [--until TITLE]... [--stop | --hold] "
                             "[--idle-ms MS] [--timeout-ms MS] -- PROGRAM [ARG]...\n");
        return 1;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);

    auto x = std::make_unique<XConnection>();
    if (!x->IsOpen()) {
        std::fprintf(stderr, "bench_map_watch: cannot open the display\n");
        return 1;
    }
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x->Get(), x->Root(), XCB_CW_EVENT_MASK, &mask);
    // A round trip: the selection is in force before the program starts.
    free(xcb_get_input_focus_reply(x->Get(), xcb_get_input_focus(x->Get()), nullptr));

    const std::int64_t start = MonotonicNs();
    std::optional<ChildProcess> child = ChildProcess::Spawn(options.program);
    if (!child) {
        std::fprintf(stderr, "bench_map_watch: cannot start %s\n", options.program[0].c_str());
        return 1;
    }
    std::printf("pid %d\n", child->Pid());

    MapTimeline timeline(*x, child->Pid(), start, options.untilTitles);
    const std::int64_t deadline = start + std::int64_t{options.timeoutMs} * 1'000'000;
    if (!WatchUntilReady(*x, timeline, *child, deadline)) {
        child->Stop(kStopGraceMs);
        return 2;
    }
    std::printf("ready\n");
    // The watcher takes no more events: it must not disturb what is measured next.
    x.reset();
    if (options.idleMs > 0) {
        const std::int64_t idle = WaitUntilIdle(child->Pid(), options.idleMs, deadline);
        std::printf("idle %.3f %.3f\n", MillisecondsBetween(start, idle),
                    ProcessorMs(child->Pid()));
    }
    switch (options.afterReady) {
    case AfterReady::Stop: {
        const std::int64_t signalled = MonotonicNs();
        const int status = child->Stop(kStopGraceMs);
        std::printf("closed %.3f\n", MillisecondsBetween(signalled, MonotonicNs()));
        std::printf("stopped %s\n", DescribeWaitStatus(status).c_str());
        break;
    }
    case AfterReady::Hold:
        std::printf("stopped %s\n", DescribeWaitStatus(child->Wait()).c_str());
        break;
    case AfterReady::Leave:
        break;
    }
    return 0;
}
