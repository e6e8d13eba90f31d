// Event: what the trading callback thread hands to the main loop, and the ring carrying it.
//
// The trading thread builds a whole Event and pushes it onto EventRing; the main loop
// drains it (Buffer's thread rights). EventRing spills on overrun: a report, fill or cancel
// rejection is never dropped, since a lost one would leave orders and positions wrong.
#pragma once

#include <cstdint>
#include <type_traits>
#include <variant>

#include "orvalis.h"
#include "ring.h"

namespace orvalis {

// The broker's news about one of our orders.
struct Report {
    std::int32_t OrderRef = 0;
    std::int32_t Error = 0;       // 0 on a status report
    std::int32_t FilledSize = 0;  // signed filled lots
    OrderStatus Status = OrderStatus::Other;
};

// A cancel request for one of our orders failed.
struct CancelReject {
    std::int32_t OrderRef = 0;
};

// A fill that arrived before its order's first report with the exchange's number: its
// position change was applied then (as a Trade of no order); this applies it to the order,
// once the order's report has named it.
struct LateFill {
    Trade Fill;
};

// Alternative index: 0 Report, 1 Trade, 2 CancelReject, 3 LateFill.
using Event = std::variant<Report, Trade, CancelReject, LateFill>;

static_assert(std::is_trivially_copyable_v<Report> && sizeof(Report) == 16);
static_assert(std::is_trivially_copyable_v<CancelReject> && sizeof(CancelReject) == 4);
static_assert(std::is_trivially_copyable_v<Event> && sizeof(Event) == 32);
static_assert(std::is_same_v<std::variant_alternative_t<0, Event>, Report> &&
              std::is_same_v<std::variant_alternative_t<1, Event>, Trade> &&
              std::is_same_v<std::variant_alternative_t<2, Event>, CancelReject> &&
              std::is_same_v<std::variant_alternative_t<3, Event>, LateFill>);

using EventRing = Buffer<Event, kRingCapacity, Overrun::Spill>;

}  // namespace orvalis
