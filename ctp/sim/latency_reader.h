// Reading an order latency journal (common/latency_journal.h) into the latencies a replay
// or a live session applies, interpolated by send time.
//
// A record's round trip is its ExchangeNs, send to the exchange's acceptance as the engine saw
// it; it is split evenly: entry latency = response latency = ExchangeNs / 2 (what the
// engine measured cannot tell the way there from the way back). Between two records the
// latency is interpolated linearly in send time; before the first record the first one's
// holds, after the last the last one's. A record with ExchangeNs -1 (the exchange never
// accepted that order: refused by the front, or cut off) says nothing about the way to the
// exchange and is passed over; FrontNs is not used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clock.h"

namespace ctpsim::detail {

class LatencyTable {
  public:
    // Reads the file at `path`. Throws std::runtime_error naming the file and the cause for
    // a file that cannot be read, is not an order latency journal of this version, holds a
    // damaged record (send time outside the journals' years or before the record before it,
    // a negative latency other than -1; naming the record), or no record with a measured
    // acceptance.
    static LatencyTable Read(const std::string& path);

    // A table of points (send time, ExchangeNs), for tests; same rules as a file's records.
    static LatencyTable FromPoints(std::vector<std::pair<orvalis::TimePoint, std::int64_t>> points);

    // The one-way latency, in TimePoint ticks (100 ns), of an order sent at `sent`.
    orvalis::TimePoint OneWay(orvalis::TimePoint sent) const noexcept;

    bool Empty() const noexcept { return points_.empty(); }

  private:
    struct Point {
        orvalis::TimePoint Sent;
        double HalfTicks;  // ExchangeNs / 2 in ticks
    };
    std::vector<Point> points_;  // by send time
};

}  // namespace ctpsim::detail
