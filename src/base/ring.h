// Buffer: a fixed-capacity single-producer single-consumer ring.
//
// Threads. Exactly one producer thread calls Push; exactly one consumer thread calls Drain
// and NewDrops. Neither side locks or waits; neither allocates except the spill below.
//
// Publication. Push writes the entry, then stores Count with release. Drain loads Count
// once with acquire, so every entry below it is seen whole, and entries pushed during the
// drain wait for the next one (a drain does bounded work). When a drain ends the consumer
// publishes its read index with release; the producer loads it (acquire) only when its
// cached copy says the ring is full, so the consumer is done with a slot before the
// producer rewrites it. An unread entry is never overwritten.
//
// Overrun (N entries unread). The producer never waits; the policy decides:
//   Drop   The new entry is not queued and is counted in Dropped(); the consumer reports
//          the growth with NewDrops(). For quotes, where a newer one follows.
//   Spill  The entry goes to a linked list (one heap node per entry, only while the
//          overrun lasts). While the list holds anything, every new entry goes there too,
//          so nothing passes an older entry; each node keeps the ring count at the moment
//          it was spilled and the consumer takes it only once it has read the ring up to
//          that count. Entries come out exactly in push order and none is lost. Should a
//          node not be allocatable the entry is counted in Dropped() as a last resort.
//
// Entries are numbered by Count: entry i sits in Data(i & (N-1)). Spilled entries do not
// advance Count; the consumer's ReadIndex() counts the ring entries it has taken.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace orvalis {

inline constexpr std::size_t kRingCapacity = 1024;

enum class Overrun { Drop, Spill };

template <class T, std::size_t N, Overrun Policy = Overrun::Drop>
class Buffer {
    static_assert(N >= 2 && (N & (N - 1)) == 0, "the capacity must be a power of two");
    static_assert(std::is_nothrow_copy_assignable_v<T> && std::is_nothrow_copy_constructible_v<T>,
                  "Push runs inside vendor callbacks and must not throw");
    static_assert(std::is_nothrow_default_constructible_v<T>);

  public:
    static constexpr std::size_t Capacity = N;
    static constexpr std::size_t kReleaseEvery = N < 64 ? N : 64;

    Buffer() noexcept = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() {
        Node* node = spillHead_;
        while (node != nullptr) {
            Node* next = node->Next.load(std::memory_order_relaxed);
            if (node != &stub_) delete node;
            node = next;
        }
    }

    // ---- Producer thread ----------------------------------------------------------------

    void Push(const T& entry) noexcept {
        const std::uint64_t count = count_.load(std::memory_order_relaxed);
        if constexpr (Policy == Overrun::Spill) {
            if (spilling_) {
                if (spillTaken_.load(std::memory_order_acquire) != spillPushed_) {
                    Spill(entry, count);
                    return;
                }
                spilling_ = false;  // the consumer has caught up: back to the ring
            }
        }
        if (count - cachedRead_ >= N) {
            cachedRead_ = read_.load(std::memory_order_acquire);
            if (count - cachedRead_ >= N) {
                Overflow(entry, count);
                return;
            }
        }
        data_[count & (N - 1)] = entry;
        count_.store(count + 1, std::memory_order_release);
    }

    // ---- Consumer thread ----------------------------------------------------------------

    // Calls visit(const T&) for every entry queued when the drain began, in push order,
    // and returns how many it visited. An entry counts as taken once its visit has begun:
    // if visit throws, that entry is gone, the entries after it stay queued and the next
    // drain starts with them.
    template <class F>
    std::size_t Drain(F&& visit) {
        Taken taken{*this, read_.load(std::memory_order_relaxed),
                    spillTaken_.load(std::memory_order_relaxed)};
        // The next entry's address does not depend on Count: fetching its lines now lets
        // the cache misses of a freshly published entry overlap instead of queueing.
        Prefetch(taken.Read);
        // Both ends are loaded once, up front: what is pushed during the drain waits.
        const std::uint64_t count = count_.load(std::memory_order_acquire);
        [[maybe_unused]] std::uint64_t spilled = 0;
        if constexpr (Policy == Overrun::Spill) {
            spilled = spillPublished_.load(std::memory_order_acquire);
        }
        std::size_t visited = 0;
        while (taken.Read < count) {
            // A long drain (slow visits) hands the slots it has finished back to the
            // producer as it goes, not only at its end.
            if ((taken.Read & (kReleaseEvery - 1)) == 0) {
                read_.store(taken.Read, std::memory_order_release);
            }
            const T& entry = data_[taken.Read & (N - 1)];
            ++taken.Read;
            if (taken.Read < count) Prefetch(taken.Read);  // while this one is visited
            ++visited;
            visit(entry);
        }
        if constexpr (Policy == Overrun::Spill) {
            while (taken.Spill < spilled) {
                Node* next = spillHead_->Next.load(std::memory_order_acquire);
                // Ring entries pushed before this node are still unread (pushed after the
                // count above was loaded): they go first, next drain.
                if (next->Seq > taken.Read) break;
                Node* done = spillHead_;
                spillHead_ = next;  // `next` becomes the list's head: it stays allocated
                ++taken.Spill;      // until the following node is taken
                ++visited;
                if (done != &stub_) delete done;
                visit(static_cast<const T&>(next->Value));
            }
        }
        return visited;
    }

    // Entries dropped since the previous call (Dropped() grows only on overrun).
    // Acquire: whatever the producer wrote before a drop is visible to the caller.
    std::uint64_t NewDrops() noexcept {
        const std::uint64_t dropped = dropped_.load(std::memory_order_acquire);
        const std::uint64_t fresh = dropped - reportedDrops_;
        reportedDrops_ = dropped;
        return fresh;
    }

    // Ring entries taken so far (consumer's view; other threads see the value published
    // at the end of the last drain).
    std::uint64_t ReadIndex() const noexcept { return read_.load(std::memory_order_acquire); }

    // ---- Any thread ---------------------------------------------------------------------

    // Entries that have gone through the array (spilled and dropped ones excluded).
    std::uint64_t Count() const noexcept { return count_.load(std::memory_order_acquire); }
    // Entries lost to overrun: the Drop policy's drops, or the Spill policy's failed
    // node allocations.
    std::uint64_t Dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }
    // Raw array element; meaningful to the consumer for entries it has not yet released.
    const T& Data(std::size_t position) const noexcept { return data_[position & (N - 1)]; }

  private:
    struct Node {
        std::atomic<Node*> Next{nullptr};
        std::uint64_t Seq = 0;  // Count when the entry was spilled
        T Value{};
    };

    // Publishes what a drain took, also when a visit throws.
    struct Taken {
        Buffer& Ring;
        std::uint64_t Read;
        std::uint64_t Spill;
        const std::uint64_t Read0 = Read;
        const std::uint64_t Spill0 = Spill;
        ~Taken() {
            if (Read != Read0) Ring.read_.store(Read, std::memory_order_release);
            if (Spill != Spill0) Ring.spillTaken_.store(Spill, std::memory_order_release);
        }
    };

    void Prefetch(std::uint64_t position) const noexcept {
        const char* first = reinterpret_cast<const char*>(&data_[position & (N - 1)]);
        for (std::size_t line = 0; line < sizeof(T); line += 64) __builtin_prefetch(first + line);
    }

    void Overflow(const T& entry, std::uint64_t count) noexcept {
        if constexpr (Policy == Overrun::Spill) {
            spilling_ = true;
            Spill(entry, count);
        } else {
            CountDrop();
        }
    }

    void Spill(const T& entry, std::uint64_t count) noexcept {
        Node* node = new (std::nothrow) Node;
        if (node == nullptr) {
            CountDrop();
            return;
        }
        node->Seq = count;
        node->Value = entry;
        spillTail_->Next.store(node, std::memory_order_release);
        spillTail_ = node;
        spillPublished_.store(++spillPushed_, std::memory_order_release);
    }

    void CountDrop() noexcept {
        // Single writer: a plain increment published with a store, no locked instruction.
        dropped_.store(dropped_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // Producer's cache line: Count, which the consumer reads once per drain, and what
    // only the producer touches.
    alignas(64) std::atomic<std::uint64_t> count_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> spillPublished_{0};  // spill nodes linked so far
    std::uint64_t cachedRead_ = 0;                  // last read index seen
    std::uint64_t spillPushed_ = 0;
    Node* spillTail_ = &stub_;
    bool spilling_ = false;

    // Consumer's cache line: what it publishes and what only it touches.
    alignas(64) std::atomic<std::uint64_t> read_{0};
    std::atomic<std::uint64_t> spillTaken_{0};
    std::uint64_t reportedDrops_ = 0;
    Node* spillHead_ = &stub_;  // the node taken last (or the stub): its Next is the first

    alignas(64) T data_[N]{};
    Node stub_;
};

}  // namespace orvalis
