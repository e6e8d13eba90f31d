// ReplayFeed: how a market-data feed that replays history drives the engine.
//
// A library loaded into the process (a simulated front replaying recorded journals) may
// define orvalis_replay_feed(); the engine looks it up once, at load, as a weak symbol, and
// never learns more about who provides it. While Now is not 0:
//   - the engine's clock (BeijingNow, so Now(), TradingDay(), delay tasks, send times)
//     reads Now instead of the system clock: history's time;
//   - the engine's main loop drives the replay: whenever it has handled everything so far
//     (quotes, trading answers, delay tasks due by Now), it calls Step, and the feed moves
//     on by one snapshot on the main loop's own thread, calling the market-data session's
//     OnRtnDepthMarketData from inside Step. No snapshot is dropped and no hand-over
//     between threads paces the replay; each snapshot's consequences come in one order,
//     run after run, and an order sent from OnQuote meets the book of that quote (or, with
//     an exchange latency, of the first snapshot after its arrival).
// Pending counts trading answers the feed's front has queued and not yet delivered; the
// main loop counts the feed's answers as part of "everything so far" until it is 0, and
// runs no delay task meanwhile, so tasks and answers never interleave by chance. Answers
// the front holds back for a response latency are not queued yet: Step queues them once
// history's clock reaches their time, before any later snapshot. While Pending is not 0 the
// main loop calls Deliver (when the feed has one): the front hands its queued answers over on
// the main loop's own thread, calling the trading session's callbacks from inside Deliver, so
// no thread has to be woken and waited for per answer; false when it had none to hand over
// then (they are on the front's own thread).
//
// Threads: Now and Pending are written by the feed (Step, Deliver and its front's threads)
// and read by any engine thread; Step and Deliver are called by the engine's main loop only.
#pragma once

#include <atomic>
#include <cstdint>

namespace orvalis {

enum class ReplayStep : std::uint8_t {
    Waiting,  // nothing to do yet: not started, or the next snapshot is not due (paced)
    Stepped,  // moved on: a snapshot was applied or handed over
    Ended,    // no snapshot left, or the replay was stopped
};

struct ReplayFeed {
    std::atomic<std::int64_t> Now{0};      // TimePoint of the replay; 0: live, not replaying
    std::atomic<std::int64_t> Pending{0};  // trading answers queued, not yet delivered
    ReplayStep (*Step)() noexcept = nullptr;
    bool (*Deliver)() noexcept = nullptr;
};

// The process's replay feed, or nullptr when no loaded library provides one.
ReplayFeed* TheReplayFeed() noexcept;

// History's time while a feed replays it (a TimePoint), else 0.
inline std::int64_t ReplayedNow() noexcept {
    const ReplayFeed* const feed = TheReplayFeed();
    return feed != nullptr ? feed->Now.load(std::memory_order_acquire) : 0;
}

// True while history's clock runs: a replay is armed or under way.
inline bool ReplayingHistory() noexcept {
    return ReplayedNow() != 0;
}

}  // namespace orvalis

extern "C" orvalis::ReplayFeed* orvalis_replay_feed() __attribute__((weak));
