// OrderLatency: what our own orders took live, stamped where it happens and handed to the
// recorder's writer thread (recorder.h) once each order's record is complete.
//
// Slots by order reference, made once (Reserve) and never moved or freed while the process
// runs. The main thread stamps a send (Sent) just before the request goes to the API; the
// trading callback thread stamps the front's first answer for it (Answered) and completes the
// record at the exchange's acceptance (Accepted: the first return carrying the exchange's
// order number) or at the order's end without one (Ended: refused, or recovered after a
// reconnection, when the live stamps are gone). A completed record goes into a bounded
// single-producer ring, the trading thread its only producer and the writer thread its only
// consumer. An order whose acceptance never came and that never ended (still unanswered when
// the process stops) leaves no record.
//
// Hot path. Sent, Answered, Accepted and Ended read the monotonic clock and touch atomics in
// their order's slot; they never allocate, lock, format or wait. A full ring drops the record
// (counted, and the writer logs it); so does a send whose reference is beyond the slots (a
// later InitEngine raised MaxOrderCount: the slots stay those of the first).
//
// Ordering. Sent stores the send stamp last, with release, before the request exists; the
// trading thread's loads of it (acquire) therefore see the whole stamp. A reference is only
// stamped again when its first request never reached the API (the engine then reuses it),
// so the trading thread never sees a slot being rewritten under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "clock.h"
#include "latency_journal.h"
#include "ring.h"

namespace orvalis {

class OrderLatency {
  public:
    // Records the hand-over holds: a burst of 4,096 acceptances faster than the writer's
    // millisecond turn; 128 KiB.
    static constexpr std::size_t kCapacity = 4096;
    using Ring = Buffer<LatencyRecord, kCapacity, Overrun::Drop>;

    OrderLatency() = default;
    OrderLatency(const OrderLatency&) = delete;
    OrderLatency& operator=(const OrderLatency&) = delete;

    // Main thread: slots for references 1 to `refs`, and the ring. Only the first call makes
    // them. Throws std::bad_alloc.
    void Reserve(std::int32_t refs);
    bool Reserved() const noexcept { return slots_.load(std::memory_order_acquire) != nullptr; }

    // Main thread, before the request goes out: `sendTime` (Beijing) is the record's time.
    void Sent(std::int32_t ref, TimePoint sendTime) noexcept;
    // Trading callback thread.
    void Answered(std::int32_t ref) noexcept;
    void Accepted(std::int32_t ref) noexcept { Complete(ref, true); }
    void Ended(std::int32_t ref) noexcept { Complete(ref, false); }

    // Writer thread: hands every completed record to `take`; returns how many.
    template <class F>
    std::size_t Drain(F&& take) {
        return Reserved() ? ring_->Drain(take) : 0;
    }
    // Writer thread: records the full ring dropped since the last call.
    std::uint64_t NewDrops() noexcept { return Reserved() ? ring_->NewDrops() : 0; }
    // Writer thread: sends with no slot since the last call.
    std::uint64_t NewBeyond() noexcept { return beyond_.exchange(0, std::memory_order_relaxed); }
    std::int32_t Slots() const noexcept { return Reserved() ? count_ - 1 : 0; }

  private:
    struct Slot {
        std::atomic<std::int64_t> SendNs{0};  // MonotonicNanos at the send; 0: not stamped
        std::atomic<std::int64_t> SendTime{0};
        std::atomic<std::int64_t> FrontNs{-1};
        std::atomic<bool> Done{false};
    };
    static_assert(std::atomic<std::int64_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free);
    // 32 bytes an order: 32 MB for the most orders a process may send (1,000,000).
    static_assert(sizeof(Slot) == 32);
    static_assert(kCapacity * sizeof(LatencyRecord) == 128 * 1024, "the size said above");

    // The slot of a stamped send not yet complete, or nullptr.
    Slot* Open(std::int32_t ref) const noexcept;
    // The front's first answer, at `now`, unless one came before.
    static void Stamp(Slot& s, std::int64_t now) noexcept;
    void Complete(std::int32_t ref, bool accepted) noexcept;

    std::unique_ptr<Slot[]> owned_;
    std::unique_ptr<Ring> ring_;
    std::int32_t count_ = 0;                 // slots; written before slots_ publishes them
    std::atomic<Slot*> slots_{nullptr};      // published by Reserve (release)
    std::atomic<std::uint64_t> beyond_{0};  // sends with no slot, not yet reported
};

}  // namespace orvalis
