// What the vendor callback threads hand to the main loop, and the rings carrying it.
//
// Quotes. The market-data thread pushes each announced snapshot whole onto QuoteRing; the
// main loop hands the entry itself to OnQuote. A quote thus crosses between the cores as
// the ring's count and the entry's two cache lines, which the drain fetches together; the
// contract slot, which keeps the latest snapshot for GetQuote, is not on the way. An entry
// is dropped only when the main loop is a whole ring behind; the main loop then hands each
// contract's latest snapshot over from its slot, so the newest quote is never lost, and
// skips the older entries still queued (per contract, quotes never go back in time).
//
// Events. The trading thread builds a whole Event and pushes it onto EventRing; the main
// loop drains it (Buffer's thread rights). EventRing spills on overrun: a report, fill or
// cancel rejection is never dropped, since a lost one would leave orders and positions
// wrong.
#pragma once

#include <cstdint>
#include <type_traits>
#include <variant>

#include "records.h"
#include "ring.h"

namespace orvalis {

// One announced snapshot. Entries sit on cache lines of their own: the market-data thread
// writing the next entry never takes a line from under the main loop reading this one.
struct alignas(64) QuoteEntry {
    Quote Snapshot;
    std::uint32_t Sequence = 0;  // the contract's snapshot count with this one (WriteQuote)
};

static_assert(std::is_trivially_copyable_v<QuoteEntry> && sizeof(QuoteEntry) == 128 &&
              alignof(QuoteEntry) == 64);

using QuoteRing = Buffer<QuoteEntry, kRingCapacity, Overrun::Drop>;

// The broker's news about one of our orders. Status Sent comes only from the order query
// after a reconnection: the broker holds the order and has no news of it yet.
struct Report {
    std::int32_t OrderRef = 0;
    std::int32_t Error = 0;       // 0 on a status report
    std::int32_t FilledSize = 0;  // signed filled lots
    OrderStatus Status = OrderStatus::Other;
    // From the order query after a reconnection: a report that changes nothing is not news.
    bool Recovered = false;
};

// A cancel request for one of our orders failed.
struct CancelReject {
    std::int32_t OrderRef = 0;
    // The trading front refused the request itself (OnRspOrderAction): it never reached the
    // exchange. Otherwise the exchange refused it, or the news does not say.
    bool ByFront = false;
};

// A fill that arrived before its order's first report with the exchange's number: its
// position change was applied then (as a Trade of no order); this applies it to the order,
// once the order's report has named it.
struct LateFill {
    Trade Fill;
};

// The broker's figure of one contract's position, from the position query that ends the
// recovery after a reconnection. The trading thread never writes positions after start-up:
// the main thread compares the figure with its own (PositionCheck).
struct BrokerPosition {
    Contract Instrument;
    Position Figure;
};

// The end of that answer, and of the recovery: contracts it did not name hold nothing at the
// broker, and every own order the broker holds was reported before it.
struct BrokerPositionsEnd {
    std::int32_t SessionID = 0;  // the session that recovered, for the log
    std::int32_t Session = -1;   // its index among the process's logins (SessionIndexOf)
};

// Alternative index: 0 Report, 1 Trade, 2 CancelReject, 3 LateFill, 4 BrokerPosition,
// 5 BrokerPositionsEnd.
using Event =
    std::variant<Report, Trade, CancelReject, LateFill, BrokerPosition, BrokerPositionsEnd>;

static_assert(std::is_trivially_copyable_v<Report> && sizeof(Report) == 16);
static_assert(std::is_trivially_copyable_v<CancelReject> && sizeof(CancelReject) == 8);
static_assert(std::is_trivially_copyable_v<Event> && sizeof(Event) == 32);
static_assert(std::is_same_v<std::variant_alternative_t<0, Event>, Report> &&
              std::is_same_v<std::variant_alternative_t<1, Event>, Trade> &&
              std::is_same_v<std::variant_alternative_t<2, Event>, CancelReject> &&
              std::is_same_v<std::variant_alternative_t<3, Event>, LateFill> &&
              std::is_same_v<std::variant_alternative_t<4, Event>, BrokerPosition> &&
              std::is_same_v<std::variant_alternative_t<5, Event>, BrokerPositionsEnd>);

using EventRing = Buffer<Event, kRingCapacity, Overrun::Spill>;

}  // namespace orvalis
