// ReplayFeed: how a market-data feed that replays history drives the engine.
//
// A library loaded into the process (a simulated front replaying recorded journals) may
// define orvalis_replay_feed(); the engine looks it up once, at load, as a weak symbol, and
// never learns more about who provides it. While Now is not 0:
//   - the engine's clock (BeijingNow, so Now(), TradingDay(), delay tasks, send times)
//     reads Now instead of the system clock: history's time;
//   - the market-data session never drops a snapshot: it waits until the main loop has
//     finished with everything before (quotes, trading events, delay tasks due by Now) and
//     returns only once the strategy's OnQuote for it has returned, so each snapshot's
//     consequences come in one order, run after run.
// Pending counts trading answers the feed's front has queued and not yet delivered; the
// engine waits for it to reach 0 as part of "everything before".
//
// Threads: the feed's own threads write both; any engine thread reads them.
#pragma once

#include <atomic>
#include <cstdint>

namespace orvalis {

struct ReplayFeed {
    std::atomic<std::int64_t> Now{0};      // TimePoint of the replay; 0: live, not replaying
    std::atomic<std::int64_t> Pending{0};  // trading answers queued, not yet delivered
};

// The process's replay feed, or nullptr when no loaded library provides one.
ReplayFeed* TheReplayFeed() noexcept;

}  // namespace orvalis

extern "C" orvalis::ReplayFeed* orvalis_replay_feed() __attribute__((weak));
