// The exchanges' trading calendar: when each product trades, in Beijing time.
//
// Day sessions: commodities 09:00-10:15, 10:30-11:30, 13:30-15:00 with an opening call
// auction 08:55-08:59 (orders) and 08:59-09:00 (matching); CFFEX index futures 09:30-11:30,
// 13:00-15:00, bond futures until 15:15, auction 09:25-09:30. Night sessions by product:
// 21:00-23:00 for most, 21:00-01:00 for some SHFE metals, 21:00-02:30 for gold, silver and
// crude oil, with an auction 20:55-21:00; CFFEX, GFEX and some products trade days only.
// Weekends and the given holidays are closed, and no night session runs before a holiday
// (a night runs on a trading date whose next trading date follows with no holiday between;
// a weekend alone does not stop Friday's night).
//
// A SessionRule is looked up once per contract (it compares product texts); PhaseAt and
// InContinuousSession then only do arithmetic and a search of the holiday list: no
// allocation, no lock, callable from any thread once the holidays are set.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "clock.h"

namespace orvalis {

enum class SessionPhase : char {
    Closed,           // no session now
    Break,            // between two sessions of the same trading day
    AuctionOrdering,  // call auction: orders are taken, nothing matches
    AuctionMatch,     // call auction: the exchange matches, orders are refused
    Continuous,       // continuous trading
};

enum class DayTimetable : std::uint8_t { Commodity, IndexFutures, BondFutures };

// A product's timetable: its day sessions, and the end of its night session as a time of day
// counted from the night's calendar day (past 24 h for a night ending after midnight), 0 for
// a product without one.
struct SessionRule {
    DayTimetable Day = DayTimetable::Commodity;
    TimePoint NightEnd = 0;
};

// The product of a contract code: its leading letters ("rb2410" -> "rb").
std::string_view ProductOfCode(std::string_view code) noexcept;

// The timetable of `product` on `exchange` ("SHFE", "DCE", "CZCE", "CFFEX", "INE", "GFEX");
// with the exchange empty, the one the product's letters name.
SessionRule SessionRuleFor(std::string_view exchange, std::string_view product) noexcept;

class TradingCalendar {
public:
    // Days closed besides weekends, as day indexes (DayIndex of any time on the day).
    void SetHolidays(std::vector<std::int64_t> days);

    bool IsTradingDate(std::int64_t day) const noexcept;
    // True when `day` is a trading date with a night session (for products that have one).
    bool HasNight(std::int64_t day) const noexcept;

    SessionPhase PhaseAt(const SessionRule& rule, TimePoint t) const noexcept;

    // True in continuous trading, and for the closing second after a continuous session
    // ends: the exchange's last snapshot of a session is stamped at its closing time and
    // carries the session's last trades.
    bool InContinuousSession(const SessionRule& rule, TimePoint t) const noexcept;

    // The trading day `t` belongs to, as a TimePoint at 00:00 of that date: the night (from
    // 18:00) and the early morning after it belong to the next trading date, days off to
    // the next trading date after them.
    TimePoint TradingDayOf(TimePoint t) const noexcept;

    // The calendar day of the night session that belongs to `tradingDay` (a day index): the
    // trading date before it.
    std::int64_t NightDateOf(std::int64_t tradingDay) const noexcept;

private:
    std::vector<std::int64_t> holidays_;  // sorted
    bool Holiday(std::int64_t day) const noexcept;
};

// Parses "yyyyMMdd" into a day index; false on another form or an impossible date.
bool ParseDate(std::string_view text, std::int64_t& day) noexcept;

}  // namespace orvalis
