// Trades inferred from two snapshots.
#include "inferred_trades.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace ctpsim::detail {

namespace {

// A price counts only when it is positive, below 1e15 and not DBL_MAX.
bool Priced(double p) {
    return p != DBL_MAX && p > 0 && p < 1e15;
}

// Attributes `lots` to one side's earlier levels (see the header); `gone(k)` is true when
// level k is no longer shown at its price or better.
template <class Gone>
void Attribute(int lots, const std::int64_t* price, const int* size, int levels, Gone gone,
               int* out) {
    // Walks levels from the best: a gone level takes at most its shown size, a level still shown
    // takes everything left, and the last level takes the remainder whatever its state. Example: 7
    // lots, sizes 3 and 10, level 0 gone: level 0 gets 3, level 1 gets 4.
    for (int k = 0; k < levels && lots > 0; ++k) {
        const bool last = k + 1 == levels;
        const int here = last || !gone(price[k]) ? lots : std::min(lots, size[k]);
        out[k] += here;
        lots -= here;
    }
}

}  // namespace

void ReadShownBook(const CThostFtdcDepthMarketDataField& d, double tick, int levels,
                   ShownBook& out) {
    const double bid[kShownLevels] = {d.BidPrice1, d.BidPrice2, d.BidPrice3, d.BidPrice4,
                                      d.BidPrice5};
    const double ask[kShownLevels] = {d.AskPrice1, d.AskPrice2, d.AskPrice3, d.AskPrice4,
                                      d.AskPrice5};
    const int bidSize[kShownLevels] = {d.BidVolume1, d.BidVolume2, d.BidVolume3, d.BidVolume4,
                                       d.BidVolume5};
    const int askSize[kShownLevels] = {d.AskVolume1, d.AskVolume2, d.AskVolume3, d.AskVolume4,
                                       d.AskVolume5};
    out = ShownBook{};
    // Reading stops at the first level with no price or size, so Bids counts an unbroken run from
    // the best.
    for (int k = 0; k < levels && Priced(bid[k]) && bidSize[k] > 0; ++k) {
        // Rounding puts a price off the tick grid on the nearest tick.
        out.Bid[k] = std::llround(bid[k] / tick);
        out.BidSize[k] = bidSize[k];
        out.Bids = k + 1;
    }
    for (int k = 0; k < levels && Priced(ask[k]) && askSize[k] > 0; ++k) {
        out.Ask[k] = std::llround(ask[k] / tick);
        out.AskSize[k] = askSize[k];
        out.Asks = k + 1;
    }
}

bool InferTrades(const CThostFtdcDepthMarketDataField& before, const ShownBook& was,
                 const CThostFtdcDepthMarketDataField& after, const ShownBook& now, double tick,
                 double multiple, TradedLevels& out) {
    out = TradedLevels{};
    if (std::strncmp(before.TradingDay, after.TradingDay, sizeof after.TradingDay) != 0) {
        return false;
    }
    const int lots = after.Volume - before.Volume;
    // No rise in volume, or an earlier book with no levels, leaves nothing to attribute.
    if (lots <= 0 || (was.Bids == 0 && was.Asks == 0)) return false;

    const double bid = was.Bids > 0 ? static_cast<double>(was.Bid[0]) : 0;
    const double ask = was.Asks > 0 ? static_cast<double>(was.Ask[0]) : 0;
    // With one side empty, the mid is the other side's best.
    const double mid = was.Bids == 0 ? ask : was.Asks == 0 ? bid : (bid + ask) / 2;
    // The average in ticks, by the reading of Turnover nearer the earlier book.
    double average = mid;
    const double money = after.Turnover - before.Turnover;
    if (money > 0 && std::isfinite(money) && tick > 0) {
        const double plain = money / lots / tick;
        const double scaled = multiple > 0 ? plain / multiple : plain;
        // Takes the reading with the smaller absolute log ratio to the mid. Example: mid 1000
        // ticks, multiplier 10, plain 10000: scaled is 1000, log ratio 0, so scaled wins.
        average = std::fabs(std::log(scaled / mid)) <= std::fabs(std::log(plain / mid)) ? scaled
                                                                                      : plain;
    }
    int askLots;
    if (was.Bids == 0 || average >= ask) {
        // With no asks shown, ask is 0 and this branch is taken when there are bids; the Asks
        // check then sends every lot to the bids.
        askLots = was.Asks > 0 ? lots : 0;
    } else if (was.Asks == 0 || average <= bid) {
        askLots = 0;
    } else {
        // Example: bid 100, ask 102, average 101.5, 4 lots: 4 x 1.5 / 2 = 3 lots bought from the
        // asks and 1 sold into the bids.
        askLots = static_cast<int>(std::lround(lots * (average - bid) / (ask - bid)));
    }
    out.AskLots = askLots;
    out.BidLots = lots - askLots;
    // A bid level is gone when the later best bid is below it (or no bid is shown).
    Attribute(
        out.BidLots, was.Bid, was.BidSize, was.Bids,
        [&](std::int64_t p) { return now.Bids == 0 || now.Bid[0] < p; }, out.Bid);
    // An ask level is gone when the later best ask is above it, or no ask is shown.
    Attribute(
        out.AskLots, was.Ask, was.AskSize, was.Asks,
        [&](std::int64_t p) { return now.Asks == 0 || now.Ask[0] > p; }, out.Ask);
    return true;
}

}  // namespace ctpsim::detail
