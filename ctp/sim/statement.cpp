// The settlement statement of an account.
#include "statement.h"

#include <cstdarg>
#include <cstdio>

#include "funds.h"
#include "market.h"
#include "text.h"

namespace ctpsim::detail {

namespace {

// The statement's words, in GB18030 (the text each stands for above it).
// 交易结算单(盯市) Settlement Statement(MTM)
constexpr const char* kTitle =
    "\xbd\xbb\xd2\xd7\xbd\xe1\xcb\xe3\xb5\xa5" "(" "\xb6\xa2\xca\xd0" ") Settlement Statement(MTM)";
// 客户号 Client ID:
constexpr const char* kClient = "\xbf\xcd\xbb\xa7\xba\xc5" " Client ID: ";
// 交易日期 Date:
constexpr const char* kDate = "\xbd\xbb\xd2\xd7\xc8\xd5\xc6\xda" " Date: ";
// 资金状况  币种：人民币  Account Summary  Currency：CNY
constexpr const char* kSummary =
    "\xd7\xca\xbd\xf0\xd7\xb4\xbf\xf6" "  " "\xb1\xd2\xd6\xd6\xa3\xba\xc8\xcb\xc3\xf1\xb1\xd2"
    "  Account Summary  Currency" "\xa3\xba" "CNY";
// 上日结存 Balance b/f
constexpr const char* kPreBalance = "\xc9\xcf\xc8\xd5\xbd\xe1\xb4\xe6" " Balance b/f";
// 入金 Deposit
constexpr const char* kDeposit = "\xc8\xeb\xbd\xf0" " Deposit";
// 出金 Withdrawal
constexpr const char* kWithdraw = "\xb3\xf6\xbd\xf0" " Withdrawal";
// 平仓盈亏 Realized P/L
constexpr const char* kRealized = "\xc6\xbd\xb2\xd6\xd3\xaf\xbf\xf7" " Realized P/L";
// 持仓盯市盈亏 MTM P/L
constexpr const char* kMtm = "\xb3\xd6\xb2\xd6\xb6\xa2\xca\xd0\xd3\xaf\xbf\xf7" " MTM P/L";
// 手续费 Commission
constexpr const char* kCommission = "\xca\xd6\xd0\xf8\xb7\xd1" " Commission";
// 当日结存 Balance c/f
constexpr const char* kBalance = "\xb5\xb1\xc8\xd5\xbd\xe1\xb4\xe6" " Balance c/f";
// 保证金占用 Margin Occupied
constexpr const char* kMargin = "\xb1\xa3\xd6\xa4\xbd\xf0\xd5\xbc\xd3\xc3" " Margin Occupied";
// 可用资金 Fund Avail.
constexpr const char* kAvailable = "\xbf\xc9\xd3\xc3\xd7\xca\xbd\xf0" " Fund Avail.";
// 成交记录 Transaction Record
constexpr const char* kTrades = "\xb3\xc9\xbd\xbb\xbc\xc7\xc2\xbc" " Transaction Record";
// 成交日期|交易所|合约|买/卖|开平|成交价|手数|成交额
constexpr const char* kTradeHead =
    "\xb3\xc9\xbd\xbb\xc8\xd5\xc6\xda" "|" "\xbd\xbb\xd2\xd7\xcb\xf9" "|" "\xba\xcf\xd4\xbc" "|"
    "\xc2\xf2" "/" "\xc2\xf4" "|" "\xbf\xaa\xc6\xbd" "|" "\xb3\xc9\xbd\xbb\xbc\xdb" "|"
    "\xca\xd6\xca\xfd" "|" "\xb3\xc9\xbd\xbb\xb6\xee";
// 持仓汇总 Positions
constexpr const char* kPositions = "\xb3\xd6\xb2\xd6\xbb\xe3\xd7\xdc" " Positions";
// 合约|买持|买均价|卖持|卖均价|昨结算|今结算|持仓盯市盈亏|保证金占用
constexpr const char* kPositionHead =
    "\xba\xcf\xd4\xbc" "|" "\xc2\xf2\xb3\xd6" "|" "\xc2\xf2\xbe\xf9\xbc\xdb" "|" "\xc2\xf4\xb3\xd6"
    "|" "\xc2\xf4\xbe\xf9\xbc\xdb" "|" "\xd7\xf2\xbd\xe1\xcb\xe3" "|" "\xbd\xf1\xbd\xe1\xcb\xe3"
    "|" "\xb3\xd6\xb2\xd6\xb6\xa2\xca\xd0\xd3\xaf\xbf\xf7" "|"
    "\xb1\xa3\xd6\xa4\xbd\xf0\xd5\xbc\xd3\xc3";
// 买
constexpr const char* kBuy = "\xc2\xf2";
// 卖
constexpr const char* kSell = "\xc2\xf4";
// 开
constexpr const char* kOpen = "\xbf\xaa";
// 平
constexpr const char* kClose = "\xc6\xbd";
// 平今
constexpr const char* kCloseToday = "\xc6\xbd\xbd\xf1";
// 平昨
constexpr const char* kCloseYesterday = "\xc6\xbd\xd7\xf2";

// Appends one formatted line and its newline; vsnprintf cuts any longer line to the 512-byte
// buffer and keeps it NUL-terminated.
void Line(std::string& out, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    out += buffer;
    out += '\n';
}

// Open, close-today and close-yesterday get their own words; every other offset flag, plain close
// included, prints kClose.
const char* OffsetWord(char offset) {
    switch (offset) {
        case THOST_FTDC_OF_Open:
            return kOpen;
        case THOST_FTDC_OF_CloseToday:
            return kCloseToday;
        case THOST_FTDC_OF_CloseYesterday:
            return kCloseYesterday;
        default:
            return kClose;
    }
}

}  // namespace

// One pass over the holdings values each open instrument at its settlement ticks, and the summary
// and the position lines both use that pass; settlementTicks needs an entry for each instrument
// index FindInstrument can return.
std::string StatementText(const World& w, const Account& a,
                          const std::vector<std::int64_t>& settlementTicks) {
    std::string out;
    Line(out, "%s", kTitle);
    Line(out, "%s%s", kClient, a.UserID.c_str());
    Line(out, "%s%s", kDate, w.TradingDay.c_str());
    Line(out, "");

    struct Held {
        const Instrument* Ins;
        std::int64_t Settle;
        PartMoney Long, Short;
    };
    std::vector<Held> held;
    double profit = 0, margin = 0;
    for (const auto& [code, h] : a.Holdings) {
        const std::ptrdiff_t i = FindInstrument(w, code);
        // A holding whose instrument is missing from the world, or which is flat on both sides,
        // adds no profit, no margin and no position line.
        if (i < 0 || (h.Long.Total == 0 && h.Short.Total == 0)) continue;
        // Held keeps a pointer into w.Instruments, which stays valid only while the lock is held
        // and the vector is unchanged.
        const Instrument& ins = w.Instruments[static_cast<std::size_t>(i)];
        const std::int64_t settle = settlementTicks[static_cast<std::size_t>(i)];
        Held x{&ins, settle, MoneyOf(w, ins, h.Long, true, Part::Both, settle),
               MoneyOf(w, ins, h.Short, false, Part::Both, settle)};
        // Tomorrow's margin: every lot at the settlement price.
        x.Long.Margin = MarginOf(w, ins, settle, x.Long.Lots, true);
        x.Short.Margin = MarginOf(w, ins, settle, x.Short.Lots, false);
        profit += x.Long.PositionProfit + x.Short.PositionProfit;
        margin += x.Long.Margin + x.Short.Margin;
        held.push_back(x);
    }
    // Balance c/f example: pre-balance 1,000,000, no deposit or withdrawal, realized 2,000,
    // mark-to-market 500 and commission 30 give 1,002,470; with 50,000 margin the available line
    // reads 952,470.
    const Funds& f = a.Money;
    const double balance =
        f.PreBalance + f.Deposit - f.Withdraw + f.CloseProfit + profit - f.Commission;
    Line(out, "%s", kSummary);
    Line(out, "%s: %.2f", kPreBalance, f.PreBalance);
    Line(out, "%s: %.2f", kDeposit, f.Deposit);
    Line(out, "%s: %.2f", kWithdraw, f.Withdraw);
    Line(out, "%s: %.2f", kRealized, f.CloseProfit);
    Line(out, "%s: %.2f", kMtm, profit);
    Line(out, "%s: %.2f", kCommission, f.Commission);
    Line(out, "%s: %.2f", kBalance, balance);
    Line(out, "%s: %.2f", kMargin, margin);
    Line(out, "%s: %.2f", kAvailable, balance - margin);
    Line(out, "");

    Line(out, "%s", kTrades);
    Line(out, "%s", kTradeHead);
    // w.Trades pairs each trade with its owning account, and only this account's trades print, in
    // the order w.Trades holds them.
    for (const auto& [owner, t] : w.Trades) {
        if (owner != &a) continue;
        const std::ptrdiff_t i = FindInstrument(w, Text(t.InstrumentID));
        // A trade on an unknown instrument counts with multiple 1, so its amount is price times
        // volume.
        const int multiple =
            i >= 0 ? w.Instruments[static_cast<std::size_t>(i)].Info.VolumeMultiple : 1;
        // The amount is price × multiple × volume: 3500 × 10 × 2 lots gives 70000.00. %.10g prints
        // prices without trailing zeros.
        Line(out, "%s|%s|%s|%s|%s|%.10g|%d|%.2f", t.TradeDate, t.ExchangeID, t.InstrumentID,
             t.Direction == THOST_FTDC_D_Buy ? kBuy : kSell, OffsetWord(t.OffsetFlag), t.Price,
             t.Volume, t.Price * multiple * t.Volume);
    }
    Line(out, "");

    Line(out, "%s", kPositions);
    Line(out, "%s", kPositionHead);
    for (const Held& x : held) {
        const double unit = x.Ins->Info.VolumeMultiple;
        // Average open price per unit is OpenCost over multiple × lots: 70000 / (10 × 2) = 3500. A
        // side with no lots prints 0 rather than dividing by zero.
        const auto average = [&](const PartMoney& m) {
            return m.Lots > 0 ? m.OpenCost / (unit * m.Lots) : 0.0;
        };
        // Both settlement columns pass through PriceOf, which turns ticks into prices.
        Line(out, "%s|%d|%.10g|%d|%.10g|%.10g|%.10g|%.2f|%.2f", x.Ins->Info.InstrumentID,
             x.Long.Lots, average(x.Long), x.Short.Lots, average(x.Short),
             PriceOf(*x.Ins, x.Ins->M.PreSettlement), PriceOf(*x.Ins, x.Settle),
             x.Long.PositionProfit + x.Short.PositionProfit, x.Long.Margin + x.Short.Margin);
    }
    return out;
}

// Returns the text stored on the account; w is not read.
std::string SettlementStatement(World& w, const Account& a) {
    (void)w;
    return a.Statement;
}

}  // namespace ctpsim::detail
