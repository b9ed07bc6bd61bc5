// Times the page search over ten missing pages against `curl -I` over the same ten addresses
// (one curl process, one connection), in one process: the component library is loaded as the
// program loads it, so the first search loads the HTTP client's plugin, as the program's first
// search does; the later ones find it loaded. curl runs before the first search and between
// the later ones, so both sides see the same server and the same load.
//
//     bench_page_search --base http://127.0.0.1:PORT/series/ [--first 8] [--later 10]
//
// The candidates are BASE imgNNN.jpg from --first on (all missing on the tests' series server).
// Output: "curl 4.321", then "first 5.432", then "later 1.234" and "curl ..." in turn, one
// time in milliseconds a line: from the call to the search's result, from curl's start to its
// end; and "resident 30.1 34.5", the process's resident memory in MiB before the first search
// and after the last (what loading the HTTP client adds to a process for the rest of its run).

#include "application_object.h"
#include "bench_clock.h"
#include "child_process.h"
#include "component_loader.h"
#include "sys_application.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sys/wait.h>

using namespace varnatel;
using namespace varnatel::bench;

namespace {

constexpr int kCandidates = SysApplication::kMaxPageCandidates;

/// One search to its end; the milliseconds it took, empty when it did not find every
/// candidate missing.
std::optional<double> TimeSearch(SysApplication &application, const QStringList &candidates)
{
    QEventLoop loop;
    std::optional<PageSearchResult> result;
    const std::int64_t start = MonotonicNs();
    std::int64_t end = 0;
    application.FindPresentPage(candidates, nullptr, [&](const PageSearchResult &found) {
        end = MonotonicNs();
        result = found;
        loop.quit();
    });
    loop.exec();
    if (result->outcome != PageSearchResult::Outcome::AllMissing) {
        std::fprintf(stderr, "bench_page_search: the search ended at candidate %d: %s\n",
                     result->candidate, qPrintable(result->reason));
        return std::nullopt;
    }
    return MillisecondsBetween(start, end);
}

/// `curl -sI` over the addresses, its output thrown away; the milliseconds from its start to
/// its end, empty when it failed.
std::optional<double> TimeCurl(const QStringList &candidates)
{
    std::vector<std::string> arguments{"curl", "--silent", "--head"};
    for (const QString &candidate : candidates) {
        arguments.push_back(candidate.toStdString());
    }
    const std::int64_t start = MonotonicNs();
    std::optional<ChildProcess> curl = ChildProcess::Spawn(arguments, true);
    if (!curl) {
        std::fprintf(stderr, "bench_page_search: curl cannot be started\n");
        return std::nullopt;
    }
    const int status = curl->Wait();
    const std::int64_t end = MonotonicNs();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_page_search: curl ended with %s\n",
                     DescribeWaitStatus(status).c_str());
        return std::nullopt;
    }
    return MillisecondsBetween(start, end);
}

/// The process's resident memory (VmRSS) in MiB.
double ResidentMib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("VmRSS:")) {
                return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
            }
        }
    }
    return 0;
}

bool Print(const char *what, std::optional<double> milliseconds)
{
    if (milliseconds) {
        std::printf("%s %.3f\n", what, *milliseconds);
    }
    return milliseconds.has_value();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QString base;
    int first = 8;
    int later = 10;
    QStringList arguments = QCoreApplication::arguments().mid(1);
    while (arguments.size() >= 2) {
        const QString option = arguments.takeFirst();
        const QString value = arguments.takeFirst();
        if (option == u"--base") {
            base = value;
        } else if (option == u"--first") {
            first = value.toInt();
        } else if (option == u"--later") {
            later = value.toInt();
        }
    }
    if (base.isEmpty() || !arguments.isEmpty()) {
        std::fprintf(stderr, "usage: bench_page_search --base URL [--first N] [--later N]\n");
        return EXIT_FAILURE;
    }
    QStringList candidates;
    for (int i = first; i < first + kCandidates; ++i) {
        candidates << base + QStringLiteral("img%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
    }

    std::unique_ptr<SysApplication> components;
    try {
        components = LoadComponentLibrary(DefaultComponentLibraryPath()).CreateSysApplication();
        QString code = QStringLiteral("20041211000000000013");
        ApplicationObject app = ApplicationObject::current();
        QString nullText;
        bool flag = true;
        QString emptyText = QStringLiteral("");
        QVariant outValue;
        components->Init(code, app, nullText, flag, emptyText, outValue);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_page_search: %s\n", error.what());
        return EXIT_FAILURE;
    }

    const double residentBefore = ResidentMib();
    bool measured =
        Print("curl", TimeCurl(candidates)) && Print("first", TimeSearch(*components, candidates));
    for (int run = 0; measured && run < later; ++run) {
        measured = Print("curl", TimeCurl(candidates)) &&
                   Print("later", TimeSearch(*components, candidates));
    }
    std::printf("resident %.1f %.1f\n", residentBefore, ResidentMib());
    std::fflush(stdout);
    return measured ? EXIT_SUCCESS : EXIT_FAILURE;
}
