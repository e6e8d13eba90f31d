// The day's settlement statement of an account, as ReqQrySettlementInfo sends it.
#pragma once

#include <string>

#include "world.h"

namespace ctpsim::detail {

// The account's statement for the world's trading day as plain text, in the bytes that go on
// the wire (GB18030, as fronts send statements): the day, the investor, the money and the
// positions, a line each, lines ended by "\n". Lock held.
std::string SettlementStatement(World& w, const Account& account);

}  // namespace ctpsim::detail
