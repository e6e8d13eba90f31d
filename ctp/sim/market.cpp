// Each instrument's simulated market.
#include "market.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "exchange_model.h"
#include "matching.h"
#include "session.h"
#include "text.h"

namespace ctpsim::detail {

// std::llround rounds halves away from zero, so with a tick of 1 a price of 3501.5 gives 3502 and
// -3501.5 gives -3502.
std::int64_t NearestTicks(const Instrument& ins, double price) {
    return static_cast<std::int64_t>(std::llround(price / ins.Info.PriceTick));
}

bool ExactTicks(const Instrument& ins, double price, std::int64_t& ticks) {
    // The negated comparison also refuses a NaN tick, not only a zero or negative one.
    if (!std::isfinite(price) || !(ins.Info.PriceTick > 0)) return false;
    const double q = price / ins.Info.PriceTick;
    // Beyond 1e15 ticks the check is refused outright, which keeps the conversion below well
    // inside the std::int64_t range.
    if (std::fabs(q) > 1e15) return false;
    ticks = static_cast<std::int64_t>(std::llround(q));
    // The tolerance is relative to the quotient: with tick 0.2, price 3500.2 gives q about 17501
    // and passes, while 3500.1 gives 17500.5 and fails. `ticks` is written even when false is
    // returned.
    return std::fabs(q - static_cast<double>(ticks)) <= 1e-6 * std::max(1.0, std::fabs(q));
}

void InitMarket(World& w, Instrument& ins, std::int64_t preTicks) {
    Market& m = ins.M;
    m = Market{};
    // A pre-settlement below one tick is raised to 1, so every price derived below is at least one
    // tick.
    if (preTicks < 1) preTicks = 1;
    const double pre = static_cast<double>(preTicks);
    m.PreSettlement = preTicks;
    // The 1e-9 absorbs floating error where the product should be whole: pre 3500 with LimitRatio
    // 0.05 gives Upper floor(3675) = 3675 and Lower ceil(3325) = 3325.
    m.Upper = static_cast<std::int64_t>(std::floor(pre * (1 + ins.LimitRatio) + 1e-9));
    m.Lower = static_cast<std::int64_t>(std::ceil(pre * (1 - ins.LimitRatio) - 1e-9));
    // Small prices still get a band: pre 5 with ratio 0.05 gives floor(5.25) = 5, which is raised
    // to 6, while Lower stays at ceil(4.75) = 5.
    m.Upper = std::max(m.Upper, preTicks + 1);
    m.Lower = std::clamp<std::int64_t>(m.Lower, 1, preTicks);
    m.Bid = preTicks;
    m.Ask = preTicks + 1;
    m.Last = preTicks;
    // Opening interest is drawn from 10000 to 99999.
    m.PreOpenInterest = 10000.0 + static_cast<double>(w.Rng() % 90000);
    m.OpenInterest = m.PreOpenInterest;
    RenewLevels(w, ins);
}

void RenewLevels(World& w, Instrument& ins) {
    Market& m = ins.M;
    // A positive ShownSize fixes both best sizes; otherwise each side draws 100 to 999 lots.
    if (w.ShownSize > 0) {
        m.BidVolume = m.AskVolume = w.ShownSize;
    } else {
        m.BidVolume = 100 + static_cast<int>(w.Rng() % 900);
        m.AskVolume = 100 + static_cast<int>(w.Rng() % 900);
    }
    // The Left counts are what fills may still take until the next renewal; MatchResting
    // decrements them.
    m.BidLeft = m.BidVolume;
    m.AskLeft = m.AskVolume;
    RenewDepth(w, ins);
}

void RecordTrade(Instrument& ins, int lots, std::int64_t ticks, bool opens) {
    Market& m = ins.M;
    m.Last = ticks;
    // Open stays 0 until the first trade, and traded ticks are at least 1, so the first trade sets
    // open, high and low together.
    if (m.Open == 0) m.Open = m.High = m.Low = ticks;
    m.High = std::max(m.High, ticks);
    m.Low = std::min(m.Low, ticks);
    m.Volume += lots;
    // Turnover is money: price times VolumeMultiple times lots.
    m.Turnover += PriceOf(ins, ticks) * ins.Info.VolumeMultiple * lots;
    m.OpenInterest = std::max(0.0, m.OpenInterest + (opens ? lots : -lots));
}

void StepMarket(World& w, Instrument& ins) {
    Market& m = ins.M;
    // The step is -1, 0 or +1 tick.
    const int move = static_cast<int>(w.Rng() % 3) - 1;
    // A locked market stays at its limit.
    if (m.Deeper.Lock == 0) {
        // Bid is capped at Upper - 1 so that the ask, one tick above, never passes Upper; std::max
        // keeps the range valid when Lower is already at Upper - 1 or above. For example, Upper
        // 3675 caps the bid at 3674 and the ask at 3675.
        m.Bid = std::clamp<std::int64_t>(m.Bid + move, m.Lower, std::max(m.Lower, m.Upper - 1));
        m.Ask = m.Bid + 1;
    }
    const int lots = 1 + static_cast<int>(w.Rng() % 20);
    // A positive Lock trades at the bid, a negative one at the ask; an unlocked market picks
    // either side at random.
    const std::int64_t at = m.Deeper.Lock > 0   ? m.Bid
                            : m.Deeper.Lock < 0 ? m.Ask
                            : (w.Rng() & 1)     ? m.Ask
                                                : m.Bid;
    // Roughly as many positions close as open.
    const int change = static_cast<int>(w.Rng() % (2 * lots + 1)) - lots;
    RecordTrade(ins, lots, at, true);
    // RecordTrade already added `lots` as opens, so subtracting them here leaves a net change of
    // `change`: lots 5 and change -2 give +5, then -5 - 2, a net of -2.
    m.OpenInterest = std::max(0.0, m.OpenInterest - lots + change);
    RenewLevels(w, ins);
}

void FillSnapshot(const World& w, const Instrument& ins, orvalis::TimePoint now,
                  CThostFtdcDepthMarketDataField& out) {
    const Market& m = ins.M;
    // The output is zeroed first so every field not set below is 0.
    out = CThostFtdcDepthMarketDataField{};
    CopyText(out.TradingDay, w.TradingDay);
    std::memcpy(out.InstrumentID, ins.Info.InstrumentID, sizeof out.InstrumentID);
    std::memcpy(out.ExchangeID, ins.Info.ExchangeID, sizeof out.ExchangeID);
    std::memcpy(out.ExchangeInstID, ins.Info.ExchangeInstID, sizeof out.ExchangeInstID);
    out.LastPrice = PriceOf(ins, m.Last);
    out.PreSettlementPrice = PriceOf(ins, m.PreSettlement);
    out.PreClosePrice = out.PreSettlementPrice;
    out.PreOpenInterest = m.PreOpenInterest;
    // Values the market has not made yet are DBL_MAX, as fronts send them.
    out.OpenPrice = m.Open ? PriceOf(ins, m.Open) : DBL_MAX;
    out.HighestPrice = m.Open ? PriceOf(ins, m.High) : DBL_MAX;
    out.LowestPrice = m.Open ? PriceOf(ins, m.Low) : DBL_MAX;
    out.Volume = m.Volume;
    out.Turnover = m.Turnover;
    out.OpenInterest = m.OpenInterest;
    out.ClosePrice = DBL_MAX;
    out.SettlementPrice = DBL_MAX;
    out.UpperLimitPrice = PriceOf(ins, m.Upper);
    out.LowerLimitPrice = PriceOf(ins, m.Lower);
    out.PreDelta = DBL_MAX;
    out.CurrDelta = DBL_MAX;
    TimeText(now, out.UpdateTime);
    out.UpdateMillisec = MillisOf(now);
    // FillDepth fills five levels per side, which the pointer tables below copy into the numbered
    // fields.
    double bidPrice[5], askPrice[5];
    int bidVolume[5], askVolume[5];
    FillDepth(ins, bidPrice, bidVolume, askPrice, askVolume);
    double* const bids[5] = {&out.BidPrice1, &out.BidPrice2, &out.BidPrice3, &out.BidPrice4,
                             &out.BidPrice5};
    double* const asks[5] = {&out.AskPrice1, &out.AskPrice2, &out.AskPrice3, &out.AskPrice4,
                             &out.AskPrice5};
    int* const bidSizes[5] = {&out.BidVolume1, &out.BidVolume2, &out.BidVolume3, &out.BidVolume4,
                              &out.BidVolume5};
    int* const askSizes[5] = {&out.AskVolume1, &out.AskVolume2, &out.AskVolume3, &out.AskVolume4,
                              &out.AskVolume5};
    for (int k = 0; k < 5; ++k) {
        *bids[k] = bidPrice[k];
        *asks[k] = askPrice[k];
        *bidSizes[k] = bidVolume[k];
        *askSizes[k] = askVolume[k];
    }
    // The average divides turnover, which includes the multiplier, by lots: price 3500 with
    // multiplier 10 averages 35000.
    out.AveragePrice = m.Volume > 0 ? m.Turnover / m.Volume : 0;
    DateText(now, out.ActionDay);
    out.BandingUpperPrice = DBL_MAX;
    out.BandingLowerPrice = DBL_MAX;
}

void PublishQuotes(World& w, const std::vector<std::size_t>& instruments) {
    // One timestamp is shared by every snapshot of the batch.
    const orvalis::TimePoint now = orvalis::BeijingNow();
    for (MdSession* s : w.Mds) {
        if (!s->LoggedIn) continue;
        std::vector<CThostFtdcDepthMarketDataField> quotes;
        for (std::size_t i : instruments) {
            const Instrument& ins = w.Instruments[i];
            if (s->Subscribed.count(ins.Info.InstrumentID) == 0) continue;
            // emplace_back gives a default element, which FillSnapshot overwrites completely.
            FillSnapshot(w, ins, now, quotes.emplace_back());
        }
        if (!quotes.empty()) s->PostQuotes(std::move(quotes));
    }
}

void AutoQuoteStep(World& w) {
    std::vector<char> moving(w.Instruments.size(), 0);
    for (MdSession* s : w.Mds) {
        if (!s->LoggedIn) continue;
        for (const std::string& code : s->Subscribed) {
            const std::ptrdiff_t i = FindInstrument(w, code);
            // Subscribed codes that name no instrument are ignored.
            if (i >= 0) moving[static_cast<std::size_t>(i)] = 1;
        }
    }
    // A request on its way meets its instrument's next snapshot: that instrument moves too.
    for (const InFlight& f : w.OnTheWay) moving[static_cast<std::size_t>(f.Instrument)] = 1;
    const bool model = ModelActive(w);
    std::vector<std::size_t> moved;
    std::vector<CThostFtdcDepthMarketDataField> made;
    const orvalis::TimePoint now = CalendarNow(w.Calendar);
    for (std::size_t i = 0; i < w.Instruments.size(); ++i) {
        // An instrument moves only when it is subscribed, has a request on the way, or holds
        // resting orders.
        if (!moving[i] && w.Instruments[i].Resting.empty()) continue;
        // Outside trading phases the exchange sends nothing.
        if (w.Calendar.On &&
            PhaseAt(w.Calendar, w.Instruments[i].Info, now) != THOST_FTDC_IS_Continous) {
            continue;
        }
        StepMarket(w, w.Instruments[i]);
        moved.push_back(i);
        if (!model) {
            // Without the model, resting orders fill against the new best levels, and quotes go
            // out after every instrument has stepped.
            MatchResting(w, i);
            continue;
        }
        // The exchange model sees what is published, made before its own fills move the
        // market: a replay of the recorded snapshots sees the very same.
        FillSnapshot(w, w.Instruments[i], orvalis::BeijingNow(), made.emplace_back());
        OnSnapshot(w, i, made.back(), true);
    }
    if (!model) return PublishQuotes(w, moved);
    for (MdSession* s : w.Mds) {
        if (!s->LoggedIn) continue;
        std::vector<CThostFtdcDepthMarketDataField> quotes;
        // Subscribers receive the snapshots in `made`, taken before the model's fills, not
        // snapshots rebuilt afterwards.
        for (const CThostFtdcDepthMarketDataField& q : made) {
            if (s->Subscribed.count(q.InstrumentID) != 0) quotes.push_back(q);
        }
        if (!quotes.empty()) s->PostQuotes(std::move(quotes));
    }
}
}  // namespace ctpsim::detail
