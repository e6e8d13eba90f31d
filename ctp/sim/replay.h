// Replay of recorded quote journals through the simulated front.
//
// StartReplay loads the journals and arms the replay: automatic quotes stop (no other quote
// may be sent until it ends), query flow control is off (SetQueryFlowControl turns it on
// again), the world's trading day becomes the journals' first, and the
// process clock (replay_feed.h: the engine's BeijingNow and the simulator's own) shows
// history from the first snapshot's receive stamp on. The snapshots start once a market-data
// session has logged in and subscribed; they are merged from all journals by receive stamp
// (recorded order within a journal), and each is handed to that session's
// OnRtnDepthMarketData exactly as recorded when the session subscribes its code.
//
// The engine's main loop drives the replay through the feed's Step (replay_feed.h), on its
// own thread, whenever it has finished with everything before. Step takes the next event in
// time order: an answer of the exchange falling due (response latency), the next snapshot,
// or, after the last snapshot, a request still on its way. Answers due at a snapshot's time
// go before it. Per snapshot, in this order: the clock moves to its receive stamp (at
// recorded pace times `speed`, or at once when `speed` is 0); the instrument's book becomes
// the recorded one (five levels with their shown sizes, last price, limits, volume,
// turnover, open interest; the best level only under QueueModel::None_); the exchange model
// (exchange_model.h, `fills`) moves queues and fills resting orders and the requests that
// have arrived meet the book; the answers made without response latency reach the engine
// first; then the snapshot is delivered. With no entry latency an order sent in OnQuote
// meets the book of that quote. No snapshot is dropped and each one's consequences come in
// one order, run after run (the Power and Log models' draws come from `fills.Seed`).
// Without an engine's main loop calling Step, a replay does not move.
//
// At recorded pace history's clock also runs between snapshots; it never runs past the end of
// the years a journal holds (journal_format.h), whatever the pace. At the end, with
// `interruptAtEnd`, once the engine has finished with the last snapshot, SIGINT is raised as
// Ctrl+C would (the engine's Run returns) and the clock stays at the last snapshot's time;
// while a Run goes on after the end, the clock goes on from there at the replay's pace (the
// wall clock's with `speed` 0), so delay tasks still fall due. StopReplay (and Reset) end a
// replay early and give the clock back to the system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ThostFtdcUserApiStruct.h"
#include "fill_model.h"

namespace ctpsim {

// Arms a replay of `paths` (see above); returns the number of snapshots. The journals stay
// mapped (journal_reader.h) until the replay is replaced; only an index of 8 bytes a
// snapshot is made. Throws std::invalid_argument for no path or a speed that is negative or
// not finite, std::runtime_error naming the file for one that cannot be read, holds no whole
// record (Run would wait for ever) or a damaged one, std::invalid_argument for a bad fill
// model and std::runtime_error naming its latency journal when that cannot be read, and
// std::logic_error while another replay runs. While it runs `fills` is the exchange model in
// force; when it ends the live sessions' (SetFillModel) is again.
std::int64_t StartReplay(const std::vector<std::string>& paths, double speed = 0.0,
                         bool interruptAtEnd = true, const FillModel& fills = FillModel());

struct ReplayProgress {
    std::int64_t Total = 0;      // snapshots armed
    std::int64_t Delivered = 0;  // handed over so far
    bool Started = false;        // a session subscribed and the snapshots flow
    bool Done = false;           // every snapshot handed over (or the replay stopped)
};
ReplayProgress GetReplayProgress();

// Waits until the replay is done; false on timeout.
bool WaitReplay(int timeoutMs);

// Ends a running or armed replay: no further snapshot, the system clock again.
void StopReplay();

// Every fill of the trading day so far, all accounts, in the order they happened (for the
// end-of-replay report).
std::vector<CThostFtdcTradeField> GetTrades();

}  // namespace ctpsim
