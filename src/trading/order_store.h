// OrderStore: the engine's Order records, found by Ref.
//
// Records never move. The store is a table of fixed blocks of records, allocated up front
// for the capacity asked and grown only by adding blocks, so an Order that Python holds
// (Strategy.Insert returns the engine's own record) stays the record the engine updates
// for the life of the process, across every later InitEngine.
//
// Thread rights: main thread only (Insert, the event drain, InitEngine).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "records.h"

namespace orvalis {

class OrderStore {
  public:
    // Room for Refs 1 ... at least `capacity`; never shrinks, keeps every record. Throws
    // std::bad_alloc, leaving the store as it was.
    void Reserve(std::int32_t capacity);

    // Refs usable without a further Reserve.
    std::int32_t Capacity() const noexcept { return capacity_; }
    // Orders handed out so far: Refs 1 ... Count().
    std::int32_t Count() const noexcept { return count_; }
    bool Empty() const noexcept { return blocks_.empty(); }

    // The record of a Ref handed out, or nullptr for any other value.
    Order* Find(std::int32_t ref) noexcept {
        if (ref < 1 || ref > count_) return nullptr;
        return &At(ref);
    }
    const Order* Find(std::int32_t ref) const noexcept {
        return const_cast<OrderStore*>(this)->Find(ref);
    }

    // The record the next order takes (Ref Count() + 1), reset to a fresh Order; nullptr
    // when the capacity is used up. Commit hands it out.
    Order* Next() noexcept;
    void Commit() noexcept { ++count_; }

  private:
    static constexpr int kBlockShift = 10;
    static constexpr std::int32_t kBlockSize = 1 << kBlockShift;  // 1,024 records, 56 KiB

    Order& At(std::int32_t ref) noexcept {
        return blocks_[static_cast<std::size_t>(ref) >> kBlockShift][ref & (kBlockSize - 1)];
    }

    std::vector<std::unique_ptr<Order[]>> blocks_;
    std::int32_t capacity_ = 0;
    std::int32_t count_ = 0;
};

}  // namespace orvalis
