// Waits until a window manager manages new windows on the display: maps a small probe window
// and waits for the window manager to give it WM_STATE. A window manager that has only started
// may not do that yet, and windows mapped before it does are never framed.
//
//     bench_wm_probe [TIMEOUT_MS]
//
// Exit status: 0 once the probe window was managed, 1 when the display cannot be opened, 2 when
// time ran out.

#include "bench_clock.h"
#include "x_connection.h"

#include <cstdio>
#include <cstdlib>
#include <poll.h>

using namespace varnatel::bench;

namespace {

constexpr int kDefaultTimeoutMs = 10000;
constexpr int kPollMs = 50;

bool HasProperty(XConnection &x, xcb_window_t window, xcb_atom_t property)
{
    const auto reply = TakeReply(xcb_get_property_reply(
        x.Get(), xcb_get_property(x.Get(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
        nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
}

} // namespace

int main(int argc, char **argv)
{
    const int timeoutMs = argc > 1 ? std::atoi(argv[1]) : kDefaultTimeoutMs;
    XConnection x;
    if (!x.IsOpen()) {
        std::fprintf(stderr, "bench_wm_probe: cannot open the display\n");
        return 1;
    }
    const xcb_atom_t wmState = x.Atom("WM_STATE");
    const xcb_window_t probe = xcb_generate_id(x.Get());
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(x.Get(), XCB_COPY_FROM_PARENT, probe, x.Root(), 0, 0, 16, 16, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &mask);
    xcb_map_window(x.Get(), probe);
    xcb_flush(x.Get());

    const std::int64_t deadline = MonotonicNs() + std::int64_t{timeoutMs} * 1'000'000;
    pollfd connection{x.FileDescriptor(), POLLIN, 0};
    bool managed = HasProperty(x, probe, wmState);
    while (!managed && MonotonicNs() < deadline) {
        poll(&connection, 1, kPollMs);
        while (xcb_generic_event_t *event = xcb_poll_for_event(x.Get())) {
            std::free(event);
        }
        managed = HasProperty(x, probe, wmState);
    }
    xcb_destroy_window(x.Get(), probe);
    xcb_flush(x.Get());
    if (!managed) {
        std::fprintf(stderr, "bench_wm_probe: no window manager took the probe window\n");
        return 2;
    }
    return 0;
}
