// Trading hours and instrument phases of the six exchanges, on a clock tests can set. The
// sessions themselves are the shared trading calendar's (trading_calendar.h).
#pragma once

#include <map>
#include <string>

#include "ThostFtdcUserApiStruct.h"
#include "clock.h"
#include "trading_calendar.h"

namespace ctpsim::detail {

struct CalendarState {
    bool On = false;
    bool ClockSet = false;
    orvalis::TimePoint Clock = 0;      // simulated Beijing time when ClockSet
    orvalis::TradingCalendar Days;     // weekends and the holidays set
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
