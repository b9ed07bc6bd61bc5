// The splash window's X11 hints, read back from a private X server: topmost, no taskbar or
// pager entry, no frame, centred. Starts its own Xvfb (and openbox when installed) before Qt
// connects to it; without Xvfb every test is skipped.

#include "frm_logo.h"
#include "missing_tool.h"
#include "taskbar_button.h"

#include <QApplication>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace varnatel;

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

/// Xvfb on a free display, and openbox on it when installed; both end with this object.
class PrivateXServer
{
public:
    ~PrivateXServer()
    {
        for (const pid_t pid : {m_windowManager, m_server}) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }

    /// Starts Xvfb and returns its display name, e.g. ":3", or an empty text.
    std::string Start()
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return {};
        }
        const std::string screen =
            std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
        m_server = fork();
        if (m_server == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string display = ReadDisplayNumber(fds[0]);
        close(fds[0]);
        return display.empty() ? std::string() : ":" + display;
    }

    /// Starts openbox on the display; false when it cannot run.
    bool StartWindowManager(const std::string &display)
    {
        m_windowManager = fork();
        if (m_windowManager == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char *>(nullptr));
            _exit(127);
        }
        return m_windowManager > 0;
    }

private:
    static std::string ReadDisplayNumber(int fd)
    {
        std::string number;
        pollfd readable{fd, POLLIN, 0};
        char c = 0;
        while (poll(&readable, 1, 10000) > 0 && read(fd, &c, 1) == 1 && c != '\n') {
            number += c;
        }
        return c == '\n' ? number : std::string();
    }

    pid_t m_server = -1;
    pid_t m_windowManager = -1;
};

bool g_haveDisplay = false;

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t *Connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t Atom(const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        Connection(),
        xcb_intern_atom(Connection(), 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

/// The 32-bit values of a window property.
QList<std::uint32_t> Property(xcb_window_t window, const char *name, xcb_atom_t type)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        Connection(), xcb_get_property(Connection(), 0, window, Atom(name), type, 0, 64), nullptr));
    QList<std::uint32_t> values;
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
        values = QList<std::uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
    }
    return values;
}

bool HasStates(xcb_window_t window, std::initializer_list<const char *> states)
{
    const QList<std::uint32_t> current = Property(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
    for (const char *state : states) {
        if (!current.contains(Atom(state))) {
            return false;
        }
    }
    return true;
}

bool WindowManagerRuns()
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
    return !Property(root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).isEmpty();
}

/// Sends the window manager a request to add one state to a mapped window.
void AskWindowManagerToAdd(xcb_window_t window, const char *state)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom("_NET_WM_STATE");
    message.data.data32[0] = 1; // add
    message.data.data32[1] = Atom(state);
    message.data.data32[3] = 1; // from an application
    xcb_send_event(Connection(), 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(Connection());
}

/// Waits until the window manager manages new windows. Its root window properties appear a
/// little before it does, so a probe window is shown until the window manager takes it.
bool WaitForWindowManager()
{
    if (!QTest::qWaitFor(WindowManagerRuns, 5000)) {
        return false;
    }
    for (int attempt = 0; attempt < 10; ++attempt) {
        QWidget probe;
        probe.show();
        const auto id = static_cast<xcb_window_t>(probe.winId());
        if (QTest::qWaitFor([id] { return !Property(id, "WM_STATE", Atom("WM_STATE")).isEmpty(); },
                            500)) {
            return true;
        }
    }
    return false;
}

/// The window's client area in root coordinates.
QRect RootGeometry(xcb_window_t window)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(Connection(), xcb_get_geometry(Connection(), window), nullptr));
    const Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        Connection(), xcb_translate_coordinates(Connection(), window, root, 0, 0), nullptr));
    if (!geometry || !origin) {
        return {};
    }
    return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

} // namespace

class TestSplashX11 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void shownSplashIsTopmostWithoutTaskbarEntry();
    void shownSplashIsCentredWithoutFrame();
    void taskbarHintReachesAnAlreadyMappedWindow();
};

void TestSplashX11::init()
{
    if (!g_haveDisplay) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(QStringLiteral("Xvfb is not installed"));
    }
}

void TestSplashX11::shownSplashIsTopmostWithoutTaskbarEntry()
{
    frmLogo logo(ApplicationObject::current(), [](int) {}); // no other instance: never ends
    logo.ShowVersion();
    logo.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(logo.window()));
    const auto window = static_cast<xcb_window_t>(logo.window()->winId());
    QTRY_VERIFY(HasStates(
        window, {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}));
    QVERIFY(Property(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM)
                .contains(Atom("_NET_WM_WINDOW_TYPE_SPLASH")));
}

void TestSplashX11::shownSplashIsCentredWithoutFrame()
{
    frmLogo logo(ApplicationObject::current(), [](int) {}); // no other instance: never ends
    logo.StartUp();
    logo.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(logo.window()));
    const auto window = static_cast<xcb_window_t>(logo.window()->winId());
    const QRect expected(QPoint((kScreenWidth - 273) / 2, (kScreenHeight - 129) / 2),
                         QSize(273, 129));
    QTRY_VERIFY2(qAbs(RootGeometry(window).x() - expected.x()) <= 1 &&
                     qAbs(RootGeometry(window).y() - expected.y()) <= 1,
                 "centred on the screen");
    QCOMPARE(RootGeometry(window).size(), expected.size());
    if (WindowManagerRuns()) {
        QTRY_COMPARE(Property(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL),
                     QList<std::uint32_t>({0, 0, 0, 0}));
    }
}

void TestSplashX11::taskbarHintReachesAnAlreadyMappedWindow()
{
    if (!WindowManagerRuns()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(
            QStringLiteral("no window manager runs (is openbox installed?); only a window manager "
                           "answers the request for a mapped window"));
    }
    QWidget window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Managed by the window manager, and on the taskbar until asked otherwise.
    QTRY_VERIFY(!Property(id, "WM_STATE", Atom("WM_STATE")).isEmpty());
    QVERIFY(!HasStates(id, {"_NET_WM_STATE_SKIP_TASKBAR"}));

    QVERIFY(HideTaskbarButton(window));
    // A later state change makes the window manager write the property from what it holds, so
    // the hint shows there only if the window manager took it.
    AskWindowManagerToAdd(id, "_NET_WM_STATE_BELOW");
    QTRY_VERIFY(HasStates(id, {"_NET_WM_STATE_BELOW"}));
    QVERIFY(HasStates(id, {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}));
}

int main(int argc, char **argv)
{
    PrivateXServer server;
    const std::string display = server.Start();
    g_haveDisplay = !display.empty();
    if (g_haveDisplay) {
        setenv("DISPLAY", display.c_str(), 1);
        qputenv("QT_QPA_PLATFORM", "xcb");
        server.StartWindowManager(display);
    }
    QApplication app(argc, argv);
    if (g_haveDisplay && !WaitForWindowManager()) {
        qInfo("no window manager: the tests that need one are skipped");
    }
    TestSplashX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_splash_x11.moc"
