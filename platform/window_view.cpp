/*
 * Judges whether a window can be seen on an X11 desktop, from the server's window data and the
 * properties the window manager publishes. ViewOf first rules out windows that are not viewable or
 * lie on another workspace, then adds up how much of the client area the windows stacked above it
 * cover. Unknown means that there is no basis for a judgement, which differs from OutOfView.
 * Nothing is cached: the helpers wait for the server's replies, so the cost of a call grows with
 * the number of windows. Without VARNATEL_X11 the answer is always Unknown.
 */
#include "window_view.h"

#include "xcb_parts.h"

#include <QWidget>

#ifdef VARNATEL_X11
#include <QRect>
#include <QRegion>
#include <QSet>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <vector>
#endif

namespace varnatel {

#ifdef VARNATEL_X11

namespace {

using xcb_parts::InternAtom;
using xcb_parts::Reply;

/// _NET_WM_DESKTOP of a window shown on every workspace.
constexpr std::uint32_t kEveryDesktop = 0xFFFFFFFF;

/// The 32-bit values of a window's property; empty when it has none of that type.
std::vector<std::uint32_t> Values(xcb_connection_t *connection, xcb_window_t window,
                                  xcb_atom_t property, xcb_atom_t type)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), nullptr));
    // When the stored type differs from the one asked for, the server reports the real type and
    // sends no value, so the type is checked before the data is read.
    if (!reply || reply->type != type || reply->format != 32) {
        return {};
    }
    const auto *begin = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    // The value length counts bytes: 12 bytes give 3 values.
    return {begin, begin + xcb_get_property_value_length(reply.get()) / 4};
}

bool IsViewable(xcb_connection_t *connection, xcb_window_t window)
{
    const Reply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    // Viewable means that the window and all its ancestors are mapped, so a client inside an
    // unmapped frame does not pass. A failed reply, as for a window just destroyed, gives false.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

/// The window's outermost ancestor below the root: the window manager's frame around a client,
/// or the window itself where it has none.
xcb_window_t FrameOf(xcb_connection_t *connection, xcb_window_t window, xcb_window_t root)
{
    for (;;) {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        // A failed query ends the climb at the last window reached, so the caller still gets a
        // usable id.
        if (!tree || tree->parent == root || tree->parent == XCB_WINDOW_NONE) {
            return window;
        }
        window = tree->parent;
    }
}

/// The window's rectangle on the root window: its inside (the client area), or with its
/// border.
QRect RectangleOf(xcb_connection_t *connection, xcb_window_t window, xcb_window_t root,
                  bool withBorder)
{
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    // Geometry positions are relative to the parent, often a frame, so the window's inner origin
    // is translated to root coordinates instead.
    const Reply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
    if (!geometry || !place) {
        return {};
    }
    // The translated origin lies inside the border. With origin 100, 50, size 400 x 300 and border
    // 2, the outer rectangle is 98, 48, 404 x 304.
    const int border = withBorder ? geometry->border_width : 0;
    return {place->dst_x - border, place->dst_y - border, geometry->width + 2 * border,
            geometry->height + 2 * border};
}

qint64 AreaOf(const QRegion &region)
{
    qint64 area = 0;
    // The rectangles of a QRegion do not overlap, so their sum counts each pixel once.
    for (const QRect &rectangle : region) {
        area += qint64(rectangle.width()) * rectangle.height();
    }
    return area;
}

} // namespace

WindowView ViewOf(const QWidget &window)
{
    xcb_connection_t *connection = xcb_parts::QtConnection();
    const xcb_screen_t *screen =
        connection ? xcb_setup_roots_iterator(xcb_get_setup(connection)).data : nullptr;
    // winId() would create a native window for a widget that has none, so windowHandle() is tested
    // first.
    if (!screen || !window.isWindow() || !window.windowHandle()) {
        return WindowView::Unknown;
    }
    const xcb_window_t root = screen->root;
    const auto own = static_cast<xcb_window_t>(window.winId());
    const std::vector<std::uint32_t> stacking =
        Values(connection, root, InternAtom(connection, "_NET_CLIENT_LIST_STACKING"),
               XCB_ATOM_WINDOW);
    // Tested before the map state: without a published stacking list even an unmapped window is
    // Unknown.
    if (stacking.empty()) {
        return WindowView::Unknown;
    }
    if (!IsViewable(connection, own)) {
        return WindowView::OutOfView;
    }
    const xcb_atom_t desktopAtom = InternAtom(connection, "_NET_WM_DESKTOP");
    const std::vector<std::uint32_t> current =
        Values(connection, root, InternAtom(connection, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    const std::vector<std::uint32_t> desktop =
        Values(connection, own, desktopAtom, XCB_ATOM_CARDINAL);
    // The workspaces are compared only when both are known. If either is missing, the judgement
    // rests on the cover alone.
    if (!current.empty() && !desktop.empty() && desktop.front() != kEveryDesktop &&
        desktop.front() != current.front()) {
        return WindowView::OutOfView;
    }

    const QRect client = RectangleOf(connection, own, root, false);
    if (client.isEmpty()) {
        return WindowView::Unknown;
    }
    // The program's own windows (a menu's, the version window's) are no other program's cover.
    QSet<xcb_window_t> ours;
    for (const QWindow *each : QGuiApplication::allWindows()) {
        // A QWindow without a platform window is skipped, since winId() would create one.
        if (each->handle()) {
            ours.insert(static_cast<xcb_window_t>(each->winId()));
        }
    }
    const xcb_atom_t stateAtom = InternAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t hiddenAtom = InternAtom(connection, "_NET_WM_STATE_HIDDEN");
    QRegion covered;
    bool above = false;
    for (const std::uint32_t id : stacking) {
        const auto other = static_cast<xcb_window_t>(id);
        // The list runs from bottom to top, so the entries before the window's own lie beneath it
        // and cannot cover it.
        if (other == own) {
            above = true;
            continue;
        }
        if (!above || ours.contains(other) || !IsViewable(connection, other)) {
            continue;
        }
        const std::vector<std::uint32_t> states =
            Values(connection, other, stateAtom, XCB_ATOM_ATOM);
        // A window can be marked hidden while the server still calls it viewable; it is not
        // counted as cover.
        if (std::find(states.begin(), states.end(), hiddenAtom) != states.end()) {
            continue;
        }
        // The frame is measured because title bars and borders cover too. The region is a union,
        // so two windows over the same spot count once, and parts outside the client area are cut
        // off.
        covered += RectangleOf(connection, FrameOf(connection, other, root), root, true)
                       .intersected(client);
    }
    if (!above) {
        // Not managed (yet): the window manager's list says nothing about it.
        return WindowView::Unknown;
    }
    // Exactly half covered still counts as in view. A 400 x 300 client has 120000 pixels: 60000
    // covered gives InView, 60001 gives OutOfView.
    return 2 * AreaOf(covered) > qint64(client.width()) * client.height() ? WindowView::OutOfView
                                                                           : WindowView::InView;
}

#else

WindowView ViewOf(const QWidget &)
{
    return WindowView::Unknown;
}

#endif

} // namespace varnatel
