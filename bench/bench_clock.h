#pragma once

#include <cstdint>
#include <ctime>

namespace varnatel::bench {

/// Nanoseconds on CLOCK_MONOTONIC. Every bench program stamps its events with this clock, so
/// that stamps taken in different processes (the launcher, the X watcher, the recording
/// xdg-open) compare directly.
///
/// Example:
///     const std::int64_t start = MonotonicNs();
///     DoWork();
///     const double ms = MillisecondsBetween(start, MonotonicNs());
inline std::int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

/// The time from one stamp to a later one, in milliseconds.
inline double MillisecondsBetween(std::int64_t from, std::int64_t to)
{
    return static_cast<double>(to - from) / 1e6;
}

} // namespace varnatel::bench
