// How the simulated exchange fills orders: latency, queue position, trades inferred from the
// snapshots and the whole shown book. One model serves both a replay (StartReplay's `fills`)
// and a live session (SetFillModel); see exchange_model.h for the rules.
#pragma once

#include <cstdint>
#include <string>

namespace ctpsim {

// How a resting order's place in the queue at its price moves.
enum class QueueModel : int {
    // The queue ahead shrinks only by trades at the order's price, and never stays above the
    // quantity now shown there.
    RiskAverse,
    // A decrease of the shown quantity that trades do not explain is taken from ahead of the
    // order with probability f(behind) / (f(behind) + f(ahead)), f(x) = x^QueuePower.
    Power,
    // The same with f(x) = log(1 + x).
    Log,
    // No queue: a resting order fills only when the opposite best price reaches it; the
    // trades at its price and the deeper levels of a recorded book are ignored. With both
    // latencies 0 (latency ignored too) this is the behaviour before the model existed.
    None_,
};

struct FillModel {
    std::int64_t EntryLatencyUs = 0;     // order or cancel to the exchange
    std::int64_t ResponseLatencyUs = 0;  // the exchange's answers back to the engine
    // An order latency journal (orders_<day>.latency): when given, both latencies come from
    // it, interpolated by send time, and the two constants above are not used.
    std::string LatencyJournal;
    QueueModel Queue = QueueModel::RiskAverse;
    double QueuePower = 2.0;  // n of the Power model
    std::uint64_t Seed = 0;   // of the Power and Log models' draws
};

}  // namespace ctpsim
