// The simulated account's money: what its lots cost, what they gain or lose, the margin
// they hold, and the balance that follows, as a broker marks them to market every day.
//
// Rules (those of a broker's mark-to-market statement):
// - Lots are kept in the order they were opened, each with its open price. Today's lots
//   cost their fill price; older lots cost the previous settlement price (PositionCost),
//   while OpenCost keeps the price they were opened at.
// - Position profit: (last price - cost price) x multiplier x lots, for a short the other
//   way round. Close profit: (close price - cost price) x multiplier x lots, closing the
//   oldest lots of the part closed first (close profit "by date"; "by trade" uses the open
//   price for older lots as well).
// - Margin: the position cost x the side's rate (the short side has its own); an open order
//   freezes margin at its limit price and its commission until it fills or ends.
// - Balance = previous balance + deposits - withdrawals + close profit + position profit -
//   commission; Available = Balance - margin - frozen margin - frozen commission.
// - Settlement marks every lot to the settlement price, which becomes the next day's
//   previous settlement price, and carries the balance into the next day.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ThostFtdcUserApiStruct.h"

namespace ctpsim::detail {

class World;
struct Account;
struct Instrument;
struct Side;
enum class Frozen : char;

inline constexpr double kDefaultBalance = 10'000'000;

struct Funds {
    double PreBalance = kDefaultBalance;  // carried from the last settlement
    double Deposit = 0;                   // today's
    double Withdraw = 0;
    double CloseProfit = 0;  // today's, by date
    double Commission = 0;   // paid today
    double FrozenMargin = 0;  // held by working open orders
    double FrozenCommission = 0;
};

// Lots opened together at one price. Older lots (opened before today) come first in a side.
struct Lot {
    std::int64_t OpenTicks = 0;
    int Lots = 0;
    bool Today = false;
};

// One side's trading of the day in one part (today's lots or older lots).
struct DayFlow {
    int OpenVolume = 0;
    int CloseVolume = 0;
    double OpenAmount = 0;
    double CloseAmount = 0;
    double CloseProfit = 0;  // by date
    double CloseProfitByTrade = 0;
    double Commission = 0;
};

struct ProductFees {
    double LongMarginRate = 0;
    double ShortMarginRate = 0;
    double CommissionPerLot = 0;
};

// The product's margin rates and commission per lot (lock held).
ProductFees FeesOf(const World& w, const Instrument& ins);

// The margin rate of one side (buy: long) of the instrument (lock held).
double MarginRate(const World& w, const Instrument& ins, bool buy);

// Margin of `lots` at `ticks` on one side (lock held).
double MarginOf(const World& w, const Instrument& ins, std::int64_t ticks, int lots, bool buy);

// A fill that opens `lots` at `ticks` on `side` (today's lots), paying `commission`.
void OpenLots(const Instrument& ins, Side& side, std::int64_t ticks, int lots, double commission);

// A fill that closes `lots` at `ticks` from the part of `side` that `part` names (older lots
// first where any lot may be closed), paying `commission`. Returns the close profit by date,
// which the caller books to the account. The side's counters follow.
double CloseLots(const Instrument& ins, Side& side, bool longSide, Frozen part, std::int64_t ticks,
                 int lots, double commission);

// Replaces a side's lots by `total` lots, `today` of them opened today, all at `ticks`.
void ResetLots(Side& side, int total, int today, std::int64_t ticks);

// A side's money in one part (today's or older lots, or both), at the instrument's last price.
struct PartMoney {
    int Lots = 0;
    double PositionCost = 0;
    double OpenCost = 0;
    double PositionProfit = 0;
    double Margin = 0;
};
enum class Part : char { Today, Older, Both };
PartMoney MoneyOf(const World& w, const Instrument& ins, const Side& side, bool longSide,
                  Part part, std::int64_t markTicks);

// The account's position profit and margin at the last prices (lock held).
double PositionProfit(const World& w, const Account& a);
double PositionMargin(const World& w, const Account& a);

// The account as ReqQryTradingAccount answers it (lock held).
CThostFtdcTradingAccountField AccountRecord(const World& w, const Account& a);

// Ends the trading day of every account at these settlement prices (in ticks, by
// instrument index; the last price where none is given): writes each account's statement,
// carries its balance, and turns today's lots into older lots. Working orders must have
// ended before. The instruments' markets are not touched (lock held).
void SettleAccounts(World& w, const std::vector<std::int64_t>& settlementTicks);

}  // namespace ctpsim::detail
