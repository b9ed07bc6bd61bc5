#include "tovrane_window.h"

#include "component_code.h"
#include "component_error.h"
#include "profile_settings.h"
#include "screen_placement.h"
#include "usual_frame.h"
#include "wayland_platform.h"

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace varnatel {

namespace {

const QString kPlacementSection = QStringLiteral("PLACEMENT");
const QString kLeftKey = QStringLiteral("LEFT");
const QString kTopKey = QStringLiteral("TOP");
constexpr std::int32_t kPositionOnly = 4;

void RequireWindow(const QWidget *window)
{
    if (!window) {
        throw ComponentError(ComponentError::kInvalidArgument,
                             QStringLiteral("No window was given."));
    }
}

std::optional<int> StoredNumber(const ProfileData &data, const QString &key)
{
    bool ok = false;
    const int number = ProfileValue(data, kPlacementSection, key).value_or(QString()).toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

QSize FrameSize(const QWidget &window)
{
    const QRect frame = window.frameGeometry();
    if (window.isVisible() || frame != window.geometry() ||
        window.windowFlags().testFlag(Qt::FramelessWindowHint)) {
        return frame.size();
    }
    // Not framed yet: the window manager adds the frame when the window is mapped.
    return window.size().grownBy(UsualFrame());
}

QList<QRect> AvailableAreas()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens()) {
        areas.append(screen->availableGeometry());
    }
    return areas;
}

} // namespace

void TovraneWindow::Init(QString &componentCode, ApplicationObject &, QString &, bool &)
{
    CheckComponentCode(componentCode);
}

std::int32_t TovraneWindow::SetWindowOption(std::int32_t &windowHandle, bool flag)
{
    QWidget *window = QWidget::find(WId(std::uint32_t(windowHandle)));
    if (!window) {
        // A handle that names no window of this program (one that does not fit in 32 bits,
        // on some platforms) changes nothing rather than failing the window's load.
        return 0;
    }
    const bool wasFixed = window->minimumSize() == window->maximumSize();
    if (flag) {
        window->setFixedSize(window->size());
    } else {
        window->setMinimumSize(0, 0);
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    return wasFixed ? 1 : 0;
}

void TovraneWindow::SavePlacement(QWidget *window, QString file, QVariant &outValue)
{
    RequireWindow(window);
    // A Wayland compositor tells its clients no position: what Qt reports there is no place,
    // and writing it would overwrite the one an X11 session stored. Keeping the stored place
    // is the save's whole job there, so it reports success.
    if (RunsNativelyOnWayland()) {
        outValue = true;
        return;
    }
    if (!QDir::isAbsolutePath(file)) {
        outValue = false;
        return;
    }
    const QPoint place = window->pos();
    outValue = UpdateProfile(file, {{kPlacementSection, kLeftKey, QString::number(place.x())},
                                    {kPlacementSection, kTopKey, QString::number(place.y())}});
}

void TovraneWindow::RestorePlacement(QWidget *window, QString file, std::int32_t &mode,
                                     QVariant &outValue)
{
    RequireWindow(window);
    if (mode != kPositionOnly) {
        throw ComponentError(ComponentError::kInvalidArgument,
                             QStringLiteral("Placement mode 4 (position only) is the only mode."));
    }
    outValue = false;
    if (!QDir::isAbsolutePath(file)) {
        return;
    }
    const std::optional<ProfileData> data = ReadProfileFile(file);
    if (!data) {
        return;
    }
    const std::optional<int> left = StoredNumber(*data, kLeftKey);
    const std::optional<int> top = StoredNumber(*data, kTopKey);
    if (!left || !top) {
        return;
    }
    window->move(PlaceOnScreens(QPoint(*left, *top), FrameSize(*window), AvailableAreas()));
    outValue = true;
}

void TovraneWindow::SelectText(QLineEdit &textBox)
{
    // setSelection marks the text without laying it out again, where selectAll lays out the
    // whole line anew: for an address of megabytes that is seconds. It runs once now and once
    // more from the event loop, because a mouse click that gave the box its focus places the
    // caret after the focus event and would take the selection away again.
    const auto selectWhole = [&textBox]() { textBox.setSelection(0, int(textBox.text().size())); };
    selectWhole();
    QTimer::singleShot(0, &textBox, selectWhole);
}

} // namespace varnatel
