// The exchanges' trading calendar.
#include "trading_calendar.h"

#include <algorithm>

namespace orvalis {

namespace {

// Time of day in 100 ns ticks; hours past 24 count into the next calendar day, so At(25, 0) is
// 01:00 after midnight, 90 000 s from the night's midnight.
constexpr TimePoint At(int h, int m) {
    return (std::int64_t{h} * 60 + m) * 60 * kSecond;
}

// Half-open [From, To): neighbouring spans meet without overlap, so 08:59:00 is AuctionMatch, not
// AuctionOrdering.
struct Span {
    TimePoint From, To;  // time of day, To exclusive
    SessionPhase Phase;
};

using P = SessionPhase;

// Spans in time order, breaks listed too; a time of day outside every span makes PhaseIn report
// not found, and PhaseAt then tries the night session.
constexpr Span kCommodityDay[] = {
    {At(8, 55), At(8, 59), P::AuctionOrdering}, {At(8, 59), At(9, 0), P::AuctionMatch},
    {At(9, 0), At(10, 15), P::Continuous},      {At(10, 15), At(10, 30), P::Break},
    {At(10, 30), At(11, 30), P::Continuous},    {At(11, 30), At(13, 30), P::Break},
    {At(13, 30), At(15, 0), P::Continuous},
};
constexpr Span kIndexDay[] = {
    {At(9, 25), At(9, 29), P::AuctionOrdering}, {At(9, 29), At(9, 30), P::AuctionMatch},
    {At(9, 30), At(11, 30), P::Continuous},     {At(11, 30), At(13, 0), P::Break},
    {At(13, 0), At(15, 0), P::Continuous},
};
constexpr Span kBondDay[] = {
    {At(9, 25), At(9, 29), P::AuctionOrdering}, {At(9, 29), At(9, 30), P::AuctionMatch},
    {At(9, 30), At(11, 30), P::Continuous},     {At(11, 30), At(13, 0), P::Break},
    {At(13, 0), At(15, 15), P::Continuous},
};

// Products without a night session, and those whose night runs past midnight.
constexpr std::string_view kDaysOnly[] = {"jd", "lh", "fb", "bb", "AP", "CJ", "UR", "SM", "SF",
                                          "PK", "WH", "PM", "RI", "JR", "LR", "RS", "wr", "ec"};
constexpr std::string_view kNightToOne[] = {"cu", "al", "zn", "pb", "ni", "sn", "ss", "ao", "bc"};
constexpr std::string_view kNightToTwoThirty[] = {"au", "ag", "sc"};
constexpr std::string_view kBondProducts[] = {"T", "TF", "TS", "TL"};
// For market data that leaves the exchange out (the vendor's snapshots often do): the
// products whose timetable differs from a commodity's.
constexpr std::string_view kCffexProducts[] = {"IF", "IC", "IH", "IM", "T", "TF", "TS", "TL"};
// Consulted only when SessionRuleFor gets an empty exchange, to infer GFEX from the product
// letters.
constexpr std::string_view kGfexProducts[] = {"si", "lc", "ps"};

template <std::size_t N>
bool In(const std::string_view (&list)[N], std::string_view s) {
    return std::find(std::begin(list), std::end(list), s) != std::end(list);
}

// The first span containing `tod` wins; `found` tells the caller whether the day timetable covered
// it at all, since Closed is also a real answer.
template <std::size_t N>
SessionPhase PhaseIn(const Span (&spans)[N], TimePoint tod, bool& found) {
    for (const Span& s : spans) {
        if (tod >= s.From && tod < s.To) {
            found = true;
            return s.Phase;
        }
    }
    found = false;
    return P::Closed;
}

// Day 0 (1970-01-01) was a Thursday, hence +4; the second modulo keeps negative days in 0 ... 6,
// e.g. day -5 gives (-1 + 7) % 7 = 6, Saturday.
std::int64_t Weekday(std::int64_t day) {
    return ((day + 4) % 7 + 7) % 7;  // Sunday = 0
}

}  // namespace

// Stops at the first character that is not an ASCII letter; the result views `code`'s own
// characters, and is empty when the code starts with a digit.
std::string_view ProductOfCode(std::string_view code) noexcept {
    std::size_t n = 0;
    while (n < code.size() &&
           ((code[n] >= 'a' && code[n] <= 'z') || (code[n] >= 'A' && code[n] <= 'Z'))) {
        ++n;
    }
    return code.substr(0, n);
}

// An exchange that stays empty after inference counts as a commodity exchange with a night
// session; a product in no night list ends its night at 23:00.
SessionRule SessionRuleFor(std::string_view exchange, std::string_view product) noexcept {
    SessionRule r;
    if (exchange.empty()) {
        exchange = In(kCffexProducts, product) ? "CFFEX" : In(kGfexProducts, product) ? "GFEX" : "";
    }
    const bool cffex = exchange == "CFFEX";
    r.Day = !cffex                        ? DayTimetable::Commodity
            : In(kBondProducts, product) ? DayTimetable::BondFutures
                                         : DayTimetable::IndexFutures;
    const bool night = !cffex && exchange != "GFEX" && !In(kDaysOnly, product);
    r.NightEnd = !night                            ? 0
                 : In(kNightToTwoThirty, product) ? At(26, 30)
                 : In(kNightToOne, product)       ? At(25, 0)
                                                  : At(23, 0);
    return r;
}

// Sorted here so Holiday can binary-search; duplicate days do no harm.
void TradingCalendar::SetHolidays(std::vector<std::int64_t> days) {
    std::sort(days.begin(), days.end());
    holidays_ = std::move(days);
}

bool TradingCalendar::Holiday(std::int64_t day) const noexcept {
    return std::binary_search(holidays_.begin(), holidays_.end(), day);
}

bool TradingCalendar::IsTradingDate(std::int64_t day) const noexcept {
    const std::int64_t weekday = Weekday(day);
    return weekday != 0 && weekday != 6 && !Holiday(day);
}

// Walks forward past weekend days: a trading date found before any holiday means a night, e.g.
// Friday with a trading Monday; a holiday Monday gives false.
bool TradingCalendar::HasNight(std::int64_t day) const noexcept {
    if (!IsTradingDate(day)) return false;
    for (std::int64_t d = day + 1; d < day + 15; ++d) {
        if (IsTradingDate(d)) return true;
        if (Holiday(d)) return false;
    }
    return false;
}

// Tries the day timetable first (trading dates only), then the night begun this evening and the
// one begun yesterday. At 00:30 on day D with NightEnd At(25, 0): d = D gives 0.5 h, below 20:55;
// d = D - 1 gives 24.5 h, Continuous if HasNight(D - 1).
SessionPhase TradingCalendar::PhaseAt(const SessionRule& rule, TimePoint t) const noexcept {
    const std::int64_t day = DayIndex(t);
    const TimePoint tod = t - day * kDay;
    if (IsTradingDate(day)) {
        bool found = false;
        const SessionPhase phase =
            rule.Day == DayTimetable::BondFutures    ? PhaseIn(kBondDay, tod, found)
            : rule.Day == DayTimetable::IndexFutures ? PhaseIn(kIndexDay, tod, found)
                                                     : PhaseIn(kCommodityDay, tod, found);
        if (found) return phase;
    }
    if (rule.NightEnd == 0) return P::Closed;
    // The night of `d` runs from 20:55 on d to NightEnd (past midnight: into d + 1).
    for (const std::int64_t d : {day, day - 1}) {
        const TimePoint since = t - d * kDay;
        if (since < At(20, 55) || since >= rule.NightEnd || !HasNight(d)) continue;
        if (since < At(20, 59)) return P::AuctionOrdering;
        if (since < At(21, 0)) return P::AuctionMatch;
        return P::Continuous;
    }
    return P::Closed;
}

bool TradingCalendar::InContinuousSession(const SessionRule& rule, TimePoint t) const noexcept {
    // The second reading looks one second back: at 15:00:00 the span has ended, but 14:59:59 was
    // Continuous, so the answer is true.
    return PhaseAt(rule, t) == P::Continuous || PhaseAt(rule, t - kSecond) == P::Continuous;
}

// From 18:00 the next date; then weekends and holidays are skipped, at most 60 days, after which
// the day reached is returned as it stands.
TimePoint TradingCalendar::TradingDayOf(TimePoint t) const noexcept {
    std::int64_t day = DayIndex(t);
    if (t - day * kDay >= At(18, 0)) ++day;
    // Bounded: no calendar closes a month on end.
    for (int i = 0; i < 60 && !IsTradingDate(day); ++i) ++day;
    return day * kDay;
}

// The nearest trading date before `tradingDay`, searched at most 60 days back; whether that date
// has a night is not checked.
std::int64_t TradingCalendar::NightDateOf(std::int64_t tradingDay) const noexcept {
    std::int64_t day = tradingDay - 1;
    for (int i = 0; i < 60 && !IsTradingDate(day); ++i) --day;
    return day;
}

// Writes `day` only on success; February takes 29 days in leap years, so "20240229" parses and
// "20230229" is refused.
bool ParseDate(std::string_view text, std::int64_t& day) noexcept {
    if (text.size() != 8) return false;
    int v[8];
    for (std::size_t i = 0; i < 8; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v[i] = text[i] - '0';
    }
    const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    const int m = v[4] * 10 + v[5], d = v[6] * 10 + v[7];
    if (m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    constexpr int kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d > kLength[m - 1] + (m == 2 && leap)) return false;
    day = DaysFromCivil(y, m, d);
    return true;
}

}  // namespace orvalis
