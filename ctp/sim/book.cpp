// The book's depth.
#include "book.h"

#include <algorithm>
#include <cfloat>

#include "market.h"
#include "world.h"

namespace ctpsim::detail {

namespace {

// Returns ShownSize when it is positive; otherwise a size from 100 to 999, since Rng() % 900 lies
// in 0..899.
int RandomSize(World& w) {
    return w.ShownSize > 0 ? w.ShownSize : 100 + static_cast<int>(w.Rng() % 900);
}

// A recorded price counts only when it is not DBL_MAX (FillDepth's empty-level marker), is
// positive and lies below 1e15.
bool Priced(double p) {
    return p != DBL_MAX && p > 0 && p < 1e15;
}

// Reads the pending record into the market's own Depth, not into a copy. The record is read once:
// Unread is then null and Recorded stays set until RenewDepth.
Depth& Read(Instrument& ins) {
    if (ins.M.Deeper.Unread != nullptr) ReadRecordedDepth(ins, ins.M.Deeper);
    return ins.M.Deeper;
}

}  // namespace

// Precondition: d.Unread is not null. It is dereferenced before being cleared, and every caller
// checks it first.
void ReadRecordedDepth(const Instrument& ins, Depth& d) {
    const CThostFtdcDepthMarketDataField& r = *d.Unread;
    d.Unread = nullptr;
    d.Recorded = true;
    const double bid[kDeeperLevels] = {r.BidPrice2, r.BidPrice3, r.BidPrice4, r.BidPrice5};
    const double ask[kDeeperLevels] = {r.AskPrice2, r.AskPrice3, r.AskPrice4, r.AskPrice5};
    const int bidSize[kDeeperLevels] = {r.BidVolume2, r.BidVolume3, r.BidVolume4, r.BidVolume5};
    const int askSize[kDeeperLevels] = {r.AskVolume2, r.AskVolume3, r.AskVolume4, r.AskVolume5};
    // A side ends at its first missing level.
    bool bids = ins.M.BidVolume > 0, asks = ins.M.AskVolume > 0;
    // `bids` and `asks` only ever turn false, so a side ends at its first unpriced or sizeless
    // level. For example, an unpriced level 3 zeroes levels 3 to 5 even if level 4 is priced. An
    // empty best level (volume 0) zeroes all four deeper levels.
    for (int k = 0; k < kDeeperLevels; ++k) {
        bids = bids && Priced(bid[k]) && bidSize[k] > 0;
        asks = asks && Priced(ask[k]) && askSize[k] > 0;
        d.BidTicks[k] = bids ? NearestTicks(ins, bid[k]) : 0;
        d.AskTicks[k] = asks ? NearestTicks(ins, ask[k]) : 0;
        // Left starts equal to the shown volume. It is what Sweep may still take from the level.
        d.BidVolume[k] = d.BidLeft[k] = bids ? bidSize[k] : 0;
        d.AskVolume[k] = d.AskLeft[k] = asks ? askSize[k] : 0;
    }
}

// Without a record, levels lie one tick apart: with Bid 5000 and Ask 5001, k=2 gives 4998 and
// 5003. Limits are not checked here; callers check them.
std::int64_t LevelTicks(const Instrument& ins, bool bid, int k) {
    const Market& m = ins.M;
    if (k == 0) return bid ? m.Bid : m.Ask;
    if (m.Deeper.Recorded) return bid ? m.Deeper.BidTicks[k - 1] : m.Deeper.AskTicks[k - 1];
    return bid ? m.Bid - k : m.Ask + k;
}

int ShownAt(Instrument& ins, bool bid, std::int64_t ticks, bool& seen) {
    const Depth& d = Read(ins);
    const Market& m = ins.M;
    seen = true;
    // A bid side with a positive Lock, an ask side with a negative Lock, or an empty best level
    // shows nothing, and `seen` stays true.
    if (bid ? d.Lock > 0 || m.BidVolume <= 0 : d.Lock < 0 || m.AskVolume <= 0) return 0;
    std::int64_t worst = 0;
    for (int k = 0; k <= kDeeperLevels; ++k) {
        const std::int64_t p = LevelTicks(ins, bid, k);
        const int size = k == 0 ? (bid ? m.BidVolume : m.AskVolume)
                                : (bid ? d.BidVolume[k - 1] : d.AskVolume[k - 1]);
        // The side ends before this level, so the whole side is known and an unmatched price has
        // nothing on it.
        if (size <= 0 || (bid ? p < m.Lower : p > m.Upper)) return 0;  // the whole side shown
        if (p == ticks) return size;
        worst = p;
    }
    // Reached only when all five levels exist. With bids at 5000..4996, 4990 lies beyond the worst
    // level (seen false), while 4998.5-style gaps or a price better than the best give seen true
    // and size 0.
    seen = bid ? ticks > worst : ticks < worst;
    return 0;
}

// Any unread record is dropped and Recorded cleared, so deeper prices fall back to one tick apart.
// Lock is left as it is.
void RenewDepth(World& w, Instrument& ins) {
    Depth& d = ins.M.Deeper;
    d.Recorded = false;
    d.Unread = nullptr;
    for (int k = 0; k < kDeeperLevels; ++k) {
        d.BidVolume[k] = d.BidLeft[k] = RandomSize(w);
        d.AskVolume[k] = d.AskLeft[k] = RandomSize(w);
    }
}

// Works on a copy, so a pending record is read again on each call and never cached into the
// instrument.
void FillDepth(const Instrument& ins, double (&bidPrice)[5], int (&bidVolume)[5],
               double (&askPrice)[5], int (&askVolume)[5]) {
    const Market& m = ins.M;
    Depth d = m.Deeper;
    if (d.Unread != nullptr) ReadRecordedDepth(ins, d);
    for (int k = 0; k <= kDeeperLevels; ++k) {
        const std::int64_t bid = k == 0 ? m.Bid : d.Recorded ? d.BidTicks[k - 1] : m.Bid - k;
        const std::int64_t ask = k == 0 ? m.Ask : d.Recorded ? d.AskTicks[k - 1] : m.Ask + k;
        const int bidSize = k == 0 ? m.BidVolume : d.BidVolume[k - 1];
        const int askSize = k == 0 ? m.AskVolume : d.AskVolume[k - 1];
        // The simulator's own levels show even at size 0 while inside the limit. Recorded levels
        // with no size are hidden.
        const bool bidShown = d.Lock >= 0 && bid >= m.Lower && (!d.Recorded || bidSize > 0);
        const bool askShown = d.Lock <= 0 && ask <= m.Upper && (!d.Recorded || askSize > 0);
        bidPrice[k] = bidShown ? PriceOf(ins, bid) : DBL_MAX;
        bidVolume[k] = bidShown ? bidSize : 0;
        askPrice[k] = askShown ? PriceOf(ins, ask) : DBL_MAX;
        askVolume[k] = askShown ? askSize : 0;
    }
}

// Collects the reachable levels first, then takes from them, so an all-or-nothing refusal changes
// nothing.
int Sweep(Instrument& ins, bool buy, std::int64_t limit, int want, bool allOrNothing,
          LevelFill (&out)[kDeeperLevels + 1]) {
    Market& m = ins.M;
    Depth& d = Read(ins);
    // A side locked away has nothing to take.
    if ((buy && d.Lock > 0) || (!buy && d.Lock < 0)) return 0;
    // Pointers into the market's best-level Left and the depth's Left arrays. Taking lots lowers
    // what later orders can take until RenewDepth refills them.
    int* left[kDeeperLevels + 1];
    std::int64_t price[kDeeperLevels + 1];
    int levels = 0;
    for (int k = 0; k <= kDeeperLevels; ++k) {
        if (k > 0 && d.Recorded && (buy ? d.AskVolume : d.BidVolume)[k - 1] <= 0) break;
        const std::int64_t p = LevelTicks(ins, !buy, k);
        // A buy limited at 5003 against asks at 5001..5005 reaches only 5001, 5002 and 5003.
        if (buy ? (p > limit || p > m.Upper) : (p < limit || p < m.Lower)) break;
        price[levels] = p;
        left[levels] = k == 0 ? (buy ? &m.AskLeft : &m.BidLeft)
                              : (buy ? &d.AskLeft[k - 1] : &d.BidLeft[k - 1]);
        ++levels;
    }
    if (allOrNothing) {
        int there = 0;
        for (int k = 0; k < levels; ++k) there += *left[k];
        if (there < want) return 0;
    }
    int fills = 0;
    for (int k = 0; k < levels && want > 0; ++k) {
        const int lots = std::min(want, *left[k]);
        // A level emptied by earlier orders is skipped, but deeper levels are still tried.
        if (lots <= 0) continue;
        *left[k] -= lots;
        want -= lots;
        // At most kDeeperLevels + 1 fills, one per reachable level, so `out` cannot overflow.
        out[fills++] = {price[k], lots};
    }
    return fills;
}

}  // namespace ctpsim::detail
