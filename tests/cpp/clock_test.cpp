// Beijing time arithmetic, the trading-day rule and the sleep.
#include "clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace orvalis {
namespace {

// A Beijing wall-clock moment as a TimePoint (days from civil date, then the time of day).
constexpr TimePoint At(int y, unsigned m, unsigned d, int hh, int mm, int ss, std::int64_t ticks = 0) {
    // Days since 1970-01-01 of a proleptic Gregorian date.
    y -= m <= 2;
    // Days are counted from a March-based year so that the leap day falls last; for negative years
    // the subtraction of 399 makes the division round down, so y = -1 gives era -1 rather than 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year from 1 March: March maps to month 0 and gives 0, January maps to 10 and
    // gives (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // Day within the 400-year era, 0 ... 146096: 365 per year plus one every fourth year, less one
    // every hundredth.
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Worked for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 +
    // 135080 = 719468, so the epoch comes out as day 0.
    const std::int64_t days = era * 146097 + static_cast<std::int64_t>(doe) - 719468;
    return days * kDay + ((hh * 60 + mm) * 60 + ss) * kSecond + ticks;
}

struct DayCase {
    const char* name;
    TimePoint now;
    const char* expected;
};

// From 18:00 a date belongs to the next weekday's trading day, so Friday evening and the whole
// weekend map to Monday, across a year end and a leap day alike.
TEST(ClockTest, TradingDayRuleTable) {
    const DayCase cases[] = {
        {"Monday just before 18:00", At(2026, 12, 14, 17, 59, 59, 9'999'999), "20261214"},
        {"Monday at 18:00 exactly", At(2026, 12, 14, 18, 0, 0), "20261215"},
        {"Thursday 18:00", At(2026, 12, 17, 18, 0, 0), "20261218"},
        {"Friday 17:59:59", At(2026, 12, 18, 17, 59, 59), "20261218"},
        {"Friday 18:00", At(2026, 12, 18, 18, 0, 0), "20261221"},
        {"Saturday 09:00", At(2026, 12, 19, 9, 0, 0), "20261221"},
        {"Sunday 17:00", At(2026, 12, 20, 17, 0, 0), "20261221"},
        {"Sunday 21:00", At(2026, 12, 20, 21, 0, 0), "20261221"},
        {"Wednesday 31 December 18:30", At(2025, 12, 31, 18, 30, 0), "20260101"},
        {"Wednesday 28 February 18:00, leap year", At(2024, 2, 28, 18, 0, 0), "20240229"},
        {"midnight opening Tuesday", At(2026, 12, 15, 0, 0, 0), "20261215"},
    };
    for (const DayCase& c : cases) {
        EXPECT_EQ(FormatDate(TradingDayOf(c.now)), c.expected) << c.name;
    }
}

// A TimePoint is Beijing time already: its date must not move with the machine's zone.
TEST(ClockTest, FormatDateIgnoresTheLocalZone) {
    // The variable is copied before setenv runs, since setenv may invalidate the pointer getenv
    // returned; it is restored at the end so later tests see the machine's zone.
    const char* const saved = std::getenv("TZ");
    const std::string restore = saved != nullptr ? saved : "";
    for (const char* zone : {"UTC", "Asia/Shanghai", "America/New_York", "Pacific/Kiritimati"}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        EXPECT_EQ(FormatDate(At(2026, 12, 14, 0, 0, 0)), "20261214") << zone;
        EXPECT_EQ(FormatDate(At(2026, 12, 14, 16, 30, 0)), "20261214") << zone;
        EXPECT_EQ(FormatDate(At(2026, 12, 14, 23, 59, 59, 9'999'999)), "20261214") << zone;
        // A moment before the epoch has a negative TimePoint and must still keep its own date.
        EXPECT_EQ(FormatDate(At(1969, 12, 31, 20, 0, 0)), "19691231") << zone;
    }
    if (saved != nullptr) {
        ::setenv("TZ", restore.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST(ClockTest, ParseMarketTimeOnTheDayOfBase) {
    const TimePoint base = At(2026, 12, 14, 10, 0, 0);
    EXPECT_EQ(ParseMarketTime("00:00:00", base), At(2026, 12, 14, 0, 0, 0));
    // "24:00:00" is the next day's midnight, not an error.
    EXPECT_EQ(ParseMarketTime("24:00:00", base), At(2026, 12, 15, 0, 0, 0));
    EXPECT_EQ(ParseMarketTime("10:15:30", base), At(2026, 12, 14, 10, 15, 30));
    // Floor division keeps days before 1970 on their own day.
    EXPECT_EQ(ParseMarketTime("01:00:00", -1), -kDay + 3600 * kSecond);
}

// The date chosen lies within twelve hours of the receive time: 23:59:59 received at 00:00:01 goes
// to the previous day. Millis are tenths of ticks: 500 ms is 5'000'000 ticks. In the last case the
// 1 ms past 22:00 makes the gap exceed twelve hours by 10'000 ticks, so the date moves back one
// day.
TEST(ClockTest, MarketTimeTakesTheDayNearestTheReceiveTime) {
    struct {
        const char* text;
        int millis;
        TimePoint receive;
        TimePoint expected;
    } cases[] = {
        {"23:59:59", 0, At(2026, 12, 15, 0, 0, 1), At(2026, 12, 14, 23, 59, 59)},
        {"00:00:01", 0, At(2026, 12, 14, 23, 59, 59), At(2026, 12, 15, 0, 0, 1)},
        {"10:15:30", 500, At(2026, 12, 14, 10, 15, 30, 7'000'000), At(2026, 12, 14, 10, 15, 30, 5'000'000)},
        // Exactly twelve hours either way is left alone.
        {"22:00:00", 0, At(2026, 12, 14, 10, 0, 0), At(2026, 12, 14, 22, 0, 0)},
        {"00:00:00", 0, At(2026, 12, 14, 12, 0, 0), At(2026, 12, 14, 0, 0, 0)},
        {"22:00:00", 1, At(2026, 12, 14, 10, 0, 0), At(2026, 12, 13, 22, 0, 0) + 10'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MarketTimeNear(c.text, c.millis, c.receive), c.expected) << c.text;
    }
}

TEST(ClockTest, BeijingNowIsUtcPlusEightHours) {
    const auto before = std::chrono::system_clock::now().time_since_epoch();
    const TimePoint now = BeijingNow();
    const auto after = std::chrono::system_clock::now().time_since_epoch();
    // Converts to the TimePoint unit of 100 ns, 10'000'000 per second.
    const auto ticks = [](auto d) {
        return std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(d).count();
    };
    EXPECT_GE(now, ticks(before) + kBeijingOffset);
    EXPECT_LE(now, ticks(after) + kBeijingOffset);
}

// A 50 µs request still sleeps at least one whole millisecond.
TEST(ClockTest, SleepRoundsUpToWholeMillisecondsAndNeverEndsEarly) {
    for (const std::int64_t nanos : {std::int64_t{50'000}, std::int64_t{2'300'000}}) {
        const std::int64_t start = MonotonicNanos();
        SleepNanos(nanos);
        EXPECT_GE(MonotonicNanos() - start, nanos < 1'000'000 ? 1'000'000 : nanos);
    }
    const std::int64_t start = MonotonicNanos();
    // Zero and negative durations return at once: both together take under 1 ms.
    SleepNanos(0);
    SleepNanos(-5);
    EXPECT_LT(MonotonicNanos() - start, 1'000'000);
}

// The fields Python's datetime is built from: arithmetic only, the same under any zone.
TEST(ClockTest, CivilTimeShowsTheBeijingFieldsOfAnyDate) {
    // Microseconds are truncated from ticks: 1'234'567 ticks give 123'456 µs, and -11 ticks floor
    // to 999'998 µs of the previous second.
    struct Case {
        TimePoint t;
        CivilTime expected;
    };
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0, 0}},
        {At(2026, 1, 15, 9, 30, 0, 1'234'567), {2026, 1, 15, 9, 30, 0, 123'456}},
        {At(2026, 7, 15, 21, 0, 59, 9'999'999), {2026, 7, 15, 21, 0, 59, 999'999}},
        {At(2024, 2, 29, 23, 59, 59), {2024, 2, 29, 23, 59, 59, 0}},
        {At(2000, 3, 1, 0, 0, 0), {2000, 3, 1, 0, 0, 0, 0}},
        {At(1950, 7, 1, 12, 0, 0), {1950, 7, 1, 12, 0, 0, 0}},
        {At(1900, 2, 28, 18, 0, 0), {1900, 2, 28, 18, 0, 0, 0}},
        // Before 1970 the ticks of a second still count forward from its start.
        {-1, {1969, 12, 31, 23, 59, 59, 999'999}},
        {-10, {1969, 12, 31, 23, 59, 59, 999'999}},
        {-11, {1969, 12, 31, 23, 59, 59, 999'998}},
        {At(1, 1, 1, 0, 0, 0), {1, 1, 1, 0, 0, 0, 0}},
        {At(9999, 12, 31, 23, 59, 59, 9'999'999), {9999, 12, 31, 23, 59, 59, 999'999}},
    };
    for (const Case& c : cases) {
        const CivilTime got = ToCivilTime(c.t);
        const auto fields = [](const CivilTime& x) {
            return std::to_string(x.Year) + "-" + std::to_string(x.Month) + "-" + std::to_string(x.Day) +
                   " " + std::to_string(x.Hour) + ":" + std::to_string(x.Minute) + ":" +
                   std::to_string(x.Second) + "." + std::to_string(x.Microsecond);
        };
        EXPECT_EQ(fields(got), fields(c.expected)) << c.t;
    }
    // Every day of four centuries round-trips through the civil date.
    for (TimePoint day = At(1900, 1, 1, 0, 0, 0); day < At(2300, 1, 1, 0, 0, 0); day += kDay) {
        // The last tick of each day must still give that day's date, checked for about 146000
        // days.
        const CivilTime c = ToCivilTime(day + kDay - 1);
        ASSERT_EQ(At(static_cast<int>(c.Year), c.Month, c.Day, 0, 0, 0), day) << day;
    }
}

}  // namespace
}  // namespace orvalis
