// Clock readings, the trading-day text and the steady-clock sleep.
#include "clock.h"

#include "replay_feed.h"

#include <cerrno>
#include <climits>
#include <ctime>

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace orvalis {

namespace {

// Looked up once at load: a library that replays history defines it (replay_feed.h).
ReplayFeed* const kReplayFeed = orvalis_replay_feed != nullptr ? orvalis_replay_feed() : nullptr;

}  // namespace

ReplayFeed* TheReplayFeed() noexcept {
    return kReplayFeed;
}

TimePoint BeijingNow() noexcept {
    if (kReplayFeed != nullptr) {
        // History's time while a replay runs (replay_feed.h).
        if (const TimePoint t = kReplayFeed->Now.load(std::memory_order_acquire); t != 0) return t;
    }
    return SystemBeijingNow();
}

TimePoint SystemBeijingNow() noexcept {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t{ts.tv_sec} * kSecond + ts.tv_nsec / 100 + kBeijingOffset;
}

std::string FormatDate(TimePoint t) {
    // Broken down as UTC: a TimePoint is Beijing wall-clock time counted like UTC. (A
    // system-clock time point would not do: {fmt} 9 formats those in the local zone, which
    // moved the date by the machine's offset, a day ahead from 16:00 in China.)
    const std::time_t seconds = static_cast<std::time_t>(DayIndex(t) * 86'400);
    std::tm date{};
    gmtime_r(&seconds, &date);
    return fmt::format("{:%Y%m%d}", date);
}

std::string TradingDay() { return FormatDate(TradingDayOf(BeijingNow())); }

std::int64_t MonotonicNanos() noexcept {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void SleepNanos(std::int64_t nanos) noexcept {
    const std::int64_t start = MonotonicNanos();
    if (nanos <= 0) return;
    const std::int64_t deadline = nanos > INT64_MAX - start ? INT64_MAX : start + nanos;
    constexpr std::int64_t kMaxSleepMillis = 86'400'000;
    for (;;) {
        const std::int64_t now = MonotonicNanos();
        if (now >= deadline) return;
        std::int64_t millis = (deadline - now + 999'999) / 1'000'000;
        if (millis > kMaxSleepMillis) millis = kMaxSleepMillis;
        timespec req{static_cast<time_t>(millis / 1000), static_cast<long>(millis % 1000) * 1'000'000};
        while (nanosleep(&req, &req) != 0 && errno == EINTR) {
        }
    }
}

}  // namespace orvalis
