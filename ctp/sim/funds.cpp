// The simulated account's money (rules in funds.h).
#include "funds.h"

#include <algorithm>

#include "market.h"
#include "statement.h"
#include "text.h"
#include "world.h"

namespace ctpsim::detail {

namespace {

// Money value of `lots` at a price in ticks: PriceOf turns the ticks into a price, then the
// contract multiplier scales it. MoneyOf also calls it with a summed ticks x lots and one lot.
double ValueOf(const Instrument& ins, std::int64_t ticks, int lots) {
    return PriceOf(ins, ticks) * ins.Info.VolumeMultiple * lots;
}

// Profit of holding `lots` from `fromTicks` to `toTicks`.
double GainOf(const Instrument& ins, bool longSide, std::int64_t fromTicks, std::int64_t toTicks,
              int lots) {
    // For a short side the sign flips, so a rise from fromTicks to toTicks is a loss.
    const double move = ValueOf(ins, toTicks, lots) - ValueOf(ins, fromTicks, lots);
    return longSide ? move : -move;
}

bool InPart(const Lot& lot, Part part) {
    // Both matches every lot; otherwise a lot's Today flag must equal whether Today was asked for,
    // so Older picks the lots whose flag is false.
    return part == Part::Both || lot.Today == (part == Part::Today);
}

// Rebuilds the side's counters from its lots: the Total and Today lot counts and the ticks x lots
// sums of each part. MoneyOf reads these sums instead of walking the lots.
void Recount(Side& side) {
    side.Total = 0;
    side.Today = 0;
    side.TodayTickLots = 0;
    side.OlderTickLots = 0;
    for (const Lot& lot : side.Lots) {
        side.Total += lot.Lots;
        if (lot.Today) side.Today += lot.Lots;
        (lot.Today ? side.TodayTickLots : side.OlderTickLots) += lot.OpenTicks * lot.Lots;
    }
}

}  // namespace

ProductFees FeesOf(const World& w, const Instrument& ins) {
    // A product's configured fees, keyed by exchange and product, take precedence over the
    // instrument's own ratios.
    const auto it = w.Fees.find({ins.Info.ExchangeID, ins.Info.ProductID});
    if (it != w.Fees.end()) return it->second;
    // A non-positive long ratio falls back to 0.1, and a non-positive short ratio to the long
    // rate; commission per lot is then 0.
    const double longRate = ins.Info.LongMarginRatio > 0 ? ins.Info.LongMarginRatio : 0.1;
    const double shortRate = ins.Info.ShortMarginRatio > 0 ? ins.Info.ShortMarginRatio : longRate;
    return {longRate, shortRate, 0};
}

double MarginRate(const World& w, const Instrument& ins, bool buy) {
    const ProductFees fees = FeesOf(w, ins);
    return buy ? fees.LongMarginRate : fees.ShortMarginRate;
}

double MarginOf(const World& w, const Instrument& ins, std::int64_t ticks, int lots, bool buy) {
    return ValueOf(ins, ticks, lots) * MarginRate(w, ins, buy);
}

void OpenLots(const Instrument& ins, Side& side, std::int64_t ticks, int lots, double commission) {
    // A fill at the same price as the newest lot merges into it when that lot is today's, so
    // repeated fills at one price don't lengthen the list.
    if (!side.Lots.empty() && side.Lots.back().Today && side.Lots.back().OpenTicks == ticks) {
        side.Lots.back().Lots += lots;
    } else {
        side.Lots.push_back({ticks, lots, true});
    }
    // The counters are updated in step with the lot just added, giving what Recount would compute
    // without walking the lots.
    side.TodayFlow.OpenVolume += lots;
    side.TodayFlow.OpenAmount += ValueOf(ins, ticks, lots);
    side.TodayFlow.Commission += commission;
    side.Total += lots;
    side.Today += lots;
    side.TodayTickLots += ticks * lots;
}

double CloseLots(const Instrument& ins, Side& side, bool longSide, Frozen part, std::int64_t ticks,
                 int lots, double commission) {
    // Any Frozen value other than Today or Older closes from both parts.
    const Part from = part == Frozen::Today   ? Part::Today
                      : part == Frozen::Older ? Part::Older
                                              : Part::Both;
    double profit = 0;
    int left = lots;
    // Starting at begin makes the erase below cover an empty range when no lot is closed from.
    auto end = side.Lots.begin();  // past the last lot closed from
    for (auto it = side.Lots.begin(); it != side.Lots.end() && left > 0; ++it) {
        Lot& lot = *it;
        // Emptied lots and lots of the other part are skipped; walking from the front closes the
        // oldest lots first, and the loop stops once `left` reaches 0.
        if (lot.Lots == 0 || !InPart(lot, from)) continue;
        end = it + 1;
        const int n = std::min(left, lot.Lots);
        // By date, today's lots gain from their open price and older lots from the previous
        // settlement; by trade, both gain from the open price. Example: an older long lot opened
        // at 100 ticks, previous settlement 104, closed at 106: by date counts 104 to 106, by
        // trade 100 to 106.
        const std::int64_t cost = lot.Today ? lot.OpenTicks : ins.M.PreSettlement;
        DayFlow& flow = lot.Today ? side.TodayFlow : side.OlderFlow;
        const double byDate = GainOf(ins, longSide, cost, ticks, n);
        flow.CloseVolume += n;
        flow.CloseAmount += ValueOf(ins, ticks, n);
        flow.CloseProfit += byDate;
        flow.CloseProfitByTrade += GainOf(ins, longSide, lot.OpenTicks, ticks, n);
        profit += byDate;
        lot.Lots -= n;
        left -= n;
        side.Total -= n;
        if (lot.Today) side.Today -= n;
        (lot.Today ? side.TodayTickLots : side.OlderTickLots) -= lot.OpenTicks * n;
    }
    // The closed lots' part pays the commission; a close across both parts books it to the
    // older lots, which such a close takes first.
    (from == Part::Today ? side.TodayFlow : side.OlderFlow).Commission += commission;
    // Closes take the oldest lots: only the front up to the last lot closed from can have
    // emptied, and a side may hold many lots.
    const auto empty = [](const Lot& lot) { return lot.Lots == 0; };
    // remove_if packs the non-empty lots of [begin, end) to the front; erasing from its result to
    // end drops the emptied ones and leaves lots past end untouched.
    side.Lots.erase(std::remove_if(side.Lots.begin(), end, empty), end);
    return profit;
}

// Older lots go in first, as the lot order requires; a part with no lots gets no entry, and
// Recount then rebuilds the counters.
void ResetLots(Side& side, int total, int today, std::int64_t ticks) {
    side.Lots.clear();
    if (total > today) side.Lots.push_back({ticks, total - today, false});
    if (today > 0) side.Lots.push_back({ticks, today, true});
    Recount(side);
}

PartMoney MoneyOf(const World& w, const Instrument& ins, const Side& side, bool longSide,
                  Part part, std::int64_t markTicks) {
    // From the side's sums: linear in the lots, so no walk over them (Recount keeps them).
    PartMoney m;
    // Both selects both parts; Today or Older selects just one.
    const bool today = part != Part::Older, older = part != Part::Today;
    const int olderLots = side.Total - side.Today;
    std::int64_t openTickLots = 0;
    double cost = 0;
    if (today) {
        m.Lots += side.Today;
        openTickLots += side.TodayTickLots;
        cost += ValueOf(ins, side.TodayTickLots, 1);
    }
    if (older) {
        m.Lots += olderLots;
        openTickLots += side.OlderTickLots;
        // Older lots cost the previous settlement price times their lots, while OpenCost below
        // sums their open ticks.
        cost += ValueOf(ins, ins.M.PreSettlement, olderLots);
    }
    m.PositionCost = cost;
    m.OpenCost = ValueOf(ins, openTickLots, 1);
    // Every selected lot is marked at markTicks; profit is mark minus cost for a long, cost minus
    // mark for a short.
    const double mark = ValueOf(ins, markTicks, m.Lots);
    m.PositionProfit = longSide ? mark - cost : cost - mark;
    // Margin follows the position cost, so older lots hold margin at the previous settlement price
    // rather than at the mark.
    m.Margin = m.PositionCost * MarginRate(w, ins, longSide);
    return m;
}

namespace {

// Sums one figure of every side of the account's known instruments.
template <class F>
double OverSides(const World& w, const Account& a, F&& figure) {
    double sum = 0;
    for (const auto& [code, h] : a.Holdings) {
        // Holdings whose code is not among the instruments add nothing.
        const std::ptrdiff_t i = FindInstrument(w, code);
        if (i < 0) continue;
        const Instrument& ins = w.Instruments[static_cast<std::size_t>(i)];
        sum += figure(ins, h.Long, true) + figure(ins, h.Short, false);
    }
    return sum;
}

}  // namespace

double PositionProfit(const World& w, const Account& a) {
    return OverSides(w, a, [&](const Instrument& ins, const Side& side, bool longSide) {
        // Marks both parts at the instrument's last price, so this moves with every new last
        // price.
        return MoneyOf(w, ins, side, longSide, Part::Both, ins.M.Last).PositionProfit;
    });
}

double PositionMargin(const World& w, const Account& a) {
    return OverSides(w, a, [&](const Instrument& ins, const Side& side, bool longSide) {
        return MoneyOf(w, ins, side, longSide, Part::Both, ins.M.Last).Margin;
    });
}

CThostFtdcTradingAccountField AccountRecord(const World& w, const Account& a) {
    const Funds& f = a.Money;
    CThostFtdcTradingAccountField r{};
    CopyText(r.BrokerID, a.BrokerID);
    CopyText(r.AccountID, a.UserID);
    r.PreBalance = f.PreBalance;
    r.Deposit = f.Deposit;
    r.Withdraw = f.Withdraw;
    r.FrozenMargin = f.FrozenMargin;
    r.FrozenCommission = f.FrozenCommission;
    // The exchange margin is reported equal to the margin the positions hold.
    r.CurrMargin = PositionMargin(w, a);
    r.ExchangeMargin = r.CurrMargin;
    r.Commission = f.Commission;
    r.CloseProfit = f.CloseProfit;
    r.PositionProfit = PositionProfit(w, a);
    // Position profit here is at last prices, so Balance moves with the market between
    // settlements.
    r.Balance =
        f.PreBalance + f.Deposit - f.Withdraw + f.CloseProfit + r.PositionProfit - f.Commission;
    // Available may be negative; only WithdrawQuota is floored at zero.
    r.Available = r.Balance - r.CurrMargin - r.FrozenMargin - r.FrozenCommission;
    r.WithdrawQuota = r.Available > 0 ? r.Available : 0;
    CopyText(r.TradingDay, w.TradingDay);
    r.SettlementID = 1;
    CopyText(r.CurrencyID, "CNY");
    r.BizType = '1';
    return r;
}

void SettleAccounts(World& w, const std::vector<std::int64_t>& settlementTicks) {
    for (auto& [id, a] : w.Accounts) {
        // The statement is written before the money is carried, so it shows the day as traded.
        a.Statement = StatementText(w, a, settlementTicks);
        a.StatementDay = w.TradingDay;
        double profit = 0;
        for (const auto& [code, h] : a.Holdings) {
            const std::ptrdiff_t i = FindInstrument(w, code);
            if (i < 0) continue;
            const Instrument& ins = w.Instruments[static_cast<std::size_t>(i)];
            // settlementTicks is indexed by instrument position and needs an entry for every index
            // found here.
            const std::int64_t mark = settlementTicks[static_cast<std::size_t>(i)];
            profit += MoneyOf(w, ins, h.Long, true, Part::Both, mark).PositionProfit +
                      MoneyOf(w, ins, h.Short, false, Part::Both, mark).PositionProfit;
        }
        Funds& f = a.Money;
        // The day's results fold into PreBalance and the day counters are zeroed, so the next day
        // starts from the carried balance.
        f.PreBalance += f.Deposit - f.Withdraw + f.CloseProfit + profit - f.Commission;
        f.Deposit = f.Withdraw = f.CloseProfit = f.Commission = 0;
        for (auto& [code, h] : a.Holdings) {
            for (Side* side : {&h.Long, &h.Short}) {
                // Every lot becomes an older lot and both day flows clear; Recount then moves the
                // tick sums from today's part into the older part.
                for (Lot& lot : side->Lots) lot.Today = false;
                side->TodayFlow = DayFlow{};
                side->OlderFlow = DayFlow{};
                Recount(*side);
            }
        }
    }
}

}  // namespace ctpsim::detail
