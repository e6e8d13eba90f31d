// The account's positions as ReqQryInvestorPosition answers them.
#include "positions.h"

#include "funds.h"
#include "market.h"
#include "text.h"

namespace ctpsim::detail {

namespace {

DayFlow FlowOf(const Side& side, Part part) {
    if (part == Part::Today) return side.TodayFlow;
    if (part == Part::Older) return side.OlderFlow;
    const DayFlow& a = side.TodayFlow;
    const DayFlow& b = side.OlderFlow;
    return {a.OpenVolume + b.OpenVolume,   a.CloseVolume + b.CloseVolume,
            a.OpenAmount + b.OpenAmount,   a.CloseAmount + b.CloseAmount,
            a.CloseProfit + b.CloseProfit, a.CloseProfitByTrade + b.CloseProfitByTrade,
            a.Commission + b.Commission};
}

int FrozenOf(const Side& side, Part part) {
    if (part == Part::Today) return side.FrozenToday;
    if (part == Part::Older) return side.FrozenOlder;
    return side.FrozenToday + side.FrozenOlder + side.FrozenAny;
}

}  // namespace

// The broker's shape of a position answer: on SHFE and INE one record for today's lots
// (PositionDate '1', Position = TodayPosition) and one for older lots (PositionDate '2',
// TodayPosition 0) per instrument and direction; elsewhere one record per direction with
// Position and TodayPosition. A part without lots is left out unless it traded today: its
// record (Position 0) still carries the day's close profit and commission.
//
// Lots held by working closes show where brokers put them: a long position's lots held by
// sell closes in ShortFrozen, a short position's held by buy closes in LongFrozen (frozen
// by the direction of the closing order).
std::vector<CThostFtdcInvestorPositionField> PositionRecords(
    World& w, const Account& account, const CThostFtdcQryInvestorPositionField& query) {
    std::vector<CThostFtdcInvestorPositionField> out;
    const std::string_view wantCode = Text(query.InstrumentID);
    const std::string_view wantExchange = Text(query.ExchangeID);
    for (const auto& [code, holding] : account.Holdings) {
        if (!wantCode.empty() && wantCode != code) continue;
        const std::ptrdiff_t i = FindInstrument(w, code);
        const Instrument* ins = i >= 0 ? &w.Instruments[static_cast<std::size_t>(i)] : nullptr;
        const std::string_view exchange = ins ? Text(ins->Info.ExchangeID) : std::string_view{};
        if (!wantExchange.empty() && wantExchange != exchange) continue;
        // `code` by an init-capture: clang before 16 cannot capture a structured binding.
        auto add = [&, &code = code](const Side& side, bool longSide, char date, Part part) {
            const DayFlow flow = FlowOf(side, part);
            const int position = part == Part::Today   ? side.Today
                                 : part == Part::Older ? side.Total - side.Today
                                                       : side.Total;
            if (position == 0 && flow.OpenVolume == 0 && flow.CloseVolume == 0) return;
            CThostFtdcInvestorPositionField& p = out.emplace_back();
            p = CThostFtdcInvestorPositionField{};
            CopyText(p.InstrumentID, code);
            CopyText(p.BrokerID, account.BrokerID);
            CopyText(p.InvestorID, account.UserID);
            p.PosiDirection = longSide ? THOST_FTDC_PD_Long : THOST_FTDC_PD_Short;
            p.HedgeFlag = THOST_FTDC_HF_Speculation;
            p.PositionDate = date;
            p.Position = position;
            p.TodayPosition = part == Part::Older ? 0 : side.Today;
            p.YdPosition = part == Part::Today ? 0 : side.Total - side.Today;
            (longSide ? p.ShortFrozen : p.LongFrozen) = FrozenOf(side, part);
            p.OpenVolume = flow.OpenVolume;
            p.CloseVolume = flow.CloseVolume;
            p.OpenAmount = flow.OpenAmount;
            p.CloseAmount = flow.CloseAmount;
            p.CloseProfit = flow.CloseProfit;
            p.CloseProfitByDate = flow.CloseProfit;
            p.CloseProfitByTrade = flow.CloseProfitByTrade;
            p.Commission = flow.Commission;
            CopyText(p.TradingDay, w.TradingDay);
            p.SettlementID = 1;
            CopyText(p.ExchangeID, exchange);
            if (ins) {
                const PartMoney money = MoneyOf(w, *ins, side, longSide, part, ins->M.Last);
                p.PreSettlementPrice = PriceOf(*ins, ins->M.PreSettlement);
                p.SettlementPrice = PriceOf(*ins, ins->M.Last);
                p.PositionCost = money.PositionCost;
                p.OpenCost = money.OpenCost;
                p.PositionProfit = money.PositionProfit;
                p.MarginRateByMoney = MarginRate(w, *ins, longSide);
                p.UseMargin = money.Margin;
                p.ExchangeMargin = money.Margin;
            }
        };
        for (const bool longSide : {true, false}) {
            const Side& side = longSide ? holding.Long : holding.Short;
            if (ins && ins->SplitsToday) {
                add(side, longSide, THOST_FTDC_PSD_Today, Part::Today);
                add(side, longSide, THOST_FTDC_PSD_History, Part::Older);
            } else {
                add(side, longSide, THOST_FTDC_PSD_Today, Part::Both);
            }
        }
    }
    return out;
}

}  // namespace ctpsim::detail
