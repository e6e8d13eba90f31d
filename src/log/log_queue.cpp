// LogQueue: the wrap-around and consumer paths of a thread's log queue.
#include "log_queue.h"

#include <charconv>

namespace orvalis::log::detail {

LogQueue::LogQueue(std::int64_t threadId) noexcept {
    std::to_chars(name_, name_ + sizeof name_ - 1, threadId);
    // Touch every page now, so that no later log call takes a page fault in the ring.
    for (std::size_t i = 0; i < kCapacity; i += 4096) static_cast<volatile char&>(data_[i]) = 0;
}

char* LogQueue::ReserveWrapped(std::size_t bytes) noexcept {
    if (bytes > kCapacity) return nullptr;
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t pos = tail & (kCapacity - 1);
    const std::size_t filler = kCapacity - pos;
    // The filler's bytes are spent too: the message starts at the beginning of the ring.
    const std::uint64_t end = tail + filler + bytes;
    if (end - cachedHead_ > kCapacity) {
        cachedHead_ = head_.load(std::memory_order_acquire);
        if (end - cachedHead_ > kCapacity) return nullptr;
    }
    const std::uint32_t fillerSize = static_cast<std::uint32_t>(filler);
    const std::uint8_t fillerMark = 1;
    std::memcpy(data_ + pos + offsetof(MessageHeader, Size), &fillerSize, sizeof fillerSize);
    std::memcpy(data_ + pos + offsetof(MessageHeader, Filler), &fillerMark, sizeof fillerMark);
    reservedTail_ = end;
    return data_;
}

const MessageHeader* LogQueue::Peek() noexcept {
    for (;;) {
        const std::uint64_t head = head_.load(std::memory_order_relaxed);
        if (head == cachedTail_) {
            cachedTail_ = tail_.load(std::memory_order_acquire);
            if (head == cachedTail_) return nullptr;
        }
        const auto* message =
            reinterpret_cast<const MessageHeader*>(data_ + (head & (kCapacity - 1)));
        if (message->Filler == 0) return message;
        head_.store(head + message->Size, std::memory_order_release);
    }
}

void LogQueue::Pop() noexcept {
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    const auto* message = reinterpret_cast<const MessageHeader*>(data_ + (head & (kCapacity - 1)));
    head_.store(head + message->Size, std::memory_order_release);
}

}  // namespace orvalis::log::detail
