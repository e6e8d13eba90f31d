// The settlement statement of an account: the plain text a broker sends after each trading
// day, bilingual as brokers write it, in GB18030.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "world.h"

namespace ctpsim::detail {

// The statement of the account's current day settled at these prices (in ticks, by
// instrument index): funds, the day's trades and the positions carried (lock held).
std::string StatementText(const World& w, const Account& a,
                          const std::vector<std::int64_t>& settlementTicks);

// The statement of the account's last settlement, as ReqQrySettlementInfo answers it; empty
// before the first settlement (lock held).
std::string SettlementStatement(World& w, const Account& a);

}  // namespace ctpsim::detail
