#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>

class QLineEdit;
class QWidget;

namespace varnatel {

struct ApplicationObject;

/// Window services of the system component library: the window placement in the settings
/// file and small services for a window and a text box. Every operation reports a failure by
/// throwing ComponentError.
class SysWindow
{
public:
    virtual ~SysWindow() = default;

    /// Called once, right after creation, before any other operation.
    virtual void Init(QString &componentCode, ApplicationObject &application, QString &nullText,
                      bool &flag) = 0;

    /// Sets an option of the window with the given native handle; returns the previous state.
    virtual std::int32_t SetWindowOption(std::int32_t &windowHandle, bool flag) = 0;

    /// Stores the window's placement in the settings file.
    virtual void SavePlacement(QWidget *window, QString file, QVariant &outValue) = 0;

    /// Puts back the placement stored in the settings file; with nothing stored, the window
    /// stays where it is. Mode 4 restores the position only.
    virtual void RestorePlacement(QWidget *window, QString file, std::int32_t &mode,
                                  QVariant &outValue) = 0;

    /// Selects the whole text of the box, so that typing replaces it.
    virtual void SelectText(QLineEdit &textBox) = 0;
};

} // namespace varnatel
