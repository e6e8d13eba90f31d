// QuoteSessions: the trading calendar applied to the engine's contracts, for InSession and
// for the market-data session's off-session filter (Config.DropOffSessionQuotes).
//
// Each contract's timetable (SessionRule) is worked out once, when the contracts are loaded,
// into an array indexed like the contract table; a check is then arithmetic on that entry
// and a search of the holiday list: no lookup, allocation or lock.
//
// Thread rights.
//   Main thread: Configure and Prepare, at start-up, before the market-data thread exists
//     (and not again while it runs); InSession.
//   Market-data callback thread: Pass, the only writer of the drop count and its report
//     time.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "clock.h"
#include "records.h"
#include "trading_calendar.h"

namespace orvalis {

class QuoteSessions {
public:
    // Holidays as "yyyyMMdd" (checked by CheckConfig); `drop`: Pass lets only in-session
    // quotes through.
    void Configure(const std::vector<std::string>& holidays, bool drop);
    // Works out every listed contract's timetable.
    void Prepare();

    // True when `contract` trades continuously at `t`; false in a call auction, a break, or
    // outside its sessions, and for the null contract. A quote stamped in the second a
    // session closes counts in: the exchange's last snapshot of a session carries its
    // closing trades.
    bool InSession(Contract contract, TimePoint t) const noexcept;

    // Whether the market-data session passes `q` on: always with the filter off; with it on,
    // only a quote whose exchange time is in session. A drop is counted and reported in the
    // log at most once a minute (of receive time).
    bool Pass(const Quote& q) noexcept {
        if (!Drop || InSession(q.Instrument, q.MarketTime)) return true;
        Dropped(q);
        return false;
    }

    std::uint64_t DroppedCount() const noexcept { return Drops.load(std::memory_order_relaxed); }

private:
    void Dropped(const Quote& q) noexcept;

    TradingCalendar Calendar;
    bool Drop = false;
    std::atomic<std::uint64_t> Drops{0};
    std::uint64_t Reported = 0;  // drops the log has told of
    TimePoint ReportTime = 0;    // receive time of the last report
};

}  // namespace orvalis
