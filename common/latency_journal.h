// The order latency journal's file format, shared by the recorder (writer) and the replay
// (reader).
//
// Beside its quote journal, a recording engine writes what its own orders took live, one
// record per order: when it sent the order, when the front's first answer for it arrived
// and when the exchange's acceptance (the first return carrying the exchange's order
// number) arrived, all as the engine saw them. A replay takes its latency from such a file,
// interpolated by send time, so a backtest waits as long as the live session did at that
// time of day. How a replay splits a measured round trip into the way there and the way
// back is the replay's to say (see its documentation).
//
// File: "<folder>/orders_<yyyyMMdd>.latency" beside "quotes_<yyyyMMdd>.journal". Layout as
// the quote journal's: one LatencyHeader, then LatencyRecords back to back in send order,
// nothing else, little-endian; the writer appends whole records only, so a reader skips a
// cut-short last one. Any change of the record or the header takes a new version.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "clock.h"

namespace orvalis {

inline constexpr char kLatencyMagic[8] = {'O', 'R', 'V', 'L', 'A', 'T', 'C', '\0'};
inline constexpr std::uint32_t kLatencyVersion = 1;

struct LatencyHeader {
    char Magic[8];             // "ORVLATC\0"
    std::uint32_t Version;     // kLatencyVersion
    std::uint32_t HeaderSize;  // sizeof(LatencyHeader)
    std::uint32_t RecordSize;  // sizeof(LatencyRecord)
    char TradingDay[9];        // "yyyyMMdd"
    char Reserved[35];         // zero
};

struct LatencyRecord {
    std::int64_t SendTime;    // TimePoint (Beijing, 100 ns ticks) the order was sent
    std::int64_t FrontNs;     // ns from sending to the front's first answer; -1: none came
    std::int64_t ExchangeNs;  // ns from sending to the exchange's acceptance; -1: none came
    std::int64_t Reserved;    // zero
};

static_assert(std::is_trivially_copyable_v<LatencyHeader> && sizeof(LatencyHeader) == 64);
static_assert(std::is_trivially_copyable_v<LatencyRecord> && sizeof(LatencyRecord) == 32);

inline LatencyHeader MakeLatencyHeader(const char (&tradingDay)[9]) noexcept {
    LatencyHeader h{};
    std::memcpy(h.Magic, kLatencyMagic, sizeof h.Magic);
    h.Version = kLatencyVersion;
    h.HeaderSize = sizeof(LatencyHeader);
    h.RecordSize = sizeof(LatencyRecord);
    std::memcpy(h.TradingDay, tradingDay, sizeof h.TradingDay);
    return h;
}

// True when `h` is a header this build writes and reads (any trading day).
inline bool LatencyHeaderValid(const LatencyHeader& h) noexcept {
    return std::memcmp(h.Magic, kLatencyMagic, sizeof h.Magic) == 0 &&
           h.Version == kLatencyVersion && h.HeaderSize == sizeof(LatencyHeader) &&
           h.RecordSize == sizeof(LatencyRecord);
}

}  // namespace orvalis
