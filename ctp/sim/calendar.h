// Trading hours and instrument phases of the six exchanges, on a clock tests can set.
//
// Sessions, Beijing time: commodities trade 09:00-10:15, 10:30-11:30, 13:30-15:00 with an
// opening call auction 08:55-08:59; CFFEX index futures 09:30-11:30, 13:00-15:00, bond
// futures until 15:15, auction 09:25-09:29. Night sessions by product: 21:00-23:00 for
// most, 21:00-01:00 for some SHFE metals, 21:00-02:30 for gold, silver and crude oil, with
// an auction 20:55-20:59; products without one trade days only. Weekends and the given
// holidays are closed, and no night session runs before a holiday.
#pragma once

#include <map>
#include <set>
#include <string>

#include "ThostFtdcUserApiStruct.h"
#include "clock.h"

namespace ctpsim::detail {

struct CalendarState {
    bool On = false;
    bool ClockSet = false;
    orvalis::TimePoint Clock = 0;      // simulated Beijing time when ClockSet
    std::set<std::string> Holidays;    // "yyyyMMdd"
    std::map<std::string, char> Last;  // phase last announced, by "exchange/product"
};

// The calendar's time: the simulated clock, or Beijing time now.
orvalis::TimePoint CalendarNow(const CalendarState& c) noexcept;

// The phase (THOST_FTDC_IS_*) of the instrument's product at `t`.
char PhaseAt(const CalendarState& c, const CThostFtdcInstrumentField& ins, orvalis::TimePoint t);

// The phase now; Continous when trading hours are off.
char PhaseNow(const CalendarState& c, const CThostFtdcInstrumentField& ins);

// Parses "yyyyMMdd HH:MM:SS"; false on another form.
bool ParseClock(const std::string& text, orvalis::TimePoint& out);

}  // namespace ctpsim::detail
