// LogQueue: one thread's queue of log messages, a single-producer single-consumer byte ring.
//
// Who writes what:
// - The producer is the thread that owns the queue (its log calls). It alone reserves,
//   fills and publishes messages, and advances tail_.
// - The consumer is whichever thread runs a delivery pass (the polling thread, or a
//   caller of Poll, one at a time under the logger's pass lock). It alone reads published
//   messages and advances head_.
// - tail_ and head_ count bytes since creation and never wrap; a position in the ring is
//   the count modulo kCapacity. Each side publishes its index with release and reads the
//   other's with acquire, and keeps a cached copy of the other side's index so that the
//   common case touches no shared cache line.
//
// Messages are contiguous: a message that would cross the end of the ring is placed at
// its start, after a filler that covers the rest of the ring. Every message and filler
// starts on an 8-byte boundary, so a filler always has room for its first 8 bytes.
//
// Guarantees: a message is either wholly visible to the consumer or not at all; the
// producer never blocks or waits (a message that does not fit is refused and counted);
// the consumer sees one thread's messages in call order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvalis::log::detail {

struct Site;

// The fixed part of every queued message; the encoded arguments follow it.
struct MessageHeader {
    std::uint32_t Size;   // bytes of the whole message (or filler), a multiple of 8
    std::uint8_t Level;   // the level of the call
    std::uint8_t Filler;  // 1: skip to the start of the ring; only Size is valid
    std::uint16_t Unused;
    const Site* Where;   // the call site: location, format string and renderer
    std::int64_t Stamp;  // cycle-counter reading taken at the call
};
static_assert(sizeof(MessageHeader) == 24 && alignof(MessageHeader) == 8);
static_assert(offsetof(MessageHeader, Where) == 8, "a filler writes only the first 8 bytes");

class LogQueue {
  public:
    static constexpr std::size_t kCapacity = std::size_t{1} << 20;  // 1 MiB
    static constexpr std::size_t kAlign = 8;

    explicit LogQueue(std::int64_t threadId) noexcept;
    LogQueue(const LogQueue&) = delete;
    LogQueue& operator=(const LogQueue&) = delete;

    // ---- Producer (the owning thread) ----

    // Room for a message of `bytes` (a multiple of kAlign), or nullptr when it does not
    // fit in the free space. Publish makes the reserved message visible.
    [[nodiscard]] char* Reserve(std::size_t bytes) noexcept {
        const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t pos = tail & (kCapacity - 1);
        if (pos + bytes <= kCapacity) [[likely]] {
            if (tail + bytes - cachedHead_ > kCapacity) [[unlikely]] {
                cachedHead_ = head_.load(std::memory_order_acquire);
                if (tail + bytes - cachedHead_ > kCapacity) return nullptr;
            }
            reservedTail_ = tail + bytes;
            return data_ + pos;
        }
        return ReserveWrapped(bytes);
    }

    void Publish() noexcept { tail_.store(reservedTail_, std::memory_order_release); }

    // A message was refused for want of room. Only the producer writes the count.
    void CountDrop() noexcept {
        dropped_.store(dropped_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    // The owning thread has ended: it publishes nothing more. Release, so that the
    // consumer that sees the mark also sees the final tail.
    void MarkExited() noexcept { exited_.store(true, std::memory_order_release); }

    // ---- Consumer (the delivery pass) ----

    // The oldest published message, or nullptr when none is published.
    [[nodiscard]] const MessageHeader* Peek() noexcept;
    // Releases the message that Peek returned.
    void Pop() noexcept;
    [[nodiscard]] bool Exited() const noexcept { return exited_.load(std::memory_order_acquire); }
    [[nodiscard]] std::uint64_t Dropped() const noexcept {
        return dropped_.load(std::memory_order_relaxed);
    }
    // Drops already reported to the output; consumer-owned.
    std::uint64_t ReportedDrops = 0;

    // The decimal operating-system id of the owning thread; fixed at creation.
    [[nodiscard]] const char* Name() const noexcept { return name_; }

  private:
    char* ReserveWrapped(std::size_t bytes) noexcept;

    // Producer side, on its own cache line.
    alignas(64) std::atomic<std::uint64_t> tail_{0};
    std::uint64_t cachedHead_ = 0;
    std::uint64_t reservedTail_ = 0;
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<bool> exited_{false};

    // Consumer side.
    alignas(64) std::atomic<std::uint64_t> head_{0};
    std::uint64_t cachedTail_ = 0;
    char name_[24] = {};

    alignas(64) char data_[kCapacity];
};

static_assert(alignof(LogQueue) == 64);
static_assert((LogQueue::kCapacity & (LogQueue::kCapacity - 1)) == 0, "mask arithmetic");
static_assert(sizeof(MessageHeader) % LogQueue::kAlign == 0);

}  // namespace orvalis::log::detail
