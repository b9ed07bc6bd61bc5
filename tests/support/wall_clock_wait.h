#pragma once

#include <QDeadlineTimer>
#include <QTest>
#include <algorithm>

namespace varnatel::xtest {

/// Waits until `condition` holds or `timeoutMs` of wall-clock time have passed, handling events
/// between tries every `stepMs`; returns whether it held. QTRY_* of Qt 6.4 count their steps
/// instead of the time, so a condition that itself takes long (an X tool, a capture of the
/// screen) would stretch their wait many times over on a busy machine.
///
/// Example:
///     QVERIFY(WaitUntil([&] { return x.MainWindowOf(pid) != 0; }, 20000));
template <typename Condition> bool WaitUntil(Condition condition, int timeoutMs, int stepMs = 50)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(int(std::clamp<qint64>(deadline.remainingTime(), 1, stepMs)));
    }
    return true;
}

} // namespace varnatel::xtest

/// QTRY_VERIFY_WITH_TIMEOUT, bounded by the clock (see WaitUntil). The expression is tried
/// once more for the failure's message.
#define TRY_VERIFY_WITHIN(expr, timeoutMs)                                                         \
    do {                                                                                           \
        if (!varnatel::xtest::WaitUntil([&] { return bool(expr); }, (timeoutMs))) {                \
            QVERIFY(expr);                                                                         \
        }                                                                                          \
    } while (false)

/// QTRY_VERIFY2_WITH_TIMEOUT, bounded by the clock (see WaitUntil).
#define TRY_VERIFY2_WITHIN(expr, message, timeoutMs)                                               \
    do {                                                                                           \
        if (!varnatel::xtest::WaitUntil([&] { return bool(expr); }, (timeoutMs))) {                \
            QVERIFY2(expr, message);                                                               \
        }                                                                                          \
    } while (false)

/// QTRY_COMPARE_WITH_TIMEOUT, bounded by the clock (see WaitUntil).
#define TRY_COMPARE_WITHIN(actual, expected, timeoutMs)                                            \
    do {                                                                                           \
        if (!varnatel::xtest::WaitUntil([&] { return (actual) == (expected); }, (timeoutMs))) {    \
            QCOMPARE(actual, expected);                                                            \
        }                                                                                          \
    } while (false)
