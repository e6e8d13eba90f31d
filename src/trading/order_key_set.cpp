// OrderKeySet: a fixed-capacity open-addressing set, grown by the main thread, used by the
// trading thread.
#include "order_key_set.h"

namespace orvalis {

void OrderKeySet::Reserve(std::size_t keys) {
    std::size_t slots = 1024;
    while (slots < 2 * keys) slots *= 2;
    const Table* latest = latest_.load(std::memory_order_relaxed);
    if (latest != nullptr && slots <= latest->Slots.size()) return;
    auto table = std::make_unique<Table>();
    table->Slots.assign(slots, kEmpty);
    tables_.push_back(std::move(table));
    latest_.store(tables_.back().get(), std::memory_order_release);
}

std::size_t OrderKeySet::Capacity() const noexcept {
    const Table* latest = latest_.load(std::memory_order_acquire);
    return latest == nullptr ? 0 : latest->Slots.size() / 2;
}

namespace {

std::uint64_t Mix(std::uint64_t x) noexcept {
    // splitmix64's finaliser.
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

std::size_t Home(std::int64_t key, std::size_t slots) noexcept {
    // Order keys are an exchange's sequential number x 100 + its market. Eight consecutive
    // numbers of a market share one cache line of slots and those runs are spread over the
    // table: the orders in play, the latest ones, then sit in a few lines, where a plain
    // spread of every key costs a miss to memory at each look-up of a table of millions.
    const auto x = static_cast<std::uint64_t>(key);
    const std::uint64_t number = x / 100, market = x % 100;
    const std::uint64_t run = Mix((number >> 3) * 100 + market);
    return static_cast<std::size_t>((run << 3) | (number & 7)) & (slots - 1);
}

}  // namespace

void OrderKeySet::Adopt() noexcept {
    Table* latest = latest_.load(std::memory_order_acquire);
    if (latest == current_) return;
    if (current_ != nullptr) {
        for (const std::int64_t key : current_->Slots) {
            if (key != kEmpty) Place(*latest, key);
        }
    }
    current_ = latest;
}

// Stores a key known to be absent into a table with a free slot.
bool OrderKeySet::Place(Table& table, std::int64_t key) noexcept {
    const std::size_t mask = table.Slots.size() - 1;
    for (std::size_t i = Home(key, table.Slots.size());; i = (i + 1) & mask) {
        if (table.Slots[i] == key) return false;
        if (table.Slots[i] == kEmpty) {
            table.Slots[i] = key;
            return true;
        }
    }
}

bool OrderKeySet::Insert(std::int64_t key) noexcept {
    Adopt();
    if (current_ == nullptr) return false;
    // Half the slots stay free, so every probe meets a free one soon.
    const bool full = size_ >= current_->Slots.size() / 2;
    if (key == kEmpty) {
        if (!holdsEmptyKey_ && full) return false;
        if (!holdsEmptyKey_) ++size_;
        holdsEmptyKey_ = true;
        return true;
    }
    if (Contains(key)) return true;
    if (full) return false;
    Place(*current_, key);
    ++size_;
    return true;
}

bool OrderKeySet::Contains(std::int64_t key) noexcept {
    Adopt();
    if (key == kEmpty) return holdsEmptyKey_;
    if (current_ == nullptr) return false;
    const std::size_t mask = current_->Slots.size() - 1;
    for (std::size_t i = Home(key, current_->Slots.size());; i = (i + 1) & mask) {
        if (current_->Slots[i] == key) return true;
        if (current_->Slots[i] == kEmpty) return false;
    }
}

}  // namespace orvalis
