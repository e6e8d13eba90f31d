// Order checks, matching, fills and cancels of the simulated broker and exchange.
// All functions expect the world's lock held; see matching.cpp for the rules.
#pragma once

#include <cstddef>
#include <vector>

#include "ThostFtdcUserApiStruct.h"
#include "world.h"

namespace ctpsim::detail {

class TraderSession;

// An order request that the API accepted: refused (rejectErrorID non-zero forces a refusal
// with that ErrorID) or placed, matched and reported.
void InsertOrder(World& w, TraderSession& s, const CThostFtdcInputOrderField& input, int requestID,
                 int rejectErrorID);

// A cancel request that the API accepted.
void CancelOrder(World& w, TraderSession& s, const CThostFtdcInputOrderActionField& input,
                 int requestID, int rejectErrorID);

// Fills the instrument's resting orders that its market now crosses.
void MatchResting(World& w, std::size_t instrument);

// Fills `lots` of working order `id` at `ticks` (a resting order the queue model filled); a
// filled order leaves the instrument's resting list at the next MatchResting.
void FillResting(World& w, std::size_t id, int lots, std::int64_t ticks);

// Drops every order without a return and thaws every frozen lot; requests and answers on
// their way (exchange_model.h) go too.
void ForgetOrders(World& w);

// The account's orders and trades of the day, all sessions, as the queries filter them.
std::vector<CThostFtdcOrderField> OrderRecords(World& w, const Account& account,
                                               const CThostFtdcQryOrderField& query);
std::vector<CThostFtdcTradeField> TradeRecords(World& w, const Account& account,
                                               const CThostFtdcQryTradeField& query);

}  // namespace ctpsim::detail
