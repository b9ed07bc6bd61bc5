/*
 * Holds one xcb connection and answers questions about windows by blocking round trips: each
 * request is sent and its reply awaited at once. The constructor interns the atoms that the text
 * and name lookups use later. When a request fails, for example because the window is already
 * gone, the caller gets an empty string, false or XCB_ATOM_NONE.
 */
#include "x_connection.h"

#include <cstring>

namespace varnatel::bench {

namespace {

/// Longest property text read, in 32-bit units.
constexpr std::uint32_t kMaxPropertyWords = 1024;

} // namespace

XConnection::XConnection() : m_connection(xcb_connect(nullptr, nullptr))
{
    // xcb_connect returns an object even on failure, so the error state has to be asked for, and
    // the destructor disconnects in either case.
    if (xcb_connection_has_error(m_connection)) {
        return;
    }
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    if (screens.rem == 0) {
        return;
    }
    m_root = screens.data->root;
    m_netWmName = Atom("_NET_WM_NAME");
    m_utf8String = Atom("UTF8_STRING");
}

XConnection::~XConnection()
{
    xcb_disconnect(m_connection);
}

xcb_atom_t XConnection::Atom(const char *name)
{
    // The 0 for only_if_exists makes the server create an atom that does not exist yet.
    const auto reply = TakeReply(xcb_intern_atom_reply(
        m_connection,
        xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string XConnection::TextProperty(xcb_window_t window, xcb_atom_t property)
{
    const auto reply = TakeReply(
        xcb_get_property_reply(m_connection,
                               xcb_get_property(m_connection, 0, window, property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxPropertyWords),
                               nullptr));
    // Format 8 means the value is bytes, so its length is also the string's length. The bytes are
    // returned without conversion.
    if (!reply || (reply->type != XCB_ATOM_STRING && reply->type != m_utf8String) ||
        reply->format != 8) {
        return {};
    }
    return std::string(static_cast<const char *>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

std::string XConnection::WindowName(xcb_window_t window)
{
    std::string name = TextProperty(window, m_netWmName);
    // A window without a usable _NET_WM_NAME falls back to the older WM_NAME.
    if (name.empty()) {
        name = TextProperty(window, XCB_ATOM_WM_NAME);
    }
    return name;
}

std::string XConnection::WindowClass(xcb_window_t window)
{
    // WM_CLASS holds the instance name and the class name, each ended by a NUL.
    const std::string both = TextProperty(window, XCB_ATOM_WM_CLASS);
    const std::size_t end = both.find('\0');
    if (end == std::string::npos) {
        return {};
    }
    // For "xterm", NUL, "XTerm", NUL, end is 5 and the text from index 6 up to the next NUL is
    // "XTerm".
    return std::string(both.c_str() + end + 1);
}

bool XConnection::IsViewable(xcb_window_t window)
{
    const auto reply = TakeReply(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    // A mapped window with an unmapped ancestor is not viewable, so it gives false.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace varnatel::bench
