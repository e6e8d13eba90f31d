// The simulated account's money.
#include "funds.h"

#include "market.h"
#include "text.h"
#include "world.h"

namespace ctpsim::detail {

ProductFees FeesOf(const World& w, const Instrument& ins) {
    const auto it = w.Fees.find({ins.Info.ExchangeID, ins.Info.ProductID});
    if (it != w.Fees.end()) return it->second;
    const double rate = ins.Info.LongMarginRatio > 0 ? ins.Info.LongMarginRatio : 0.1;
    return {rate, 0};
}

double MarginOf(const World& w, const Instrument& ins, std::int64_t ticks, int lots) {
    return PriceOf(ins, ticks) * ins.Info.VolumeMultiple * lots * FeesOf(w, ins).MarginRate;
}

double PositionMargin(const World& w, const Account& a) {
    double sum = 0;
    for (const auto& [code, h] : a.Holdings) {
        const std::ptrdiff_t i = FindInstrument(w, code);
        if (i < 0) continue;
        const Instrument& ins = w.Instruments[static_cast<std::size_t>(i)];
        sum += MarginOf(w, ins, ins.M.PreSettlement, h.Long.Total + h.Short.Total);
    }
    return sum;
}

CThostFtdcTradingAccountField AccountRecord(const World& w, const Account& a) {
    CThostFtdcTradingAccountField r{};
    CopyText(r.BrokerID, a.BrokerID);
    CopyText(r.AccountID, a.UserID);
    r.PreBalance = a.Money.Balance;
    r.FrozenMargin = a.Money.FrozenMargin;
    r.FrozenCommission = a.Money.FrozenCommission;
    r.CurrMargin = PositionMargin(w, a);
    r.ExchangeMargin = r.CurrMargin;
    r.Commission = a.Money.Commission;
    r.Balance = a.Money.Balance - a.Money.Commission;
    r.Available = r.Balance - r.CurrMargin - r.FrozenMargin - r.FrozenCommission;
    r.WithdrawQuota = r.Available > 0 ? r.Available : 0;
    CopyText(r.TradingDay, w.TradingDay);
    r.SettlementID = 1;
    CopyText(r.CurrencyID, "CNY");
    r.BizType = '1';
    return r;
}

}  // namespace ctpsim::detail
