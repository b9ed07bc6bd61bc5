/*
 * Starts the private X display once, before the first test of a class built on this one; missing
 * programs are dealt with first, and a start error fails the setup.
 */
#include "display_test_case.h"

#include "missing_tool.h"

#include <QTest>

namespace varnatel::reliability {

void DisplayTestCase::initTestCase()
{
    if (const QStringList missing = xtest::XDisplay::MissingPrograms(); !missing.isEmpty()) {
        SKIP_OR_FAIL_FOR_MISSING_TOOL(QStringLiteral("needs %1 for a private X display")
                                          .arg(missing.join(QStringLiteral(", "))));
    }
    const QString error = m_display.Start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

} // namespace varnatel::reliability
