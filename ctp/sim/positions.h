// The account's positions as ReqQryInvestorPosition answers them.
#pragma once

#include <vector>

#include "ThostFtdcUserApiStruct.h"
#include "world.h"

namespace ctpsim::detail {

// The account's positions in the broker's shape, with their money (lock held).
std::vector<CThostFtdcInvestorPositionField> PositionRecords(
    World& w, const Account& account, const CThostFtdcQryInvestorPositionField& query);

}  // namespace ctpsim::detail
