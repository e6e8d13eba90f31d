// A resting order's place in the queue at its price.
//
// An order that starts resting joins the back of its price's queue: the quantity the book
// shows there (on its own side) is ahead of it, none when its price is not shown (a new
// level, or inside the spread). With each later snapshot, the volume traded at its price
// (inferred_trades.h) comes off the front of the queue first; what passes the lots ahead
// reaches the order and fills it. Volume traded beyond its price on its side means the
// whole level was taken: nothing stays ahead and all of it reaches the order. Then a fall of
// the shown quantity that the trades do not explain (cancellations) moves the order by the
// model: RiskAverse never counts it as ahead of the order; Power and Log take all of it from
// ahead with probability f(behind) / (f(behind) + f(ahead)), else from behind (and from
// ahead only what exceeds the lots behind). Whatever the model, no more lots stay ahead than
// the level now shows. A price beyond the shown levels (five levels deep and further off) is
// not seen, and its queue is left as it was.
#pragma once

#include <cstdint>

#include "fill_model.h"

namespace ctpsim::detail {

// The Power and Log models' draws: a small seeded generator (splitmix64), the same numbers
// for the same seed on every machine.
class QueueDraw {
  public:
    explicit QueueDraw(std::uint64_t seed = 0) noexcept : state_(seed) {}
    // Uniform in [0, 1).
    double Next() noexcept {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }

  private:
    std::uint64_t state_;
};

// What one snapshot did at a resting order's price, on its side.
struct LevelChange {
    int ShownBefore = 0;   // shown at its price in the earlier snapshot
    int ShownNow = 0;      // shown there now
    bool Seen = true;      // its price lies within the levels shown now
    int Traded = 0;        // lots traded at its price
    int Through = 0;       // lots traded beyond its price on its side
};

// The probability that an unexplained fall is taken from ahead (Power, Log).
double AheadShare(const FillModel& model, double ahead, double behind) noexcept;

// Moves `ahead` by one snapshot's change; returns the lots that reached the order.
int AdvanceQueue(const FillModel& model, QueueDraw& draw, std::int64_t& ahead,
                 const LevelChange& c) noexcept;

}  // namespace ctpsim::detail
