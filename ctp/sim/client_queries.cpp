// The answers to the queries clients use beyond start-up and recovery.
#include "client_queries.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "clock.h"
#include "funds.h"
#include "market.h"
#include "statement.h"
#include "text.h"

namespace ctpsim::detail {

namespace {

// The account's instruments matching a query's InstrumentID and ExchangeID (an empty one
// matches all of those it holds), known to the world.
template <class F>
void ForEachAsked(World& w, const Account& account, std::string_view code,
                  std::string_view exchange, F&& f) {
    // The exchange filter applies after the instrument is found. An empty exchange accepts every
    // one.
    auto visit = [&](std::size_t i) {
        const Instrument& ins = w.Instruments[i];
        if (!exchange.empty() && exchange != Text(ins.Info.ExchangeID)) return;
        f(ins);
    };
    // A named code is answered from the world even when the account holds none of it; an unknown
    // code yields nothing.
    if (!code.empty()) {
        const std::ptrdiff_t i = FindInstrument(w, code);
        if (i >= 0) visit(static_cast<std::size_t>(i));
        return;
    }
    // Without a code, only held instruments with open lots on either side are visited, in Holdings
    // order.
    for (const auto& [held, h] : account.Holdings) {
        if (h.Long.Total == 0 && h.Short.Total == 0) continue;
        const std::ptrdiff_t i = FindInstrument(w, held);
        if (i >= 0) visit(static_cast<std::size_t>(i));
    }
}

// Length of the GB18030 character at the start of `s`: one byte below 0x80, four when the
// second byte is a digit, else two.
std::size_t CharLength(std::string_view s) {
    // Returns 1 for an ASCII byte or a lone final byte. The min with s.size() keeps a truncated
    // four-byte character from running past the end.
    if (static_cast<unsigned char>(s[0]) < 0x80 || s.size() < 2) return 1;
    const unsigned char second = static_cast<unsigned char>(s[1]);
    return second >= 0x30 && second <= 0x39 ? std::min<std::size_t>(4, s.size()) : 2;
}

}  // namespace

// Every instrument passing the three filters gets one snapshot, all stamped with the same `now`.
// An empty field or ProductClass 0 matches every instrument.
std::vector<CThostFtdcDepthMarketDataField> DepthRecords(
    World& w, const CThostFtdcQryDepthMarketDataField& query) {
    std::vector<CThostFtdcDepthMarketDataField> out;
    const std::string_view code = Text(query.InstrumentID), exchange = Text(query.ExchangeID);
    const orvalis::TimePoint now = orvalis::BeijingNow();
    for (const Instrument& ins : w.Instruments) {
        if (!code.empty() && code != Text(ins.Info.InstrumentID)) continue;
        if (!exchange.empty() && exchange != Text(ins.Info.ExchangeID)) continue;
        if (query.ProductClass != 0 && query.ProductClass != ins.Info.ProductClass) continue;
        FillSnapshot(w, ins, now, out.emplace_back());
    }
    return out;
}

std::vector<CThostFtdcInstrumentMarginRateField> MarginRateRecords(
    World& w, const Account& account, const CThostFtdcQryInstrumentMarginRateField& query) {
    std::vector<CThostFtdcInstrumentMarginRateField> out;
    ForEachAsked(w, account, Text(query.InstrumentID), Text(query.ExchangeID),
                 [&](const Instrument& ins) {
                     CThostFtdcInstrumentMarginRateField& r = out.emplace_back();
                     r = CThostFtdcInstrumentMarginRateField{};
                     r.InvestorRange = THOST_FTDC_IR_Single;
                     CopyText(r.BrokerID, account.BrokerID);
                     CopyText(r.InvestorID, account.UserID);
                     // A query without a hedge flag is answered as speculation.
                     r.HedgeFlag = query.HedgeFlag != 0 ? query.HedgeFlag
                                                        : THOST_FTDC_HF_Speculation;
                     // The rates the front charges each side (MarginOf).
                     r.LongMarginRatioByMoney = MarginRate(w, ins, true);
                     r.ShortMarginRatioByMoney = MarginRate(w, ins, false);
                     r.IsRelative = 0;
                     std::memcpy(r.ExchangeID, ins.Info.ExchangeID, sizeof r.ExchangeID);
                     std::memcpy(r.InvestUnitID, query.InvestUnitID, sizeof r.InvestUnitID);
                     std::memcpy(r.InstrumentID, ins.Info.InstrumentID, sizeof r.InstrumentID);
                 });
    return out;
}

std::vector<CThostFtdcInstrumentCommissionRateField> CommissionRateRecords(
    World& w, const Account& account, const CThostFtdcQryInstrumentCommissionRateField& query) {
    std::vector<CThostFtdcInstrumentCommissionRateField> out;
    ForEachAsked(w, account, Text(query.InstrumentID), Text(query.ExchangeID),
                 [&](const Instrument& ins) {
                     CThostFtdcInstrumentCommissionRateField& r = out.emplace_back();
                     r = CThostFtdcInstrumentCommissionRateField{};
                     r.InvestorRange = THOST_FTDC_IR_Single;
                     CopyText(r.BrokerID, account.BrokerID);
                     CopyText(r.InvestorID, account.UserID);
                     const double perLot = FeesOf(w, ins).CommissionPerLot;
                     // The same per-lot fee is reported for opening, closing and closing today.
                     r.OpenRatioByVolume = perLot;
                     r.CloseRatioByVolume = perLot;
                     r.CloseTodayRatioByVolume = perLot;
                     std::memcpy(r.ExchangeID, ins.Info.ExchangeID, sizeof r.ExchangeID);
                     r.BizType = THOST_FTDC_BZTP_Future;
                     std::memcpy(r.InvestUnitID, query.InvestUnitID, sizeof r.InvestUnitID);
                     std::memcpy(r.InstrumentID, ins.Info.InstrumentID, sizeof r.InstrumentID);
                 });
    return out;
}

std::vector<CThostFtdcInvestorPositionDetailField> PositionDetailRecords(
    World& w, const Account& account, const CThostFtdcQryInvestorPositionDetailField& query) {
    std::vector<CThostFtdcInvestorPositionDetailField> out;
    // Older lots come as one record at the previous settlement price. Today's lots are split
    // across the opening trades still held.
    const std::string_view wantCode = Text(query.InstrumentID);
    const std::string_view wantExchange = Text(query.ExchangeID);
    for (const auto& [code, holding] : account.Holdings) {
        if (!wantCode.empty() && wantCode != code) continue;
        const std::ptrdiff_t i = FindInstrument(w, code);
        if (i < 0) continue;
        const Instrument& ins = w.Instruments[static_cast<std::size_t>(i)];
        if (!wantExchange.empty() && wantExchange != Text(ins.Info.ExchangeID)) continue;
        const double multiple = ins.Info.VolumeMultiple;
        const double pre = PriceOf(ins, ins.M.PreSettlement), last = PriceOf(ins, ins.M.Last);
        // `code` by an init-capture: clang before 16 cannot capture a structured binding.
        auto add = [&, &code = code](char direction, int lots, double openPrice,
                                     const CThostFtdcTradeField* trade) {
            CThostFtdcInvestorPositionDetailField& d = out.emplace_back();
            d = CThostFtdcInvestorPositionDetailField{};
            CopyText(d.BrokerID, account.BrokerID);
            CopyText(d.InvestorID, account.UserID);
            d.HedgeFlag = THOST_FTDC_HF_Speculation;
            d.Direction = direction;
            if (trade) {
                std::memcpy(d.OpenDate, trade->TradeDate, sizeof d.OpenDate);
                std::memcpy(d.TradeID, trade->TradeID, sizeof d.TradeID);
            }
            d.Volume = lots;
            d.OpenPrice = openPrice;
            CopyText(d.TradingDay, w.TradingDay);
            d.SettlementID = 1;
            d.TradeType = THOST_FTDC_TRDT_Common;
            std::memcpy(d.ExchangeID, ins.Info.ExchangeID, sizeof d.ExchangeID);
            // A long position gains as Last rises and a short one as it falls. For example, 2
            // short lots opened at 100 with Last 98 and multiplier 10 give +40.
            const double sign = direction == THOST_FTDC_D_Buy ? 1 : -1;
            d.PositionProfitByTrade = sign * (last - openPrice) * multiple * lots;
            d.PositionProfitByDate = d.PositionProfitByTrade;  // today's at cost, older at pre
            // Margin as the position charges it: today's lots at their fill prices, older
            // lots at the previous settlement price (openPrice), each side at its own rate.
            const double rate = MarginRate(w, ins, direction == THOST_FTDC_D_Buy);
            d.Margin = openPrice * multiple * lots * rate;
            d.ExchMargin = d.Margin;
            d.MarginRateByMoney = rate;
            d.LastSettlementPrice = pre;
            d.SettlementPrice = pre;
            d.SpecPosiType = THOST_FTDC_SPOST_Common;
            CopyText(d.InstrumentID, code);
        };
        for (const char direction : {THOST_FTDC_D_Buy, THOST_FTDC_D_Sell}) {
            const Side& side = direction == THOST_FTDC_D_Buy ? holding.Long : holding.Short;
            // Lots held from before today are Total minus Today.
            if (side.Total - side.Today > 0) add(direction, side.Total - side.Today, pre, nullptr);
            // Closes take the earliest lots first: the lots still held are the latest trades'.
            std::vector<std::pair<const CThostFtdcTradeField*, int>> today;
            int left = side.Today;
            // Walks trades newest first, keeping this account's opens in this code and direction
            // until Today lots are covered. With Today=5 and newest opens of 3 then 4 lots, it
            // takes 3 and then 2 of the older trade. If the trades fall short, fewer lots are
            // listed.
            for (auto t = w.Trades.rbegin(); t != w.Trades.rend() && left > 0; ++t) {
                const CThostFtdcTradeField& f = t->second;
                if (t->first != &account || f.Direction != direction ||
                    f.OffsetFlag != THOST_FTDC_OF_Open || code != Text(f.InstrumentID)) {
                    continue;
                }
                const int lots = std::min(left, f.Volume);
                today.emplace_back(&f, lots);
                left -= lots;
            }
            // Reversed, so today's records come oldest first.
            for (auto t = today.rbegin(); t != today.rend(); ++t) {
                add(direction, t->second, t->first->Price, t->first);
            }
        }
    }
    return out;
}

std::vector<CThostFtdcSettlementInfoField> SettlementInfoRecords(
    World& w, const Account& account, const CThostFtdcQrySettlementInfoField& query) {
    std::vector<CThostFtdcSettlementInfoField> out;
    const std::string_view day = Text(query.TradingDay);
    // A day other than StatementDay gets an empty answer; an empty day means the current
    // statement.
    if (!day.empty() && day != account.StatementDay) return out;
    const std::string statement = SettlementStatement(w, account);
    // One byte is kept free for the terminator of Content.
    constexpr std::size_t kPiece = sizeof(CThostFtdcSettlementInfoField::Content) - 1;
    std::string_view rest = statement;
    while (!rest.empty()) {
        std::size_t n = 0;
        // Grows the piece character by character and stops before a character would cross kPiece.
        // A GB18030 character is therefore never split: with kPiece 10, a two-byte character
        // starting at byte 9 moves to the next piece.
        while (n < rest.size()) {
            const std::size_t next = n + CharLength(rest.substr(n));
            if (next > kPiece) break;
            n = next;
        }
        CThostFtdcSettlementInfoField& r = out.emplace_back();
        r = CThostFtdcSettlementInfoField{};
        CopyText(r.TradingDay, account.StatementDay);
        r.SettlementID = 1;
        CopyText(r.BrokerID, account.BrokerID);
        CopyText(r.InvestorID, account.UserID);
        // SequenceNo counts the pieces from 1.
        r.SequenceNo = static_cast<int>(out.size());
        CopyText(r.Content, rest.substr(0, n));
        CopyText(r.AccountID, account.UserID);
        CopyText(r.CurrencyID, "CNY");
        rest.remove_prefix(n);
    }
    return out;
}

}  // namespace ctpsim::detail
