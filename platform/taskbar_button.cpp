/*
 * Adds two "skip" atoms to a window's _NET_WM_STATE by one of two routes, chosen by the map state
 * the X server reports. An unmapped window has its property edited directly; for a mapped one the
 * window manager looks after the property, so the change is sent as a message to the root window.
 * Both routes only queue their request on Qt's connection, and HideTaskbarButton flushes it at the
 * end. Builds without VARNATEL_X11 just return false.
 */
#include "taskbar_button.h"

#include "xcb_parts.h"

#include <QWidget>

#ifdef VARNATEL_X11
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>
#endif

namespace varnatel {

#ifdef VARNATEL_X11

namespace {

using xcb_parts::InternAtom;
using xcb_parts::Reply;

/// Message data of a _NET_WM_STATE request: add the given states.
constexpr std::uint32_t kNetWmStateAdd = 1;
/// Source indication of a _NET_WM_STATE request: an ordinary application.
constexpr std::uint32_t kSourceApplication = 1;

bool IsMapped(xcb_connection_t *connection, xcb_window_t window)
{
    // Waits for the server's answer. A window that is mapped inside an unmapped parent still
    // counts as mapped; a failed reply counts as unmapped and leads to the property route.
    const Reply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    return reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
}

/// Adds states to the _NET_WM_STATE property of an unmapped window, keeping those it has.
void AddStatesToProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t netWmState,
                         const std::array<xcb_atom_t, 2> &states)
{
    std::vector<xcb_atom_t> atoms;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, netWmState, XCB_ATOM_ATOM, 0, 1024),
        nullptr));
    // A window without the property answers with another type, so the list stays empty and just
    // the new states are written.
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto *begin = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        // The length is in bytes and an atom takes four: 8 bytes give 2 atoms.
        atoms.assign(begin, begin + xcb_get_property_value_length(reply.get()) / 4);
    }
    for (const xcb_atom_t state : states) {
        // States already present are not added twice, so repeated calls leave the property the
        // same.
        if (std::find(atoms.begin(), atoms.end(), state) == atoms.end()) {
            atoms.push_back(state);
        }
    }
    // Replace mode overwrites the whole list, which is why the existing atoms had to be read
    // first.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(atoms.size()), atoms.data());
}

/// Asks the window manager to add states to a mapped window.
void RequestStates(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t netWmState,
                   const std::array<xcb_atom_t, 2> &states)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) {
        return;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = netWmState;
    // The order of these words is fixed by the protocol: action, first state, second state,
    // source. One message has room for two states, and the fifth word stays zero from the
    // initialisation.
    message.data.data32[0] = kNetWmStateAdd;
    message.data.data32[1] = states[0];
    message.data.data32[2] = states[1];
    message.data.data32[3] = kSourceApplication;
    // The event goes to the root with both substructure masks because the window manager listens
    // there; sent to the window itself, it would not reach the manager as a request.
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
}

} // namespace

bool HideTaskbarButton(QWidget &window)
{
    xcb_connection_t *connection = xcb_parts::QtConnection();
    if (!connection || !window.isWindow()) {
        return false;
    }
    // winId() may create the native window, so it follows the checks that can still refuse.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t netWmState = InternAtom(connection, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 2> states{InternAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                           InternAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    if (netWmState == XCB_ATOM_NONE || states[0] == XCB_ATOM_NONE || states[1] == XCB_ATOM_NONE) {
        return false;
    }
    if (IsMapped(connection, id)) {
        RequestStates(connection, id, netWmState, states);
    } else {
        AddStatesToProperty(connection, id, netWmState, states);
    }
    // Without the flush, the request could sit in the client's buffer until something else sends
    // it.
    xcb_flush(connection);
    // True means that the request was sent, not that the window manager has honoured it.
    return true;
}

#else

bool HideTaskbarButton(QWidget &)
{
    return false;
}

#endif

} // namespace varnatel
