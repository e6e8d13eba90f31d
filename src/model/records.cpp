// Derived values of the records.
#include <cmath>
#include <cstdlib>

#include "records.h"

namespace orvalis {

double Order::AveragePrice() const noexcept {
    if (TradedSize == 0) return 0.0;
    // The product is formed in int32, as the broker's own arithmetic does.
    const std::int32_t lots = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(TradedSize) * static_cast<std::uint32_t>(Instrument.Multiplier()));
    return TradedValue / std::abs(static_cast<double>(lots));
}

double Trade::Value() const noexcept {
    const std::int32_t lots = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(Size))) *
        static_cast<std::uint32_t>(Instrument.Multiplier()));
    return lots * Price;
}

std::int32_t Contract::ToTicks(double price) const noexcept {
    const double ticks = std::round(price / PriceTick());
    // A zero tick (the null contract) or a quotient outside int32 has no tick count.
    if (!std::isfinite(ticks) || ticks > INT32_MAX || ticks < INT32_MIN) return 0;
    return static_cast<std::int32_t>(ticks);
}

}  // namespace orvalis
