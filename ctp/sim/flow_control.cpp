// Query flow control.
#include "flow_control.h"

#include "world.h"

namespace ctpsim::detail {

// Clears the waiting flag and the one-second window, so a new connection has no query outstanding
// and its full per-second allowance.
void QueryFlow::Reset() {
    Waiting.store(false, std::memory_order_relaxed);
    Sent.clear();
}

int AdmitQuery(World& w, QueryFlow& flow, std::int64_t nowNanos) {
    if (!w.FlowControl) return 0;
    if (flow.Waiting.load(std::memory_order_acquire)) return kTooManyWaiting;
    constexpr std::int64_t kSecondNanos = 1'000'000'000;
    // Sent holds send times in send order, so times a full second or more old sit at the front and
    // drop first.
    while (!flow.Sent.empty() && nowNanos - flow.Sent.front() >= kSecondNanos) {
        flow.Sent.pop_front();
    }
    if (static_cast<int>(flow.Sent.size()) >= w.QueriesPerSecond) return kTooManyPerSecond;
    flow.Sent.push_back(nowNanos);
    flow.Waiting.store(true, std::memory_order_release);
    return 0;
}

}  // namespace ctpsim::detail
