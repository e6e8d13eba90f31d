// Reading an order latency journal.
#include "latency_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>

#include "journal_format.h"
#include "latency_journal.h"

namespace ctpsim::detail {

namespace {

// Every refusal throws a std::runtime_error prefixed with the function and the path.
[[noreturn]] void Refuse(const std::string& path, const std::string& cause) {
    throw std::runtime_error("ReadLatencyJournal " + path + ": " + cause);
}

// Lets unique_ptr close the file on every exit, Refuse's throws included.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

LatencyTable LatencyTable::Read(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) Refuse(path, std::strerror(errno));
    orvalis::LatencyHeader header{};
    if (std::fread(&header, sizeof header, 1, f.get()) != 1) {
        Refuse(path, "shorter than a latency journal header");
    }
    if (std::memcmp(header.Magic, orvalis::kLatencyMagic, sizeof header.Magic) != 0) {
        Refuse(path, "not an order latency journal");
    }
    if (!orvalis::LatencyHeaderValid(header)) {
        Refuse(path, fmt::format("latency journal version {} with records of {} bytes; this build "
                                 "reads version {} with records of {} bytes",
                                 header.Version, header.RecordSize, orvalis::kLatencyVersion,
                                 sizeof(orvalis::LatencyRecord)));
    }
    LatencyTable table;
    orvalis::LatencyRecord r{};
    orvalis::TimePoint last = 0;
    // A cut-short last record (a writer that died within it) is not read.
    for (std::size_t i = 0; std::fread(&r, sizeof r, 1, f.get()) == 1; ++i) {
        const auto where = [&] {
            return fmt::format("record {} (byte {})", i, sizeof header + i * sizeof r);
        };
        // Send times must lie in the format's range and never decrease; OneWay's binary search
        // depends on that order.
        if (!orvalis::JournalStampValid(r.SendTime) || r.SendTime < last) {
            Refuse(path, fmt::format("{} has send time {}, {}: a damaged record", where(),
                                     r.SendTime,
                                     r.SendTime < last ? "before the record before it"
                                                       : "outside 1990-01-01 to 2200-01-01"));
        }
        // -1 marks an unmeasured latency; anything lower is refused.
        if (r.ExchangeNs < -1 || r.FrontNs < -1) {
            Refuse(path, fmt::format("{} has latencies {} ns and {} ns: a damaged record", where(),
                                     r.FrontNs, r.ExchangeNs));
        }
        last = r.SendTime;
        if (r.ExchangeNs >= 0) {
            // Only a measured exchange latency becomes a point; the front latency is checked but
            // not kept. Dividing by 200 halves the latency and expresses it in units of 100 ns:
            // 3000 ns gives 15.
            table.points_.push_back({r.SendTime, static_cast<double>(r.ExchangeNs) / 200.0});
        }
    }
    // A journal with no usable point is refused rather than read as an empty table.
    if (table.points_.empty()) {
        Refuse(path, "no order with a measured acceptance: no latency to take from it");
    }
    return table;
}

LatencyTable LatencyTable::FromPoints(
    std::vector<std::pair<orvalis::TimePoint, std::int64_t>> points) {
    LatencyTable table;
    // Points are kept in the given order; OneWay's binary search expects them sorted by send time,
    // and nothing here sorts them.
    for (const auto& [sent, ns] : points) {
        if (ns >= 0) table.points_.push_back({sent, static_cast<double>(ns) / 200.0});
    }
    return table;
}

orvalis::TimePoint LatencyTable::OneWay(orvalis::TimePoint sent) const noexcept {
    // An empty table, possible only through FromPoints, gives a latency of 0.
    if (points_.empty()) return 0;
    const auto after = std::upper_bound(points_.begin(), points_.end(), sent,
                                        [](orvalis::TimePoint t, const Point& p) {
                                            return t < p.Sent;
                                        });
    double ticks;
    // Before the first point or after the last, the nearest point's value is held.
    if (after == points_.begin()) {
        ticks = points_.front().HalfTicks;
    } else if (after == points_.end()) {
        ticks = points_.back().HalfTicks;
    } else {
        const Point& a = *(after - 1);
        const Point& b = *after;
        // b.Sent is above `sent`, which is at least a.Sent, so the divisor is positive. Example:
        // points at send 0 with 10 and at 100 with 20, send 25 gives 12.5, rounded to 13.
        const double share =
            static_cast<double>(sent - a.Sent) / static_cast<double>(b.Sent - a.Sent);
        ticks = a.HalfTicks + (b.HalfTicks - a.HalfTicks) * share;
    }
    return static_cast<orvalis::TimePoint>(std::llround(ticks));
}

}  // namespace ctpsim::detail
