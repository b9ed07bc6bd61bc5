/*
 * Runs a private X server with openbox on it and talks to it over one xcb connection. Start goes
 * in a fixed order, since each step uses what the one before left: the server gives the display
 * name, the connection made with that name gives the root window, and the checks on openbox read
 * properties of that root. The queries afterwards share this connection and mostly send a request
 * and block for its reply, so a null reply is handled as "nothing there". Stop undoes the steps in
 * reverse and sets the connection to null, which the public queries take as an empty or false
 * answer.
 */
#include "x_display.h"

#include "child_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace varnatel::xtest {

namespace {

// Given afresh to each stage of the start: once to StartXvfb, once to the wait for openbox's
// announcement and once to the whole of the probing, so a slow start can last a multiple of this.
constexpr int kServerStartMs = 15000;
constexpr int kPollMs = 10;
/// How long the window manager is given to take up a probe window before another is mapped.
constexpr int kProbeMs = 100;

/// Owns one reply of xcb, which is allocated with malloc.
template <typename Reply> struct ReplyDeleter
{
    // Memory from malloc must go back through free; the delete of a plain unique_ptr would be
    // undefined here. A null reply never reaches this operator.
    void operator()(Reply *reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, ReplyDeleter<Reply>>;

} // namespace

XDisplay::XDisplay() = default;

XDisplay::~XDisplay()
{
    Stop();
}

// Keeps the order asked, Xvfb and openbox first, and looks each program up in PATH. A name given
// twice in further is also reported twice.
QStringList XDisplay::MissingPrograms(const QStringList &further)
{
    QStringList missing;
    for (const QString &program :
         QStringList{QStringLiteral("Xvfb"), QStringLiteral("openbox")} + further) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            missing.append(program);
        }
    }
    return missing;
}

// A step that fails calls Stop before returning, so a failed start leaves no connection open. Stop
// keeps m_name, which is why the message about the connection can still name the display.
QString XDisplay::Start()
{
    if (!m_folder.isValid()) {
        return QStringLiteral("no temporary folder for the window manager");
    }
    if (QString error = StartServer(); !error.isEmpty()) {
        Stop();
        return error;
    }
    if (!Connect()) {
        Stop();
        return QStringLiteral("cannot connect to the display %1").arg(m_name);
    }
    if (QString error = StartWindowManager(); !error.isEmpty()) {
        Stop();
        return error;
    }
    return {};
}

QString XDisplay::StartServer()
{
    QString error;
    // Success is judged by error alone; m_name is assigned either way.
    m_name = StartXvfb(m_server, kScreenSize, kServerStartMs, error);
    return error;
}

bool XDisplay::Connect()
{
    int screenNumber = 0;
    // xcb_connect gives back an object even when it fails, and that object must be disconnected
    // too. It is therefore stored in m_connection before the error check, where Stop finds it.
    m_connection = xcb_connect(m_name.toLatin1().constData(), &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // The roots come as a list that can only be walked forward, so the iterator is stepped to the
    // screen that the display name selects. A name such as ":3" selects screen 0 and takes no
    // step.
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    m_root = screens.data->root;
    return true;
}

QString XDisplay::StartWindowManager()
{
    // An empty configuration folder of its own: openbox runs with its built-in defaults,
    // whatever the user of the machine has configured.
    const QString configFolder = m_folder.filePath(QStringLiteral("openbox-config"));
    QDir().mkpath(configFolder);
    // Environment carries m_name as DISPLAY, so StartServer must have run before this.
    QProcessEnvironment environment = Environment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
    DieWithTestProgram(m_windowManager);
    m_windowManager.setProcessEnvironment(environment);
    // With both channels merged, the readAll calls below also return what openbox wrote to its
    // standard error.
    m_windowManager.setProcessChannelMode(QProcess::MergedChannels);
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});

    if (!WaitUntil([this] { return WindowManagerServes(); }, QDeadlineTimer(kServerStartMs))) {
        return QStringLiteral("openbox did not start: %1")
            .arg(QString::fromLocal8Bit(m_windowManager.readAll()));
    }
    if (!WindowManagerManages()) {
        return QStringLiteral("openbox manages no windows: %1")
            .arg(QString::fromLocal8Bit(m_windowManager.readAll()));
    }
    return {};
}

bool XDisplay::WindowManagerServes() const
{
    // openbox announces itself on the root window once it has taken the screen.
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        m_connection, 0, m_root, Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1);
    const ReplyPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(m_connection, cookie, nullptr));
    // A window id is 32 bits, so a set property is 4 bytes long. A property that is absent or of
    // another type comes as a reply of length 0, which counts as not yet serving.
    return reply && xcb_get_property_value_length(reply.get()) == 4;
}

bool XDisplay::WindowManagerManages()
{
    // Having taken the screen is not yet managing windows: a window mapped while openbox
    // still starts up can be lost and stay unmapped for good. So windows of the test's own are
    // mapped, a fresh one whenever the window manager has taken up none for a while, until it
    // lists one of them; then all are destroyed until none is listed any more, so that the
    // first window of a test meets a window manager at work and an empty list.
    const QDeadlineTimer deadline(kServerStartMs);
    QList<WindowId> probes;
    // Captures probes by reference and looks for any of them, not just the newest, because openbox
    // may take up an earlier window late.
    const auto probeListed = [this, &probes] {
        const QList<WindowId> clients = ClientList();
        return std::any_of(probes.cbegin(), probes.cend(),
                           [&clients](WindowId probe) { return clients.contains(probe); });
    };
    bool managed = false;
    while (!managed && !deadline.hasExpired() && m_windowManager.state() != QProcess::NotRunning) {
        const xcb_window_t probe = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, probe, m_root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(m_connection, probe);
        xcb_flush(m_connection);
        probes.append(probe);
        // With a poll every 10 ms, each probe gets about ten looks at the list. If openbox first
        // takes up a window after 250 ms, the probes mapped at about 0, 100 and 200 ms exist by
        // then, and one of them appearing ends the loop.
        managed = WaitUntil(probeListed, QDeadlineTimer(kProbeMs));
    }
    for (const WindowId probe : probes) {
        xcb_destroy_window(m_connection, probe);
    }
    xcb_flush(m_connection);
    // Uses the same deadline as the loop, so clearing the list gets only the time that probing
    // left over.
    return managed && WaitUntil([&probeListed] { return !probeListed(); }, deadline);
}

// The condition is tried before the deadline is looked at, so even an expired deadline allows one
// try.
bool XDisplay::WaitUntil(const std::function<bool()> &condition,
                         const QDeadlineTimer &deadline) const
{
    while (!condition()) {
        if (m_windowManager.state() == QProcess::NotRunning || deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(kPollMs);
    }
    return true;
}

// openbox is a client of the server and goes first, while its display still exists. The null
// connection keeps a second call from disconnecting twice.
void XDisplay::Stop()
{
    if (m_connection) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
    StopProcess(m_windowManager);
    StopProcess(m_server);
}

QProcessEnvironment XDisplay::Environment() const
{
    QProcessEnvironment environment = DesktopFreeEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

// The 0 (only_if_exists) makes the server create an unknown atom, so a name can be asked for
// before openbox has used it. Each call costs a round trip, so callers with loops fetch their
// atoms beforehand.
std::uint32_t XDisplay::Atom(const char *name) const
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name);
    const ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_connection, cookie, nullptr));
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

QList<WindowId> XDisplay::ClientList() const
{
    QList<WindowId> windows;
    if (!m_connection) {
        return windows;
    }
    // The length is counted in 32-bit units, so up to 4096 windows are read. A value of 12 bytes
    // gives a count of 3, and an absent property gives 0.
    const ReplyPtr<xcb_get_property_reply_t> list(
        xcb_get_property_reply(m_connection,
                               xcb_get_property(m_connection, 0, m_root, Atom("_NET_CLIENT_LIST"),
                                                XCB_ATOM_WINDOW, 0, 4096),
                               nullptr));
    if (!list) {
        return windows;
    }
    const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(list.get()));
    const int count = xcb_get_property_value_length(list.get()) / int(sizeof(xcb_window_t));
    windows.reserve(count);
    for (int i = 0; i < count; ++i) {
        windows.append(ids[i]);
    }
    return windows;
}

// Walks the direct children of the root instead of ClientList, because tooltips usually bypass the
// window manager and then are missing from its list.
QList<WindowId> XDisplay::TooltipWindows(qint64 pid) const
{
    QList<WindowId> tooltips;
    if (!m_connection) {
        return tooltips;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    const ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr));
    if (!tree) {
        return tooltips;
    }
    const std::uint32_t pidAtom = Atom("_NET_WM_PID");
    const std::uint32_t typeAtom = Atom("_NET_WM_WINDOW_TYPE");
    const std::uint32_t tooltipAtom = Atom("_NET_WM_WINDOW_TYPE_TOOLTIP");
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const ReplyPtr<xcb_get_property_reply_t> owner(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        // Skips windows that name no process and windows that vanished after the tree was read,
        // whose reply is null.
        if (!owner || xcb_get_property_value_length(owner.get()) != 4 ||
            *static_cast<const std::uint32_t *>(xcb_get_property_value(owner.get())) != pid) {
            continue;
        }
        // The type property is a list of atoms, since a window may name several types by
        // preference. The tooltip atom counts at any of the first 16 places.
        const ReplyPtr<xcb_get_property_reply_t> type(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, children[i], typeAtom, XCB_ATOM_ATOM, 0, 16),
            nullptr));
        const auto *types =
            type ? static_cast<const std::uint32_t *>(xcb_get_property_value(type.get())) : nullptr;
        const int count = type ? xcb_get_property_value_length(type.get()) / 4 : 0;
        if (std::find(types, types + count, tooltipAtom) != types + count) {
            tooltips.append(children[i]);
        }
    }
    return tooltips;
}

QList<ClientWindow> XDisplay::ClientWindows() const
{
    QList<ClientWindow> windows;
    const QList<WindowId> ids = ClientList();
    // Also covers a display that is not connected, for which ClientList is empty; the Atom calls
    // below need a connection.
    if (ids.isEmpty()) {
        return windows;
    }
    const std::uint32_t pidAtom = Atom("_NET_WM_PID");
    const std::uint32_t nameAtom = Atom("_NET_WM_NAME");
    const std::uint32_t utf8Atom = Atom("UTF8_STRING");

    // All requests first, then all replies: one round trip for the whole list.
    struct Cookies
    {
        xcb_get_property_cookie_t pid;
        xcb_get_property_cookie_t name;
        xcb_get_window_attributes_cookie_t attributes;
    };
    QList<Cookies> cookies;
    for (const WindowId id : ids) {
        cookies.append({xcb_get_property(m_connection, 0, id, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                        xcb_get_property(m_connection, 0, id, nameAtom, utf8Atom, 0, 1024),
                        xcb_get_window_attributes(m_connection, id)});
    }
    // A window that closed since it was listed still gets an entry, with pid 0, an empty title and
    // viewable false.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        ClientWindow window;
        window.id = ids[i];
        const ReplyPtr<xcb_get_property_reply_t> pid(
            xcb_get_property_reply(m_connection, cookies[i].pid, nullptr));
        if (pid && xcb_get_property_value_length(pid.get()) == 4) {
            window.pid = *static_cast<const std::uint32_t *>(xcb_get_property_value(pid.get()));
        }
        const ReplyPtr<xcb_get_property_reply_t> name(
            xcb_get_property_reply(m_connection, cookies[i].name, nullptr));
        if (name) {
            // The property's bytes are not null-terminated, so the length must be passed. At most
            // 1024 units of 4 bytes, 4096 bytes of title, were requested.
            window.title =
                QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(name.get())),
                                  xcb_get_property_value_length(name.get()));
        }
        const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, cookies[i].attributes, nullptr));
        window.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        windows.append(window);
    }
    return windows;
}

bool XDisplay::RequestClose(WindowId window) const
{
    if (!m_connection) {
        return false;
    }
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom("_NET_CLOSE_WINDOW");
    event.data.data32[0] = XCB_CURRENT_TIME;
    // Source indication 2: a direct action of the user, as from a pager or a taskbar.
    event.data.data32[1] = 2;
    // The event goes to the root, where the window manager listens with these masks; the window to
    // close is named only inside the event. The checked form waits for the server's verdict, so
    // true means that the event was accepted, not that the window has closed.
    const xcb_void_cookie_t cookie = xcb_send_event_checked(
        m_connection, 0, m_root,
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char *>(&event));
    const ReplyPtr<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
    return !error;
}

QImage XDisplay::Capture(WindowId window) const
{
    if (!m_connection) {
        return {};
    }
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    if (!geometry || geometry->width == 0 || geometry->height == 0) {
        return {};
    }
    // The server refuses this request for a window that is not viewable or reaches beyond the
    // screen, which leaves the reply null.
    const ReplyPtr<xcb_get_image_reply_t> image(
        xcb_get_image_reply(m_connection,
                            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                          geometry->width, geometry->height, ~0U),
                            nullptr));
    // The display's 24-bit depth keeps each pixel in 32 bits, in the byte order of this
    // machine, as QImage's RGB32 does.
    const int bytesPerLine = 4 * geometry->width;
    // The size must match exactly before QImage reads the buffer: 1280 by 1024 pixels need 5120
    // bytes a line and 5242880 in total.
    if (!image || image->depth != 24 ||
        xcb_get_image_data_length(image.get()) != bytesPerLine * geometry->height) {
        return {};
    }
    // This QImage constructor only borrows the reply's memory, which is freed on return, so copy
    // gives the caller pixels of its own.
    return QImage(xcb_get_image_data(image.get()), geometry->width, geometry->height, bytesPerLine,
                  QImage::Format_RGB32)
        .copy();
}

} // namespace varnatel::xtest
