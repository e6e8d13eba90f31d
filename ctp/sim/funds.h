// The simulated account's money: balance, margin and commission, frozen by working open
// orders and held by positions.
//
// Positions hold margin at the instrument's pre-settlement price, as brokers compute it
// between settlements; an open order freezes margin at its limit price and its commission
// until it fills or ends. Close profit is not computed: the balance moves only by
// commission (a known limitation).
#pragma once

#include <cstdint>

#include "ThostFtdcUserApiStruct.h"

namespace ctpsim::detail {

class World;
struct Account;
struct Instrument;

inline constexpr double kDefaultBalance = 10'000'000;

struct Funds {
    double Balance = kDefaultBalance;
    double Commission = 0;    // paid today
    double FrozenMargin = 0;  // held by working open orders
    double FrozenCommission = 0;
};

struct ProductFees {
    double MarginRate = 0;
    double CommissionPerLot = 0;
};

// The product's margin rate and commission per lot (lock held).
ProductFees FeesOf(const World& w, const Instrument& ins);

// Margin of `lots` at `ticks` (lock held).
double MarginOf(const World& w, const Instrument& ins, std::int64_t ticks, int lots);

// Margin held by the account's positions (lock held).
double PositionMargin(const World& w, const Account& a);

// The account as ReqQryTradingAccount answers it (lock held).
CThostFtdcTradingAccountField AccountRecord(const World& w, const Account& a);

}  // namespace ctpsim::detail
