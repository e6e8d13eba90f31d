// Beijing wall-clock time, the trading-day rule and the monotonic sleep.
//
// A TimePoint counts 100 ns ticks since 1970-01-01 00:00:00 Beijing time (UTC+8 all
// year, no daylight saving). Read as if it were UTC it gives the Beijing calendar date
// and time of day, so every Beijing day is a whole multiple of kDay.
//
// Everything here may run on any thread: it reads the system clock, the steady clock
// and the constant LocalUtcOffset, and locks nothing.
#pragma once

#include <cstdint>
#include <chrono>
#include <string>

namespace orvalis {

using TimePoint = std::int64_t;

inline constexpr TimePoint kMillisecond = 10'000;
inline constexpr TimePoint kSecond = 10'000'000;
inline constexpr TimePoint kBeijingOffset = 288'000'000'000;  // 8 hours
inline constexpr TimePoint kHalfDay = 432'000'000'000;
inline constexpr TimePoint kDay = 864'000'000'000;
inline constexpr TimePoint kTwoDays = 1'728'000'000'000;

// The system clock in 100 ns ticks, shifted to Beijing time.
TimePoint BeijingNow() noexcept;

// Floor division by the day length, also for negative values.
constexpr std::int64_t DayIndex(TimePoint t) noexcept {
    return t >= 0 ? t / kDay : -((-t + kDay - 1) / kDay);
}

// The time HH:MM:SS given by the first eight characters of `text` on the Beijing day
// that contains `base`. Nothing is validated: fields above their range carry over.
constexpr TimePoint ParseMarketTime(const char* text, TimePoint base) noexcept {
    const std::int64_t d = DayIndex(base);
    const std::int64_t h = 10 * (text[0] - '0') + (text[1] - '0');
    const std::int64_t m = 10 * (text[3] - '0') + (text[4] - '0');
    const std::int64_t s = 10 * (text[6] - '0') + (text[7] - '0');
    return (((d * 24 + h) * 60 + m) * 60 + s) * kSecond;
}

// The exchange time of a quote: its HH:MM:SS text plus milliseconds, on the day nearest
// to `receive` (a stamp more than 12 hours away from the receive time belongs to the
// neighbouring day; exactly 12 hours is left alone).
constexpr TimePoint MarketTimeNear(const char* text, int millisec, TimePoint receive) noexcept {
    TimePoint t = ParseMarketTime(text, receive) + std::int64_t{millisec} * kMillisecond;
    if (t - receive > kHalfDay) {
        t -= kDay;
    } else if (receive - t > kHalfDay) {
        t += kDay;
    }
    return t;
}

// The trading day that contains `t`, as a TimePoint on that calendar day: before 18:00
// the same day, from 18:00 on the next day, and Saturday and Sunday roll to Monday.
constexpr TimePoint TradingDayOf(TimePoint t) noexcept {
    if (t >= ParseMarketTime("18:00:00", t)) t += kDay;
    const std::int64_t weekday = ((DayIndex(t) + 4) % 7 + 7) % 7;  // Sunday = 0
    if (weekday == 0) t += kDay;
    if (weekday == 6) t += kTwoDays;
    return t;
}

// "yyyyMMdd" of the calendar date of `t`.
std::string FormatDate(TimePoint t);

// The current trading day as "yyyyMMdd".
std::string TradingDay();

// Seconds between the machine's local zone and UTC, measured once at load (a zone in
// daylight saving at load time gives its standard offset).
extern const std::int64_t LocalUtcOffset;

// The system-clock time point whose local breakdown shows the Beijing wall-clock time of
// `t` (the shift that the Python datetime conversion undoes).
std::chrono::system_clock::time_point ToLocalShownTime(TimePoint t) noexcept;

// Steady clock in nanoseconds.
std::int64_t MonotonicNanos() noexcept;

// Sleeps until at least `nanos` have passed on the steady clock, in whole milliseconds
// rounded up; zero or negative returns at once.
void SleepNanos(std::int64_t nanos) noexcept;

inline void SleepMillis(std::int64_t millis) noexcept {
    SleepNanos(millis > INT64_MAX / 1'000'000 ? INT64_MAX : millis * 1'000'000);
}

}  // namespace orvalis
