// The shared trading calendar: phases by product, nights around weekends and holidays, the
// trading day a moment belongs to and the night that opens a trading day.
#include "trading_calendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvalis {
namespace {

// Builds a moment as a day number from DaysFromCivil scaled by kDay plus the time of day. For
// example, At(2024, 6, 3, 8, 59, 30) is the day of 3 June times kDay plus 32370 seconds.
TimePoint At(std::int64_t y, int m, int d, int hh, int mm, int ss = 0, int ms = 0) {
    // The milliseconds are widened to 64 bits before they are scaled by kMillisecond.
    return DaysFromCivil(y, m, d) * kDay + ((hh * 60 + mm) * 60 + ss) * kSecond +
           std::int64_t{ms} * kMillisecond;
}

// 2024's National Day week off: 1 to 7 October (a Tuesday to a Monday).
TradingCalendar GoldenWeek() {
    // Holidays are passed as plain day numbers, in the same units DaysFromCivil returns, not as
    // moments.
    std::vector<std::int64_t> days;
    for (int d = 1; d <= 7; ++d) days.push_back(DaysFromCivil(2024, 10, d));
    TradingCalendar c;
    c.SetHolidays(days);
    return c;
}

// Name becomes the test's name suffix, so each case needs a distinct name made only of letters,
// digits and underscores.
struct PhaseCase {
    const char* Name;
    const char* Exchange;
    const char* Product;
    TimePoint T;
    SessionPhase Expected;
};

class Phases : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(Phases, by_product_and_date) {
    const PhaseCase& c = GetParam();
    // Each case builds a fresh holiday calendar, so the ordinary June dates and the October
    // holiday dates are checked against the same rules.
    EXPECT_EQ(GoldenWeek().PhaseAt(SessionRuleFor(c.Exchange, c.Product), c.T), c.Expected);
}

using P = SessionPhase;
// The night cases count from the evening before: the moment 00:59 on 4 June falls in the night of
// 3 June. 30 September is the Monday before the holiday week, and 8 October is the first trading
// day after it.
INSTANTIATE_TEST_SUITE_P(
    Calendar, Phases,
    ::testing::Values(
        PhaseCase{"commodity_auction", "SHFE", "rb", At(2024, 6, 3, 8, 57), P::AuctionOrdering},
        PhaseCase{"commodity_match", "SHFE", "rb", At(2024, 6, 3, 8, 59, 30), P::AuctionMatch},
        PhaseCase{"commodity_break", "DCE", "m", At(2024, 6, 3, 10, 20), P::Break},
        PhaseCase{"index_opens_later", "CFFEX", "IF", At(2024, 6, 3, 9, 27), P::AuctionOrdering},
        PhaseCase{"bond_until_1515", "CFFEX", "T", At(2024, 6, 3, 15, 10), P::Continuous},
        PhaseCase{"index_closed_1510", "CFFEX", "IF", At(2024, 6, 3, 15, 10), P::Closed},
        PhaseCase{"exchange_left_out", "", "IF", At(2024, 6, 3, 15, 10), P::Closed},
        PhaseCase{"night_auction", "DCE", "m", At(2024, 6, 3, 20, 56), P::AuctionOrdering},
        PhaseCase{"night_to_2300", "DCE", "m", At(2024, 6, 3, 23, 0), P::Closed},
        PhaseCase{"night_to_0100", "SHFE", "cu", At(2024, 6, 4, 0, 59), P::Continuous},
        PhaseCase{"friday_night_to_0230", "INE", "sc", At(2024, 6, 8, 2, 29), P::Continuous},
        PhaseCase{"saturday_0230", "INE", "sc", At(2024, 6, 8, 2, 30), P::Closed},
        PhaseCase{"days_only_product", "DCE", "jd", At(2024, 6, 3, 21, 30), P::Closed},
        PhaseCase{"gfex_days_only", "GFEX", "si", At(2024, 6, 3, 21, 30), P::Closed},
        PhaseCase{"no_night_before_holiday", "SHFE", "rb", At(2024, 9, 30, 21, 30), P::Closed},
        PhaseCase{"holiday", "SHFE", "rb", At(2024, 10, 2, 10, 0), P::Closed},
        PhaseCase{"night_after_holiday", "SHFE", "rb", At(2024, 10, 8, 21, 30), P::Continuous}),
    [](const ::testing::TestParamInfo<PhaseCase>& info) { return std::string(info.param.Name); });

// Uses a default calendar with no holidays set. The moment 15:00:00.500 still counts as in
// session, but 15:00:01 does not.
TEST(TradingCalendar, the_closing_second_counts_as_in_session) {
    const TradingCalendar c;
    const SessionRule rb = SessionRuleFor("SHFE", "rb");
    EXPECT_TRUE(c.InContinuousSession(rb, At(2024, 6, 3, 15, 0, 0, 500)));
    EXPECT_FALSE(c.InContinuousSession(rb, At(2024, 6, 3, 15, 0, 1)));
    EXPECT_FALSE(c.InContinuousSession(rb, At(2024, 6, 3, 8, 59, 59)));  // auction match
    EXPECT_TRUE(c.InContinuousSession(rb, At(2024, 6, 3, 9, 0)));
}

TEST(TradingCalendar, trading_days_and_their_nights_skip_weekends_and_holidays) {
    const TradingCalendar c = GoldenWeek();
    // This gives a moment at midnight, while NightDateOf and HasNight take and return bare day
    // numbers.
    const auto day = [](int y, int m, int d) { return DaysFromCivil(y, m, d) * kDay; };
    EXPECT_EQ(c.TradingDayOf(At(2024, 6, 3, 14, 0)), day(2024, 6, 3));
    EXPECT_EQ(c.TradingDayOf(At(2024, 6, 7, 21, 0)), day(2024, 6, 10));  // Friday night
    EXPECT_EQ(c.TradingDayOf(At(2024, 6, 8, 1, 0)), day(2024, 6, 10));   // after midnight
    // Evening hours on 30 September belong to 8 October, because 1 to 7 October are holidays.
    EXPECT_EQ(c.TradingDayOf(At(2024, 9, 30, 20, 0)), day(2024, 10, 8));
    EXPECT_EQ(c.NightDateOf(DaysFromCivil(2024, 6, 10)), DaysFromCivil(2024, 6, 7));
    // NightDateOf still names 30 September as the night that opens 8 October, even though the next
    // line shows that night has no session.
    EXPECT_EQ(c.NightDateOf(DaysFromCivil(2024, 10, 8)), DaysFromCivil(2024, 9, 30));
    EXPECT_FALSE(c.HasNight(DaysFromCivil(2024, 9, 30)));
    EXPECT_TRUE(c.HasNight(DaysFromCivil(2024, 6, 7)));
}

// ParseDate writes its result through the out-parameter. The year 2024 is a leap year, so 29
// February is accepted, while the same date in 2023 is rejected. Bad months, a zero day, seven
// digits, separators and letters are also rejected.
TEST(TradingCalendar, parses_only_real_dates) {
    std::int64_t day = 0;
    EXPECT_TRUE(ParseDate("20240229", day));
    EXPECT_EQ(day, DaysFromCivil(2024, 2, 29));
    for (const char* bad :
         {"20230229", "20241301", "20240100", "2024061", "2024-6-1", "abcdefgh"}) {
        EXPECT_FALSE(ParseDate(bad, day)) << bad;
    }
}

}  // namespace
}  // namespace orvalis
