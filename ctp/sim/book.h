// The book's depth: levels 2 to 5 on each side, next to the best level the market keeps,
// and the limit lock that empties one side.
//
// The simulator's own levels lie one tick apart, gapless, inside the day's limits; a level
// outside them is empty. A replayed book's levels are the recorded ones, at their recorded
// prices (gaps and all), read from the record when first needed. Sizes are renewed with
// every market update, like the best level's. An order that crosses several levels trades at
// each level's own price, one fill per level.
#pragma once

#include <cstdint>
#include <vector>

#include "ThostFtdcUserApiStruct.h"

namespace ctpsim::detail {

inline constexpr int kDeeperLevels = 4;  // levels 2..5

struct Depth {
    int BidVolume[kDeeperLevels] = {};
    int AskVolume[kDeeperLevels] = {};
    int BidLeft[kDeeperLevels] = {};
    int AskLeft[kDeeperLevels] = {};
    int Lock = 0;  // +1 locked at the upper limit (no asks), -1 at the lower (no bids)
    // A recorded book: the levels' prices are these, not one tick apart.
    bool Recorded = false;
    std::int64_t BidTicks[kDeeperLevels] = {};
    std::int64_t AskTicks[kDeeperLevels] = {};
    // The record whose levels 2 to 5 are not read yet (a replay reads them only when an
    // order needs them, which keeps a snapshot without orders cheap).
    const CThostFtdcDepthMarketDataField* Unread = nullptr;
};

// One fill of a sweep: lots at a price in ticks.
struct LevelFill {
    std::int64_t Ticks = 0;
    int Lots = 0;
};

class World;
struct Instrument;

// Reads the recorded levels 2 to 5 still unread into `d` (ins's tick).
void ReadRecordedDepth(const Instrument& ins, Depth& d);

// The price in ticks of level `k` (0: the best) of a side.
std::int64_t LevelTicks(const Instrument& ins, bool bid, int k);

// The quantity shown at `ticks` on a side (0 when no level there). `seen` is false when the
// price lies beyond the shown levels (all five shown and it is further off), where the book
// says nothing about it.
int ShownAt(Instrument& ins, bool bid, std::int64_t ticks, bool& seen);

// New sizes for levels 2 to 5 (the best level's are the market's own), all available again.
void RenewDepth(World& w, Instrument& ins);

// Writes levels 1 to 5 of both sides into the snapshot: DBL_MAX and 0 for an empty level.
void FillDepth(const Instrument& ins, double (&bidPrice)[5], int (&bidVolume)[5],
               double (&askPrice)[5], int (&askVolume)[5]);

// Takes up to `want` lots for a new order from the opposite side, best level first, while
// the level's price reaches `limit`; one LevelFill per level touched, written to `out`.
// With `allOrNothing`, nothing is taken unless all `want` lots are there. Returns the
// number of fills.
int Sweep(Instrument& ins, bool buy, std::int64_t limit, int want, bool allOrNothing,
          LevelFill (&out)[kDeeperLevels + 1]);

}  // namespace ctpsim::detail
