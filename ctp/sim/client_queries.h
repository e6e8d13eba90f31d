// The answers to the queries clients use beyond start-up and recovery: market snapshots,
// margin and commission rates, position details and the settlement statement. Each builds
// the records of one answer, in the vendor's shapes; an empty result is answered as one
// callback without a record. All expect the world's lock held.
#pragma once

#include <vector>

#include "ThostFtdcUserApiStruct.h"
#include "world.h"

namespace ctpsim::detail {

// The current snapshot of the instrument asked for, or of every instrument (an empty
// InstrumentID), narrowed by ExchangeID and ProductClass when given. An unknown code: none.
std::vector<CThostFtdcDepthMarketDataField> DepthRecords(
    World& w, const CThostFtdcQryDepthMarketDataField& query);

// The rates the front charges the account: of the instrument asked for, or of every
// instrument the account holds lots of (an empty InstrumentID). Margin by money on both
// sides; commission by volume, the same for opens, closes and closes of today's lots.
std::vector<CThostFtdcInstrumentMarginRateField> MarginRateRecords(
    World& w, const Account& account, const CThostFtdcQryInstrumentMarginRateField& query);
std::vector<CThostFtdcInstrumentCommissionRateField> CommissionRateRecords(
    World& w, const Account& account, const CThostFtdcQryInstrumentCommissionRateField& query);

// The account's lots by the trade that opened them, per instrument and direction: today's
// lots as the day's opening trades still held (closes take the earliest first), at their
// fill prices; older lots as one record at the previous settlement price, without the
// TradeID and OpenDate the world does not keep. Profits are marked to the last price.
std::vector<CThostFtdcInvestorPositionDetailField> PositionDetailRecords(
    World& w, const Account& account, const CThostFtdcQryInvestorPositionDetailField& query);

// The statement of the account's last settlement (statement.h), when the trading day asked
// for is that settled day or empty, in pieces of at most 500 bytes, cut between characters,
// SequenceNo counting from 1. Another day, or no settlement yet, has no statement.
std::vector<CThostFtdcSettlementInfoField> SettlementInfoRecords(
    World& w, const Account& account, const CThostFtdcQrySettlementInfoField& query);

}  // namespace ctpsim::detail
