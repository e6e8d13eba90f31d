// Beijing wall-clock time, the trading-day rule and the monotonic sleep.
//
// A TimePoint counts 100 ns ticks since 1970-01-01 00:00:00 Beijing time (UTC+8 all
// year, no daylight saving). Read as if it were UTC it gives the Beijing calendar date
// and time of day, so every Beijing day is a whole multiple of kDay. Nothing here reads
// the machine's time zone.
//
// Everything here may run on any thread: it reads the system clock, the steady clock
// and locks nothing.
#pragma once

#include <cstdint>
#include <string>

namespace orvalis {

using TimePoint = std::int64_t;

inline constexpr TimePoint kMillisecond = 10'000;
inline constexpr TimePoint kSecond = 10'000'000;
inline constexpr TimePoint kBeijingOffset = 288'000'000'000;  // 8 hours
inline constexpr TimePoint kHalfDay = 432'000'000'000;
inline constexpr TimePoint kDay = 864'000'000'000;
inline constexpr TimePoint kTwoDays = 1'728'000'000'000;

// The system clock in 100 ns ticks, shifted to Beijing time; while a feed replays history,
// the replayed time instead (replay_feed.h).
TimePoint BeijingNow() noexcept;

// The system clock in 100 ns ticks, shifted to Beijing time, replay or not.
TimePoint SystemBeijingNow() noexcept;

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

// The calendar fields of a TimePoint: its Beijing wall-clock date and time (proleptic
// Gregorian calendar). Pure arithmetic, so the machine's zone and its daylight saving play
// no part, for any date.
struct CivilTime {
    std::int64_t Year;
    int Month;  // 1 ... 12
    int Day;    // 1 ... 31
    int Hour;
    int Minute;
    int Second;
    int Microsecond;  // the last 100 ns digit dropped
};

constexpr CivilTime ToCivilTime(TimePoint t) noexcept {
    const std::int64_t days = DayIndex(t);
    const std::int64_t ticks = t - days * kDay;  // 0 ... kDay - 1
    const std::int64_t seconds = ticks / kSecond;
    CivilTime c{};
    c.Hour = static_cast<int>(seconds / 3600);
    c.Minute = static_cast<int>(seconds / 60 % 60);
    c.Second = static_cast<int>(seconds % 60);
    c.Microsecond = static_cast<int>(ticks % kSecond / 10);
    // Days to date in 400-year eras counted from 0000-03-01 (March first: the leap day ends
    // a year of the era).
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;                                       // 0 ... 146096
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0 ... 399
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // 0 ... 365
    const std::int64_t mp = (5 * doy + 2) / 153;                                     // 0 = March
    c.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    c.Year = yoe + era * 400 + (c.Month <= 2 ? 1 : 0);
    return c;
}

// The day index (DayIndex) of a civil date, proleptic Gregorian; the inverse of
// ToCivilTime's date. Nothing is validated: a day beyond its month carries over.
constexpr std::int64_t DaysFromCivil(std::int64_t year, int month, int day) noexcept {
    // 400-year eras counted from 0000-03-01, as in ToCivilTime.
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
static_assert(DaysFromCivil(1970, 1, 1) == 0 && DaysFromCivil(2000, 3, 1) == 11017);

// Steady clock in nanoseconds.
std::int64_t MonotonicNanos() noexcept;

// Sleeps until at least `nanos` have passed on the steady clock, in whole milliseconds
// rounded up; zero or negative returns at once.
void SleepNanos(std::int64_t nanos) noexcept;

inline void SleepMillis(std::int64_t millis) noexcept {
    SleepNanos(millis > INT64_MAX / 1'000'000 ? INT64_MAX : millis * 1'000'000);
}

}  // namespace orvalis
