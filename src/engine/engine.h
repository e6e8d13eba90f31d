// Internal access to the engine's state, for the binding, tests and benchmarks.
#pragma once

#include <cstdint>

#include "orvalis.h"

namespace orvalis {

class CTPGateway;
class CTPMarket;
class RiskControls;

CTPGateway& Gateway() noexcept;
CTPMarket& MarketSession() noexcept;
const Config& EngineConfig() noexcept;
// Orders sent so far, and the record of one of them (nullptr outside 1 ... count).
std::int32_t OrderCount() noexcept;
Order* OrderRecord(std::int32_t ref) noexcept;
RiskControls& Risk() noexcept;

// Applies one fill to the position and, for the engine's own orders, to the order; calls
// OnTrade for those. Main thread.
void ApplyTrade(const Trade& trade, Strategy& strategy);

// Applies a fill whose position change was applied already to its order; calls OnTrade.
void ApplyLateFill(const Trade& trade, Strategy& strategy);

}  // namespace orvalis
