#pragma once

#include "x_display.h"

#include <QObject>

namespace varnatel::reliability {

/// The base of a reliability test object whose test functions share one private X display:
/// its initTestCase starts the display, and skips the whole test where Xvfb or openbox is not
/// installed. (QtTest finds this initTestCase through the derived object's meta-object.)
///
/// Example:
///     class TestSomething : public DisplayTestCase
///     {
///         Q_OBJECT
///     private Q_SLOTS:
///         void something() { ProgramRun program(m_display, home); ... }
///     };
class DisplayTestCase : public QObject
{
    Q_OBJECT

protected:
    /// The display, serving from initTestCase on.
    xtest::XDisplay m_display;

private Q_SLOTS:
    void initTestCase();
};

} // namespace varnatel::reliability
