#pragma once

#include <QAccessible>

class QWidget;

namespace varnatel {

/// Gives a widget the accessible role that assistive technology (a screen reader) reports for
/// it, where Qt's own choice is wrong: a plain QWidget that is a program window is a "client"
/// to Qt, which AT-SPI shows as an unnamed "filler". A widget given a role here is named as
/// Qt names it (its accessible name, or a window's caption), and its child controls that are
/// marked presentational (SetPresentational) are left out of what it exposes.
///
/// Call it before the widget is first shown: Qt keeps the accessible object it made first.
///
/// Example:
///     SetAccessibleRole(mainWindow, QAccessible::Window); // a frame named by its caption
void SetAccessibleRole(QWidget &widget, QAccessible::Role role);

/// Marks a control as drawing only (a text's shadow, an empty message line), or takes the mark
/// away: a parent whose role was set with SetAccessibleRole does not expose a marked control.
///
/// Example:
///     SetPresentational(*shadowLabel); // a screen reader reads the product name once
void SetPresentational(QWidget &widget, bool presentational = true);

} // namespace varnatel
