// Query flow control, as the vendor's library applies it to the ReqQry* requests of one API
// object: one query at a time (-2 while an answer is still being delivered) and at most so
// many queries in any second (-3).
//
// Sent is guarded by the world's lock. Waiting is set under it when a query is admitted and
// cleared by the callback thread just before the answer's last callback, so a query sent
// from inside that callback is admitted, as with the vendor's library.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

namespace ctpsim::detail {

class World;

struct QueryFlow {
    std::atomic<bool> Waiting{false};
    std::deque<std::int64_t> Sent;  // monotonic nanoseconds of the queries of the last second

    // Forgets everything; the connection is new.
    void Reset();
};

// 0 when the query may go (it is then counted as sent and unanswered), else
// kTooManyWaiting or kTooManyPerSecond. Lock held.
int AdmitQuery(World& w, QueryFlow& flow, std::int64_t nowNanos);

}  // namespace ctpsim::detail
