// The book's depth.
#include "book.h"

#include <algorithm>
#include <cfloat>

#include "market.h"
#include "world.h"

namespace ctpsim::detail {

namespace {

int RandomSize(World& w) {
    return w.ShownSize > 0 ? w.ShownSize : 100 + static_cast<int>(w.Rng() % 900);
}

}  // namespace

void RenewDepth(World& w, Instrument& ins) {
    Depth& d = ins.M.Deeper;
    for (int k = 0; k < kDeeperLevels; ++k) {
        d.BidVolume[k] = d.BidLeft[k] = RandomSize(w);
        d.AskVolume[k] = d.AskLeft[k] = RandomSize(w);
    }
}

void FillDepth(const Instrument& ins, double (&bidPrice)[5], int (&bidVolume)[5],
               double (&askPrice)[5], int (&askVolume)[5]) {
    const Market& m = ins.M;
    for (int k = 0; k <= kDeeperLevels; ++k) {
        const std::int64_t bid = m.Bid - k, ask = m.Ask + k;
        const bool bidShown = m.Deeper.Lock >= 0 && bid >= m.Lower;
        const bool askShown = m.Deeper.Lock <= 0 && ask <= m.Upper;
        bidPrice[k] = bidShown ? PriceOf(ins, bid) : DBL_MAX;
        bidVolume[k] = !bidShown ? 0 : k == 0 ? m.BidVolume : m.Deeper.BidVolume[k - 1];
        askPrice[k] = askShown ? PriceOf(ins, ask) : DBL_MAX;
        askVolume[k] = !askShown ? 0 : k == 0 ? m.AskVolume : m.Deeper.AskVolume[k - 1];
    }
}

int Sweep(Instrument& ins, bool buy, std::int64_t limit, int want, bool allOrNothing,
          LevelFill (&out)[kDeeperLevels + 1]) {
    Market& m = ins.M;
    // A side locked away has nothing to take.
    if ((buy && m.Deeper.Lock > 0) || (!buy && m.Deeper.Lock < 0)) return 0;
    int* left[kDeeperLevels + 1];
    std::int64_t price[kDeeperLevels + 1];
    int levels = 0;
    for (int k = 0; k <= kDeeperLevels; ++k) {
        const std::int64_t p = buy ? m.Ask + k : m.Bid - k;
        if (buy ? (p > limit || p > m.Upper) : (p < limit || p < m.Lower)) break;
        price[levels] = p;
        left[levels] = k == 0 ? (buy ? &m.AskLeft : &m.BidLeft)
                              : (buy ? &m.Deeper.AskLeft[k - 1] : &m.Deeper.BidLeft[k - 1]);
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
        if (lots <= 0) continue;
        *left[k] -= lots;
        want -= lots;
        out[fills++] = {price[k], lots};
    }
    return fills;
}

}  // namespace ctpsim::detail
