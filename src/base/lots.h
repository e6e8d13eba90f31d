// Lot counts that cannot overflow.
//
// Positions and traded lots are int32 records fed by the broker's numbers. A hostile or
// corrupt record (a volume near INT32_MAX, repeated) must not make them undefined: sums
// are formed in 64 bits and held at the int32 limits.
#pragma once

#include <cstdint>
#include <limits>

namespace orvalis {

constexpr std::int32_t SaturatedLots(std::int64_t lots) noexcept {
    constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(lots > kHigh ? kHigh : lots < kLow ? kLow : lots);
}

// count += lots, held at the int32 limits.
constexpr void AddLots(std::int32_t& count, std::int64_t lots) noexcept {
    count = SaturatedLots(std::int64_t{count} + lots);
}

}  // namespace orvalis
