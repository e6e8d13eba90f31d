// OrderStore: growing without moving a record.
#include "order_store.h"

namespace orvalis {

void OrderStore::Reserve(std::int32_t capacity) {
    // Ref r lives in block r / 1024; Ref 0 is never handed out.
    const std::size_t wanted = (static_cast<std::size_t>(capacity) >> kBlockShift) + 1;
    if (capacity <= capacity_ && !blocks_.empty()) return;
    std::vector<std::unique_ptr<Order[]>> added;
    added.reserve(wanted - blocks_.size());
    while (blocks_.size() + added.size() < wanted) {
        added.push_back(std::make_unique<Order[]>(kBlockSize));
    }
    blocks_.reserve(wanted);
    for (auto& block : added) blocks_.push_back(std::move(block));
    const std::size_t refs = blocks_.size() * kBlockSize - 1;
    capacity_ = refs > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(refs);
}

Order* OrderStore::Next() noexcept {
    if (count_ >= capacity_) return nullptr;
    Order& o = At(count_ + 1);
    o = Order{};
    return &o;
}

}  // namespace orvalis
