// Trades inferred from two snapshots of one instrument. CTP sends no trade prints: what traded
// between two snapshots is the difference of their cumulative Volume, at an average price
// that the difference of Turnover gives.
//
// Turnover's convention. Turnover is money, price x lots x VolumeMultiple, on every exchange,
// CZCE included; CZCE's AveragePrice is the one that differs (a plain price there, times the
// multiplier elsewhere), and it is not used here. Should a front send turnover as price x
// lots, the average would come out VolumeMultiple times too small: of the two readings
// (dividing by the multiplier or not) the one nearer the earlier book's prices is taken, so
// either convention is read right. Without turnover the average is the earlier mid.
//
// Sides. The volume is split between the bid and the ask side of the earlier snapshot by where
// the average lies: at or below the earlier best bid all of it sold into the bids, at or
// above the earlier best ask all of it bought from the asks, in between in proportion (at
// the mid half each). With one side shown all of it goes there.
//
// Levels. Each side's volume is attributed to the earlier snapshot's levels from its best:
// a level that the later book no longer shows at that price or better (it was traded away)
// takes up to its shown quantity and the rest goes deeper; the first level still shown (the
// later best or beyond) takes all that is left. Volume beyond every earlier level stays at
// the last one.
//
// A snapshot of another trading day, or with a lower Volume (a reset), is not compared: the
// comparison starts afresh from it.
#pragma once

#include <cstdint>

#include "ThostFtdcUserApiStruct.h"

namespace ctpsim::detail {

inline constexpr int kShownLevels = 5;

// One snapshot's book in ticks: levels from the best, Bids and Asks of them shown.
struct ShownBook {
    std::int64_t Bid[kShownLevels] = {};
    std::int64_t Ask[kShownLevels] = {};
    int BidSize[kShownLevels] = {};
    int AskSize[kShownLevels] = {};
    int Bids = 0;
    int Asks = 0;
};

// The book of `d` with prices in ticks of `tick`; a level ends its side at the first missing
// price or size. `levels` limits the levels read (1: the best only).
void ReadShownBook(const CThostFtdcDepthMarketDataField& d, double tick, int levels,
                   ShownBook& out);

// Lots traded at each level of the earlier book, by side.
struct TradedLevels {
    int Bid[kShownLevels] = {};  // sold into the earlier bid levels
    int Ask[kShownLevels] = {};  // bought from the earlier ask levels
    int BidLots = 0;
    int AskLots = 0;
};

// The trades between `before` and `after` (books `was` and `now`, read alike), attributed
// as above. False, with nothing traded, when the two are not comparable or nothing traded.
bool InferTrades(const CThostFtdcDepthMarketDataField& before, const ShownBook& was,
                 const CThostFtdcDepthMarketDataField& after, const ShownBook& now, double tick,
                 double multiple, TradedLevels& out);

}  // namespace ctpsim::detail
