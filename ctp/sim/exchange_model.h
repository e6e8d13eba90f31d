// The simulated exchange's model of fills, one for live sessions and replays alike
// (fill_model.h chooses it): both apply it to a sequence of snapshots, the ones the
// simulator publishes live and the recorded ones in a replay, so the same snapshots and the
// same requests give the same fills.
//
// Per snapshot of an instrument, once it is the instrument's book: the trades inferred from
// it and the snapshot before (inferred_trades.h) move the queues of the resting orders at
// their prices and fill them (queue_position.h), each fill at the order's price; then the
// crossing rule fills resting orders the opposite best price reaches (matching.cpp); then
// the orders and cancels that have reached the exchange by then meet this book, in the
// order they arrived. A new order that crosses walks the shown levels (book.h), each up to
// its shown quantity less what our own orders took from this snapshot; what is left rests
// (GFD, joining its queue) or is cancelled (FAK); a FOK the shown book cannot fill whole
// fills nothing. Nothing we do moves the book: the next snapshot is as recorded (as made).
//
// Our own fills against one side in one snapshot never exceed the volume inferred on that
// side. Every fill is stamped with the time of the snapshot that caused it.
//
// Latency. A request reaches the exchange the entry latency after it was sent (by the
// clock: history's in a replay) and meets the book of its instrument's first snapshot at or
// after that; every answer of the exchange reaches the engine the response latency after it
// was made. A cancel is a request like an order, so a fill may beat it (the cancel is then
// refused: the order is finished). With an entry latency of 0 a request meets the current
// book at once, as does one naming no known instrument (the front refuses it); with a
// response latency of 0 answers are queued at once.
//
// All functions expect the world's lock held.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "ThostFtdcUserApiStruct.h"
#include "world.h"

namespace ctpsim::detail {

class TraderSession;

// Checks `m` and reads its latency journal; throws std::invalid_argument naming a bad value
// (`who` names the caller), std::runtime_error for a journal that cannot be read.
std::shared_ptr<const LatencyTable> CheckFillModel(const FillModel& m, const char* who);

// Puts `m` in force: queues and draws start afresh.
void UseModel(World& w, const FillModel& m, std::shared_ptr<const LatencyTable> latency);

// True when the model in force keeps queues (not None_).
inline bool KeepsQueues(const World& w) {
    return w.Model.Queue != QueueModel::None_;
}

// True when the model in force does anything the plain matching does not.
bool ModelActive(const World& w);

// Instrument `i` now shows `d`: see the top. `keep`: `d` goes away after the call (live), so
// it is copied for the next comparison; a replay's records stay mapped.
void OnSnapshot(World& w, std::size_t i, const CThostFtdcDepthMarketDataField& d, bool keep);

// A request as it enters the front: true when it is now on its way to the exchange (it is
// processed on arrival), false when it meets the book at once.
bool SendOrder(World& w, TraderSession& s, const CThostFtdcInputOrderField& in, int requestID,
               int rejectErrorID);
bool SendCancel(World& w, TraderSession& s, const CThostFtdcInputOrderActionField& in,
                int requestID, int rejectErrorID);

// An answer of the exchange for `s`: true when it is held for the response latency, false
// when the caller queues it at once (counted in AnswersQueued).
bool HoldAnswer(World& w, TraderSession& s, std::function<void()>& task);

// Queues the held answers due by `upTo` to their sessions, in due order.
void ReleaseAnswers(World& w, orvalis::TimePoint upTo);

// The first request on its way arrives now, against the current book (nothing is left to
// wait for: a replay's journals have ended).
void ArriveFirst(World& w);

// Everything on its way arrives and every held answer is queued, at once.
void Flush(World& w);

// `s` leaves the world: its requests and answers on the way go with it.
void ForgetSession(World& w, const TraderSession& s);

// Order `id` starts resting: it joins the queue at its price.
void JoinQueue(World& w, std::size_t id);

}  // namespace ctpsim::detail
