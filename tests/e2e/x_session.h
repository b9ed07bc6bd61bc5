#pragma once

#include "x_display.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

class QProcess;

namespace varnatel::e2e {

/// An X window id, as the X tools print and take it.
using xtest::WindowId;

/// What xwininfo tells about one window: its client area in absolute screen pixels, whether
/// it is viewable (mapped with all its parents) and whether the window manager leaves it alone
/// (popup menus and tooltips).
struct WindowInfo
{
    QRect client;
    bool viewable = false;
    bool overrideRedirect = false;
};

/// The private X display of the end-to-end tests (see XDisplay), driven and read through the
/// X command-line tools as a user at the screen would: xdotool for the mouse and the keyboard,
/// xwininfo and xprop to read windows, import for screenshots.
///
/// Example:
///     XSession x;
///     if (const QString error = x.Start(); !error.isEmpty())
///         qFatal("%s", qPrintable(error));
///     const QList<WindowId> windows = x.Search({"--onlyvisible", "--name", "^Varnatel"});
class XSession : public xtest::XDisplay
{
public:
    /// Whether Xvfb, openbox and the X tools are installed.
    /// Returns the names of those that are missing, or an empty list.
    static QStringList MissingTools();

    /// Runs one X tool to its end and returns its standard output; ok tells whether it ended
    /// normally with status 0.
    QByteArray Tool(const QString &program, const QStringList &arguments, bool *ok = nullptr) const;

    /// The windows that `xdotool search` finds with these criteria, in its order.
    /// Example: Search({"--all", "--onlyvisible", "--pid", "42", "--name", "^Varnatel$"})
    QList<WindowId> Search(const QStringList &criteria) const;
    /// The viewable windows that belong to the process (by _NET_WM_PID), popup menus included.
    QList<WindowId> VisibleWindowsOf(qint64 pid) const;
    /// The process's viewable main window (titled "Varnatel Ver:1.0"), or 0 when it shows none.
    WindowId MainWindowOf(qint64 pid) const;
    /// The process's viewable splash or version window (window type splash), or 0.
    WindowId LogoWindowOf(qint64 pid) const;
    /// xwininfo's view of the window, or nothing when the window does not exist (any more).
    std::optional<WindowInfo> Info(WindowId window) const;
    /// The value of one window property as xprop prints it after "=" (or after ":" for
    /// properties printed on lines of their own), or nothing when the property is not set.
    /// Example: Property(w, "_NET_WM_NAME") gives "\"Varnatel Ver:1.0\"".
    std::optional<QString> Property(WindowId window, const QString &name) const;
    /// The atoms of an atom-list property such as _NET_WM_STATE; empty when it is not set.
    QStringList Atoms(WindowId window, const QString &name) const;
    /// The window's title (_NET_WM_NAME, else WM_NAME), without quotes.
    QString Title(WindowId window) const;
    /// The frame that the window manager draws around the window (_NET_FRAME_EXTENTS):
    /// left, top, right and bottom widths in pixels; zero when it draws none.
    QMargins FrameExtents(WindowId window) const;

    /// Moves the pointer to the absolute screen position and waits until it is there.
    bool MovePointer(QPoint screenPosition) const;
    /// Moves the pointer to the absolute screen position, waits until it is there and clicks
    /// the button (1 left, 2 middle, 3 right).
    bool ClickAt(QPoint screenPosition, int button) const;
    /// Clicks at a position relative to the top left corner of the window's client area.
    bool Click(WindowId window, QPoint clientPosition, int button) const;
    /// Presses the button at one absolute position and releases it at another, moving in
    /// steps as a hand does (a drag).
    bool Drag(QPoint from, QPoint to) const;
    /// Types key combinations into the window that has the focus, e.g. "ctrl+a" or "Return".
    bool Key(const QStringList &keys) const;
    /// Types the text into the window that has the focus, character by character.
    bool Type(const QString &text) const;
    /// Makes the window the active one, as a click on its frame would.
    bool Activate(WindowId window) const;
    /// Starts another program's window in process (xmessage titled title, a stand-in for the
    /// browser or a terminal), which ends with the test program, and waits until it shows.
    /// Returns that window, or 0 when none showed within timeoutMs.
    ///
    /// Example: const WindowId browser = x.ShowStandIn(process, "stand-in browser", 15000);
    WindowId ShowStandIn(QProcess &process, const QString &title, int timeoutMs) const;

    /// The clipboard's text as the reader program (e2e_clipboard_text) prints it; a text in
    /// "<" and ">" that says so when it cannot be read.
    QString ClipboardText(const QString &reader) const;
    /// The whole text of the text field at the position of the window's client area, copied as
    /// a user copies it: a click into it, then Ctrl+A and Ctrl+C once the window is the active
    /// one (after a drag, another program may still be), then read from the clipboard.
    /// Example: CopyText(main, {190, 42}, E2E_CLIPBOARD_TEXT) gives the address box's text.
    QString CopyText(WindowId window, QPoint clientPosition, const QString &reader) const;

    /// Saves the whole screen as a PNG file at path.
    bool Screenshot(const QString &path) const;

private:
    /// Runs one X tool to its end; whether it ended normally with status 0.
    bool Succeeds(const QString &program, const QStringList &arguments) const;
};

} // namespace varnatel::e2e
