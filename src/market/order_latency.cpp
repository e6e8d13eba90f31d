// OrderLatency: the slots and their completion.
#include "order_latency.h"

namespace orvalis {

// Only the first call with a positive count makes the slots and the ring. A zero or negative
// `refs` leaves nothing made, so every later stamp returns at once.
void OrderLatency::Reserve(std::int32_t refs) {
    if (Reserved() || refs <= 0) return;
    ring_ = std::make_unique<Ring>();
    // One slot more than `refs`, so a reference indexes its slot directly and slot 0 stays unused.
    // For example, refs = 3 gives 4 slots, and references 1 to 3 map to slots 1 to 3.
    owned_ = std::make_unique<Slot[]>(static_cast<std::size_t>(refs) + 1);
    count_ = refs + 1;
    // Published last, with release: a thread whose acquire load sees the pointer also sees count_
    // and ring_ as set above.
    slots_.store(owned_.get(), std::memory_order_release);
}

void OrderLatency::Sent(std::int32_t ref, TimePoint sendTime) noexcept {
    Slot* const slots = slots_.load(std::memory_order_relaxed);  // the main thread made them
    if (slots == nullptr) return;
    if (ref <= 0 || ref >= count_) {
        beyond_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Slot& s = slots[ref];
    s.SendTime.store(sendTime, std::memory_order_relaxed);
    // Resetting the answer and the completion lets a reused reference start over: Stamp takes the
    // first answer again, and Open no longer treats the slot as done.
    s.FrontNs.store(-1, std::memory_order_relaxed);
    s.Done.store(false, std::memory_order_relaxed);
    // Never 0, which means "not stamped".
    const std::int64_t now = MonotonicNanos();
    // Open reads 0 as "not stamped", so a clock reading of exactly 0 is moved to 1 to keep the
    // send visible.
    s.SendNs.store(now != 0 ? now : 1, std::memory_order_release);
}

OrderLatency::Slot* OrderLatency::Open(std::int32_t ref) const noexcept {
    Slot* const slots = slots_.load(std::memory_order_acquire);
    if (slots == nullptr || ref <= 0 || ref >= count_) return nullptr;
    Slot& s = slots[ref];
    // The acquire load pairs with Sent's release store, so the other fields of the slot read here
    // are the ones Sent wrote.
    if (s.SendNs.load(std::memory_order_acquire) == 0 || s.Done.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    return &s;
}

void OrderLatency::Answered(std::int32_t ref) noexcept {
    Slot* const s = Open(ref);
    if (s != nullptr) Stamp(*s, MonotonicNanos());
}

void OrderLatency::Stamp(Slot& s, std::int64_t now) noexcept {
    // Only the first answer counts: once FrontNs holds a non-negative value, later answers leave
    // it alone.
    if (s.FrontNs.load(std::memory_order_relaxed) >= 0) return;
    s.FrontNs.store(now - s.SendNs.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void OrderLatency::Complete(std::int32_t ref, bool accepted) noexcept {
    Slot* const s = Open(ref);
    if (s == nullptr) return;
    const std::int64_t now = MonotonicNanos();
    Stamp(*s, now);  // an acceptance or an end is an answer too
    // Marks the slot done, so a later Accepted or Ended for the same send finds Open returning
    // nullptr; each send yields at most one record.
    s->Done.store(true, std::memory_order_relaxed);
    LatencyRecord r{};
    r.SendTime = s->SendTime.load(std::memory_order_relaxed);
    r.FrontNs = s->FrontNs.load(std::memory_order_relaxed);
    // An order that ended without acceptance carries -1. For example, SendNs = 1,000 and an
    // acceptance at 5,000 with no earlier answer gives FrontNs = ExchangeNs = 4,000.
    r.ExchangeNs = accepted ? now - s->SendNs.load(std::memory_order_relaxed) : std::int64_t{-1};
    ring_->Push(r);
}

}  // namespace orvalis
