#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace varnatel::bench {

/// A reply of libxcb, freed when it goes out of scope.
template <typename T> using XReply = std::unique_ptr<T, decltype(&std::free)>;

/// Wraps a reply pointer of libxcb (null on error) so that it is freed.
///
/// Example:
///     auto reply = TakeReply(xcb_get_window_attributes_reply(c, cookie, nullptr));
template <typename T> XReply<T> TakeReply(T *reply)
{
    return XReply<T>(reply, &std::free);
}

/// One connection to the X display named by $DISPLAY, with the root window of its first
/// screen and the few property reads the bench programs need.
///
/// Example:
///     XConnection x;
///     if (!x.IsOpen()) { return 1; }
///     const std::string title = x.WindowName(window);
class XConnection
{
public:
    XConnection();
    ~XConnection();
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    bool IsOpen() const { return m_root != XCB_WINDOW_NONE; }
    xcb_connection_t *Get() const { return m_connection; }
    xcb_window_t Root() const { return m_root; }
    /// The file descriptor to poll for events.
    int FileDescriptor() const { return xcb_get_file_descriptor(m_connection); }

    /// The atom of the name (created when the server does not know it yet).
    xcb_atom_t Atom(const char *name);
    /// The text of a STRING or UTF8_STRING property; empty when the window has none.
    std::string TextProperty(xcb_window_t window, xcb_atom_t property);
    /// The window's title: _NET_WM_NAME, or WM_NAME when that is missing or empty.
    std::string WindowName(xcb_window_t window);
    /// The class part of WM_CLASS ("Varnatel"); empty when the window has no WM_CLASS, as the
    /// window manager's frames and the toolkit's helper windows have none.
    std::string WindowClass(xcb_window_t window);
    /// Whether the window and all its ancestors are mapped, so that it can be seen.
    bool IsViewable(xcb_window_t window);

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_netWmName = XCB_ATOM_NONE;
    xcb_atom_t m_utf8String = XCB_ATOM_NONE;
};

} // namespace varnatel::bench
