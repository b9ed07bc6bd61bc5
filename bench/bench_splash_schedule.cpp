// Runs the start-up splash of frmLogo as the program does, StartUp and then a modal show, and
// writes when each tick of its timer tim1 arrives, in milliseconds after the call of StartUp.
// After each tick it checks that the tick did its work: "NOW   LOADING !" (lblMsg) shown,
// hidden, shown, then the window closed. The ticks are seen from outside: an event filter on
// tim1 takes the moment its timer event arrives, before the tick handler runs, and a slot
// connected after the handler reads what the handler did.
//
// Then, as the reference measured in the same process, it runs the same chain of restarts on a
// plain precise QTimer (1000, 400, 400 and 800 ms) and writes its ticks the same way: what the
// platform's timers give with nothing else to do.
//
// Output (exit status 1 when a tick did not do its work or the splash did not close):
//     startup 14.210        how long StartUp took (it loads the window first)
//     tick 1 1000.412
//     ...
//     tick 4 2600.950
//     closed 2601.733       the modal show returned
//     reference 1 1000.088
//     ...

#include "bench_clock.h"
#include "frm_logo.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <array>
#include <cstdio>
#include <vector>

using namespace varnatel;
using namespace varnatel::bench;

namespace {

/// The intervals of the start-up animation's chain: the first tick, two blinks, the close.
constexpr std::array<int, 4> kChainIntervals{1000, 400, 400, 800};

/// Takes the moment each timer event of one object arrives.
class TimerEventStamps : public QObject
{
public:
    explicit TimerEventStamps(std::int64_t start) : m_start(start) {}

    std::vector<double> Stamps;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer) {
            Stamps.push_back(MillisecondsBetween(m_start, MonotonicNs()));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::int64_t m_start;
};

/// Whether the splash is as the given tick of tim1 leaves it.
bool TickDidItsWork(int tick, const frmLogo &logo, const QLabel *lblMsg)
{
    switch (tick) {
    case 1:
    case 3:
        return logo.IsLoaded() && lblMsg != nullptr && !lblMsg->isHidden();
    case 2:
        return logo.IsLoaded() && lblMsg != nullptr && lblMsg->isHidden();
    default:
        return !logo.IsLoaded();
    }
}

/// Runs the start-up splash and prints its ticks. False when one did not do its work.
bool RunSplash()
{
    frmLogo logo(ApplicationObject::current(), [](int) {}); // no other instance: never ends
    const std::int64_t start = MonotonicNs();
    logo.StartUp();
    std::printf("startup %.3f\n", MillisecondsBetween(start, MonotonicNs()));

    auto *tim1 = logo.window()->findChild<QTimer *>(QStringLiteral("tim1"));
    const QPointer<QLabel> lblMsg = logo.window()->findChild<QLabel *>(QStringLiteral("lblMsg"));
    if (tim1 == nullptr || lblMsg == nullptr) {
        std::fprintf(stderr, "bench_splash_schedule: the splash has no tim1 or lblMsg\n");
        return false;
    }
    TimerEventStamps arrivals(start);
    tim1->installEventFilter(&arrivals);
    int ticks = 0;
    bool allDidTheirWork = true;
    QObject::connect(tim1, &QTimer::timeout, &arrivals, [&] {
        ++ticks;
        if (!TickDidItsWork(ticks, logo, lblMsg)) {
            std::fprintf(stderr, "bench_splash_schedule: tick %d did not do its work\n", ticks);
            allDidTheirWork = false;
        }
    });

    logo.ShowModal();
    const double closed = MillisecondsBetween(start, MonotonicNs());
    for (std::size_t i = 0; i < arrivals.Stamps.size(); ++i) {
        std::printf("tick %zu %.3f\n", i + 1, arrivals.Stamps[i]);
    }
    std::printf("closed %.3f\n", closed);
    return allDidTheirWork && ticks == int(kChainIntervals.size()) && !logo.IsLoaded();
}

/// Runs the same chain of restarts on a plain precise timer and prints its ticks, taken as
/// those of the splash are.
void RunReferenceChain()
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QEventLoop loop;
    std::size_t ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timer.stop();
        if (++ticks == kChainIntervals.size()) {
            loop.quit();
            return;
        }
        timer.start(kChainIntervals[ticks]);
    });
    const std::int64_t start = MonotonicNs();
    TimerEventStamps arrivals(start);
    timer.installEventFilter(&arrivals);
    timer.start(kChainIntervals[0]);
    loop.exec();
    for (std::size_t i = 0; i < arrivals.Stamps.size(); ++i) {
        std::printf("reference %zu %.3f\n", i + 1, arrivals.Stamps[i]);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const bool splashDidItsWork = RunSplash();
    RunReferenceChain();
    return splashDidItsWork ? 0 : 1;
}
