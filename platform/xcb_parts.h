#pragma once

// What the platform room's X11 parts share about talking to the X server through libxcb; not
// for use outside the room. Include it only where VARNATEL_X11 is defined (below).

#include <QtGlobal>
#include <QtGui/qtguiglobal.h>

// The X11 parts need both libxcb at build time and a Qt built with its xcb platform.
#if defined(VARNATEL_HAVE_XCB) && QT_CONFIG(xcb)
#define VARNATEL_X11 1

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace varnatel::xcb_parts {

/// Frees a reply that xcb allocated with malloc.
struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

/// Qt's own connection to the X server; null where the program does not run on X11.
inline xcb_connection_t *QtConnection()
{
    const auto *x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

/// The atom of the name; XCB_ATOM_NONE when the server cannot give it.
inline xcb_atom_t InternAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

} // namespace varnatel::xcb_parts

#endif
