// OrderKeySet: the exchange-order keys of the own sessions' orders, for the trading gateway.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvalis {

// The keys of the own session's exchange orders: a fixed-capacity open-addressing set, so that
// recording a key inside OnRtnOrder never allocates. A key that no longer fits is refused
// (Insert returns false) rather than stored by allocating.
//
// Growing while the trading thread uses the set: the main thread allocates a larger, empty
// table in Reserve and publishes it (release); the trading thread takes it over at its next
// Insert or Contains (acquire), moving its keys into it. Every table made stays allocated
// until the set is destroyed, so the trading thread never meets freed memory.
class OrderKeySet {
  public:
    OrderKeySet() = default;
    OrderKeySet(const OrderKeySet&) = delete;
    OrderKeySet& operator=(const OrderKeySet&) = delete;

    // Main thread. Room for at least `keys` keys at a load of one half or less.
    void Reserve(std::size_t keys);
    // Trading thread. False when the key is new and the set is full.
    bool Insert(std::int64_t key) noexcept;
    bool Contains(std::int64_t key) noexcept;
    // Trading thread, or once it is gone.
    std::size_t Size() const noexcept { return size_; }
    // Main thread: the capacity of the latest table.
    std::size_t Capacity() const noexcept;

  private:
    // An empty slot holds kEmpty; the key kEmpty itself, which no real exchange number
    // gives, is kept aside.
    static constexpr std::int64_t kEmpty = INT64_MIN;
    struct Table {
        std::vector<std::int64_t> Slots;  // a power of two
    };
    void Adopt() noexcept;
    bool Place(Table& table, std::int64_t key) noexcept;

    std::vector<std::unique_ptr<Table>> tables_;  // main thread: every table made
    std::atomic<Table*> latest_{nullptr};
    Table* current_ = nullptr;  // trading thread
    std::size_t size_ = 0;
    bool holdsEmptyKey_ = false;
};

}  // namespace orvalis
