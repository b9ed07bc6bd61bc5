#pragma once

#include <QTest>

namespace xtest {

/// Whether the tests run under continuous integration (the environment variable CI is set and
/// not empty). There, and in ./test.sh, every tool a test uses is installed first, so a missing
/// tool means a missing install step.
/// Example: RunsUnderCi() is true when the test was started as `CI=true ctest`.
inline bool RunsUnderCi()
{
    return !qEnvironmentVariableIsEmpty("CI");
}

} // namespace xtest

/// Leaves the running test function because a tool it needs is missing: a skip with the given
/// message, or a failure when the tests run under CI, where a skip would hide a missing install
/// step.
/// Example: if (!haveXvfb) SKIP_OR_FAIL_FOR_MISSING_TOOL("Xvfb is not installed");
#define SKIP_OR_FAIL_FOR_MISSING_TOOL(message)                                                     \
    do {                                                                                           \
        const QString missingToolMessage = (message);                                              \
        if (::xtest::RunsUnderCi()) {                                                              \
            QFAIL(qPrintable(missingToolMessage +                                                  \
                             QStringLiteral(" (CI is set: this is a failure)")));                  \
        }                                                                                          \
        QSKIP(qPrintable(missingToolMessage));                                                     \
    } while (false)
