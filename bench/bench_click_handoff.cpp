// Measures the time from a click to the hand-off of the address to the browser. For each click
// it starts the click command (e.g. "xdotool click 1"), takes the moment at which the X server
// delivers the button release, which it learns through the RECORD extension, and waits for the
// recording xdg-open (bench_xdg_open) to append its line to the log; that line begins with the
// moment the recorder started. Both moments are on CLOCK_MONOTONIC.
//
//     bench_click_handoff --log FILE [--clicks N] [--pause-ms MS] -- CLICK-COMMAND...
//
// With --spawn-reference the command is the recorder itself, started directly N times; the
// time then runs from just before posix_spawn to the recorder's stamp: the least that starting
// any helper program costs on this machine.
//
// Output: one line per click with the latency in milliseconds, or "lost" when no hand-off came
// within two seconds. Exit status 0 when every click was handed off.

#include "bench_clock.h"
#include "child_process.h"
#include "x_connection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>
#include <xcb/record.h>
#include <xcb/xcbext.h>

using namespace varnatel::bench;

namespace {

constexpr int kDefaultClicks = 40;
constexpr int kDefaultPauseMs = 200;
constexpr int kHandOffTimeoutMs = 2000;

// The categories of the records that the RECORD extension sends (its protocol numbers them;
// libxcb does not name them).
constexpr std::uint8_t kRecordFromServer = 0;
constexpr std::uint8_t kRecordStartOfData = 4;
/// The longest wait between two looks at the log, should a change go unnoticed.
constexpr int kLogPollMs = 20;

struct Options
{
    std::string log;
    int clicks = kDefaultClicks;
    int pauseMs = kDefaultPauseMs;
    bool spawnReference = false;
    std::vector<std::string> command;
};

bool ParseOptions(int argc, char **argv, Options &options)
{
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string option = argv[i];
        if (option == "--log" && i + 1 < argc) {
            options.log = argv[++i];
        } else if (option == "--clicks" && i + 1 < argc) {
            options.clicks = std::atoi(argv[++i]);
        } else if (option == "--pause-ms" && i + 1 < argc) {
            options.pauseMs = std::atoi(argv[++i]);
        } else if (option == "--spawn-reference") {
            options.spawnReference = true;
        } else {
            return false;
        }
    }
    for (++i; i < argc; ++i) {
        options.command.emplace_back(argv[i]);
    }
    return !options.log.empty() && !options.command.empty() && options.clicks > 0 &&
           options.pauseMs >= 0;
}

/// The recorder's log: one line per hand-off, each beginning with the recorder's stamp. Waits
/// for new lines through inotify, so that waiting takes no processor time from the program.
class HandOffLog
{
public:
    explicit HandOffLog(std::string path)
        : m_path(std::move(path)), m_notify(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        const std::size_t slash = m_path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : m_path.substr(0, slash);
        inotify_add_watch(m_notify, folder.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
    }
    ~HandOffLog() { close(m_notify); }
    HandOffLog(const HandOffLog &) = delete;
    HandOffLog &operator=(const HandOffLog &) = delete;

    /// The stamps of the complete lines written so far, in order.
    std::vector<std::int64_t> Stamps() const
    {
        std::ifstream file(m_path);
        const std::string text{std::istreambuf_iterator<char>(file),
                               std::istreambuf_iterator<char>()};
        std::vector<std::int64_t> stamps;
        for (std::size_t begin = 0, end = 0; (end = text.find('\n', begin)) != std::string::npos;
             begin = end + 1) {
            stamps.push_back(std::strtoll(text.c_str() + begin, nullptr, 10));
        }
        return stamps;
    }

    /// The stamp of the next line written after the first `known` lines; empty when none comes
    /// within the time limit.
    std::optional<std::int64_t> WaitForStamp(std::size_t known) const
    {
        const std::int64_t deadline = MonotonicNs() + std::int64_t{kHandOffTimeoutMs} * 1'000'000;
        pollfd notify{m_notify, POLLIN, 0};
        while (MonotonicNs() < deadline) {
            const std::vector<std::int64_t> stamps = Stamps();
            if (stamps.size() > known) {
                return stamps[known];
            }
            poll(&notify, 1, kLogPollMs);
            char events[4096];
            while (read(m_notify, events, sizeof events) > 0) {
            }
        }
        return std::nullopt;
    }

private:
    std::string m_path;
    int m_notify;
};

/// The button releases that the X server delivers, as they happen, through the RECORD
/// extension: one connection sets up the recording, a second one receives it.
class ButtonReleaseRecorder
{
public:
    ButtonReleaseRecorder()
    {
        if (!m_control.IsOpen() || !m_data.IsOpen()) {
            return;
        }
        m_context = xcb_generate_id(m_control.Get());
        xcb_record_range_t range{};
        range.device_events.first = XCB_BUTTON_RELEASE;
        range.device_events.last = XCB_BUTTON_RELEASE;
        // The clients to record are named by 32-bit values; this one names them all.
        const std::uint32_t allClients = XCB_RECORD_CS_ALL_CLIENTS;
        xcb_generic_error_t *error = xcb_request_check(
            m_control.Get(), xcb_record_create_context_checked(m_control.Get(), m_context, 0, 1, 1,
                                                               &allClients, &range));
        if (error != nullptr) {
            std::free(error);
            return;
        }
        m_enabled = xcb_record_enable_context(m_data.Get(), m_context);
        xcb_flush(m_data.Get());
        m_ready = WaitForRecord(kRecordStartOfData).has_value();
    }

    ~ButtonReleaseRecorder()
    {
        if (m_ready) {
            xcb_record_disable_context(m_control.Get(), m_context);
            xcb_record_free_context(m_control.Get(), m_context);
            xcb_flush(m_control.Get());
        }
    }

    bool IsReady() const { return m_ready; }

    /// The moment the next button release arrives; empty when none comes within the limit.
    std::optional<std::int64_t> NextRelease() { return WaitForRecord(kRecordFromServer); }

private:
    /// Waits for the next record of the category and returns the moment it arrived.
    std::optional<std::int64_t> WaitForRecord(std::uint8_t category)
    {
        const std::int64_t deadline = MonotonicNs() + std::int64_t{kHandOffTimeoutMs} * 1'000'000;
        pollfd connection{m_data.FileDescriptor(), POLLIN, 0};
        while (MonotonicNs() < deadline) {
            const std::int64_t arrived = MonotonicNs();
            void *reply = nullptr;
            xcb_generic_error_t *error = nullptr;
            while (xcb_poll_for_reply(m_data.Get(), m_enabled.sequence, &reply, &error) == 1) {
                if (error != nullptr) {
                    std::free(error);
                    return std::nullopt;
                }
                const auto record =
                    TakeReply(static_cast<xcb_record_enable_context_reply_t *>(reply));
                if (record && record->category == category) {
                    return arrived;
                }
            }
            if (xcb_connection_has_error(m_data.Get())) {
                return std::nullopt;
            }
            poll(&connection, 1, 10);
        }
        return std::nullopt;
    }

    XConnection m_control;
    XConnection m_data;
    xcb_record_context_t m_context = 0;
    xcb_record_enable_context_cookie_t m_enabled{};
    bool m_ready = false;
};

/// One click: the latency from the button release to the hand-off.
std::optional<double> MeasureClick(ButtonReleaseRecorder &releases, const HandOffLog &log,
                                   const Options &options)
{
    const std::size_t known = log.Stamps().size();
    std::optional<ChildProcess> click = ChildProcess::Spawn(options.command);
    if (!click) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> released = releases.NextRelease();
    const std::optional<std::int64_t> handedOff = log.WaitForStamp(known);
    click->Wait();
    if (!released || !handedOff) {
        return std::nullopt;
    }
    return MillisecondsBetween(*released, *handedOff);
}

/// One start of the recorder: the latency from posix_spawn to its stamp.
std::optional<double> MeasureSpawn(const HandOffLog &log, const Options &options)
{
    const std::size_t known = log.Stamps().size();
    const std::int64_t start = MonotonicNs();
    // What the spawned program prints (varnatel --next: the address) stays out of the figures.
    std::optional<ChildProcess> recorder = ChildProcess::Spawn(options.command, true);
    if (!recorder) {
        return std::nullopt;
    }
    recorder->Wait();
    const std::optional<std::int64_t> stamp = log.WaitForStamp(known);
    if (!stamp) {
        return std::nullopt;
    }
    return MillisecondsBetween(start, *stamp);
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_click_handoff --log FILE [--clicks N] [--pause-ms MS] "
                             "[--spawn-reference] -- COMMAND...\n");
        return EXIT_FAILURE;
    }
    std::optional<ButtonReleaseRecorder> releases;
    if (!options.spawnReference) {
        releases.emplace();
        if (!releases->IsReady()) {
            std::fprintf(stderr, "bench_click_handoff: the X server records no button releases\n");
            return EXIT_FAILURE;
        }
    }
    const HandOffLog log(options.log);
    bool allHandedOff = true;
    for (int click = 0; click < options.clicks; ++click) {
        const std::optional<double> latency =
            releases ? MeasureClick(*releases, log, options) : MeasureSpawn(log, options);
        if (latency) {
            std::printf("%.3f\n", *latency);
        } else {
            std::printf("lost\n");
            allHandedOff = false;
        }
        std::fflush(stdout);
        usleep(static_cast<useconds_t>(options.pauseMs) * 1000);
    }
    return allHandedOff ? EXIT_SUCCESS : EXIT_FAILURE;
}
