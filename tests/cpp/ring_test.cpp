// The single-producer single-consumer ring: publication, bounded drains, overrun policies,
// exception safety of a drain, element lifetimes and a two-thread stress run.
#include "ring.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "clock.h"
#include "event.h"

namespace orvalis {
namespace {

constexpr std::size_t N = kRingCapacity;

template <class Ring>
std::vector<std::uint64_t> DrainAll(Ring& ring) {
    std::vector<std::uint64_t> seen;
    const std::size_t visited = ring.Drain([&](std::uint64_t v) { seen.push_back(v); });
    EXPECT_EQ(visited, seen.size());
    return seen;
}

std::vector<std::uint64_t> Iota(std::uint64_t from, std::uint64_t to) {
    std::vector<std::uint64_t> v;
    for (std::uint64_t i = from; i < to; ++i) v.push_back(i);
    return v;
}

// Behaviour both policies share while the ring does not overrun.
template <class Ring>
class RingTest : public ::testing::Test {
  protected:
    std::unique_ptr<Ring> ring = std::make_unique<Ring>();
};

using Policies = ::testing::Types<Buffer<std::uint64_t, N, Overrun::Drop>,
                                  Buffer<std::uint64_t, N, Overrun::Spill>>;
struct PolicyName {
    template <class Ring>
    static std::string GetName(int) {
        return std::is_same_v<Ring, Buffer<std::uint64_t, N, Overrun::Drop>> ? "Drop" : "Spill";
    }
};
TYPED_TEST_SUITE(RingTest, Policies, PolicyName);

TYPED_TEST(RingTest, wraps_after_capacity) {
    auto& ring = *this->ring;
    for (std::uint64_t i = 0; i < N; ++i) ring.Push(i);
    EXPECT_EQ(DrainAll(ring), Iota(0, N));
    EXPECT_EQ(ring.ReadIndex(), N);

    ring.Push(N);  // the 1,025th entry lands in the first array element again
    EXPECT_EQ(ring.Count(), N + 1);
    EXPECT_EQ(ring.Data(0), N);
    EXPECT_EQ(DrainAll(ring), std::vector<std::uint64_t>{N});
    EXPECT_EQ(ring.ReadIndex(), N + 1);
}

TYPED_TEST(RingTest, drain_ends_at_loaded_count) {
    auto& ring = *this->ring;
    for (std::uint64_t i = 0; i < 3; ++i) ring.Push(i);
    EXPECT_EQ(DrainAll(ring), Iota(0, 3));
    EXPECT_EQ(ring.ReadIndex(), 3u);
    EXPECT_TRUE(DrainAll(ring).empty());
    EXPECT_EQ(ring.ReadIndex(), 3u);
}

TYPED_TEST(RingTest, entries_pushed_during_a_drain_wait_for_the_next) {
    auto& ring = *this->ring;
    ring.Push(0);
    ring.Push(1);
    std::vector<std::uint64_t> seen;
    ring.Drain([&](std::uint64_t v) {
        seen.push_back(v);
        ring.Push(100 + v);
    });
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(DrainAll(ring), (std::vector<std::uint64_t>{100, 101}));
}

TYPED_TEST(RingTest, throwing_visit_keeps_the_rest_queued) {
    auto& ring = *this->ring;
    for (std::uint64_t i = 0; i < 5; ++i) ring.Push(i);
    std::vector<std::uint64_t> seen;
    EXPECT_THROW(ring.Drain([&](std::uint64_t v) {
        seen.push_back(v);
        if (v == 2) throw std::runtime_error("visit failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(seen, Iota(0, 3));
    // The entry whose visit threw is taken; the next drain starts after it.
    EXPECT_EQ(ring.ReadIndex(), 3u);
    EXPECT_EQ(DrainAll(ring), Iota(3, 5));
}

// ---- Drop policy -------------------------------------------------------------------------

TEST(DropRing, overrun_drops_the_new_entries_and_counts_them) {
    auto ring = std::make_unique<Buffer<std::uint64_t, N, Overrun::Drop>>();
    for (std::uint64_t i = 0; i < N + 10; ++i) ring->Push(i);
    EXPECT_EQ(ring->Count(), N);
    EXPECT_EQ(ring->Dropped(), 10u);
    EXPECT_EQ(ring->NewDrops(), 10u);
    EXPECT_EQ(ring->NewDrops(), 0u);
    // Every unread entry survived: drops never overwrite.
    EXPECT_EQ(DrainAll(*ring), Iota(0, N));

    ring->Push(7);  // room again once the consumer has released the slots
    EXPECT_EQ(DrainAll(*ring), std::vector<std::uint64_t>{7});
    EXPECT_EQ(ring->Dropped(), 10u);
}

TEST(DropRing, long_drain_frees_slots_as_it_goes) {
    auto ring = std::make_unique<Buffer<std::uint64_t, N, Overrun::Drop>>();
    for (std::uint64_t i = 0; i < N; ++i) ring->Push(i);
    std::vector<std::uint64_t> seen;
    ring->Drain([&](std::uint64_t v) {
        seen.push_back(v);
        if (v == 100) ring->Push(5000);  // the ring was full when the drain began
    });
    EXPECT_EQ(seen, Iota(0, N));
    EXPECT_EQ(ring->Dropped(), 0u);
    EXPECT_EQ(DrainAll(*ring), std::vector<std::uint64_t>{5000});
}

// ---- Spill policy ------------------------------------------------------------------------

using SpillRing = Buffer<std::uint64_t, N, Overrun::Spill>;

TEST(SpillRing, overrun_loses_nothing_and_keeps_order) {
    auto ring = std::make_unique<SpillRing>();
    for (std::uint64_t i = 0; i < 3000; ++i) ring->Push(i);
    EXPECT_EQ(ring->Count(), N);  // the rest waits in the spill
    EXPECT_EQ(DrainAll(*ring), Iota(0, 3000));
    EXPECT_EQ(ring->Dropped(), 0u);

    // Spill emptied: the producer is back on the ring.
    ring->Push(3000);
    EXPECT_EQ(ring->Count(), N + 1);
    EXPECT_EQ(DrainAll(*ring), std::vector<std::uint64_t>{3000});
}

TEST(SpillRing, partial_drains_keep_push_order) {
    struct Case {
        std::uint64_t ThrowAt;  // value whose visit throws: in the ring part or the spill part
    };
    for (const Case c : {Case{500}, Case{1050}}) {
        SCOPED_TRACE(c.ThrowAt);
        auto ring = std::make_unique<SpillRing>();
        for (std::uint64_t i = 0; i < 1100; ++i) ring->Push(i);  // 76 spilled
        std::vector<std::uint64_t> seen;
        EXPECT_THROW(ring->Drain([&](std::uint64_t v) {
            seen.push_back(v);
            if (v == c.ThrowAt) throw std::runtime_error("visit failed");
        }),
                     std::runtime_error);
        EXPECT_EQ(seen, Iota(0, c.ThrowAt + 1));

        // While the spill holds entries, new ones join it even if the ring has room.
        for (std::uint64_t i = 1100; i < 1200; ++i) ring->Push(i);
        EXPECT_EQ(ring->Count(), N);
        EXPECT_EQ(DrainAll(*ring), Iota(c.ThrowAt + 1, 1200));

        ring->Push(1200);
        EXPECT_EQ(ring->Count(), N + 1);
        EXPECT_EQ(DrainAll(*ring), std::vector<std::uint64_t>{1200});
    }
}

// An element that counts its live instances: nodes and array elements are all destroyed.
struct Tracked {
    static inline std::atomic<int> Live{0};
    std::uint64_t Value = 0;
    Tracked() noexcept { ++Live; }
    Tracked(std::uint64_t v) noexcept : Value(v) { ++Live; }
    Tracked(const Tracked& other) noexcept : Value(other.Value) { ++Live; }
    Tracked& operator=(const Tracked&) noexcept = default;
    ~Tracked() { --Live; }
};

TEST(SpillRing, spill_nodes_are_freed) {
    struct Case {
        std::uint64_t Pushed;
        std::uint64_t Drained;  // stop draining after this many
    };
    for (const Case c :
         {Case{N + 50, N + 50}, Case{N + 50, N + 10}, Case{N + 50, 10}, Case{3 * N, 0}}) {
        SCOPED_TRACE(testing::Message() << c.Pushed << " pushed, " << c.Drained << " drained");
        {
            auto ring = std::make_unique<Buffer<Tracked, N, Overrun::Spill>>();
            for (std::uint64_t i = 0; i < c.Pushed; ++i) ring->Push(Tracked(i));
            std::uint64_t taken = 0;
            try {
                ring->Drain([&](const Tracked& t) {
                    EXPECT_EQ(t.Value, taken);
                    if (++taken == c.Drained) throw 0;
                });
            } catch (int) {
            }
        }
        EXPECT_EQ(Tracked::Live.load(), 0);
    }
}

// ---- Events ------------------------------------------------------------------------------

TEST(EventRing, carries_each_alternative_whole) {
    auto ring = std::make_unique<EventRing>();
    EXPECT_EQ(ring->Data(0).index(), 0u);  // a zeroed entry reads as a Report

    Trade trade;
    trade.Instrument = Contract(7);
    trade.Size = -3;
    trade.Price = 10.5;
    trade.Flag = TradeFlag::CloseToday;
    trade.OrderRef = 12;
    for (int round = 0; round < 2000; ++round) {  // past the capacity: spilled events too
        ring->Push(Report{round, -1, 2, OrderStatus::Queuing});
        ring->Push(trade);
        ring->Push(CancelReject{round});
    }
    int i = 0;
    ring->Drain([&](const Event& e) {
        const int round = i / 3;
        switch (i++ % 3) {
            case 0: {
                const auto& r = std::get<Report>(e);
                EXPECT_EQ(r.OrderRef, round);
                EXPECT_EQ(r.Error, -1);
                EXPECT_EQ(r.FilledSize, 2);
                EXPECT_EQ(r.Status, OrderStatus::Queuing);
                break;
            }
            case 1: {
                const auto& t = std::get<Trade>(e);
                EXPECT_EQ(t.Instrument, Contract(7));
                EXPECT_EQ(t.Size, -3);
                EXPECT_EQ(t.Price, 10.5);
                EXPECT_EQ(t.Flag, TradeFlag::CloseToday);
                EXPECT_EQ(t.OrderRef, 12);
                break;
            }
            default:
                EXPECT_EQ(std::get<CancelReject>(e).OrderRef, round);
        }
    });
    EXPECT_EQ(i, 6000);
}

// ---- Two threads -------------------------------------------------------------------------

// The producer pushes 0 ... n-1 in bursts; during some bursts the consumer is paused so
// the ring certainly overruns, other bursts race a consumer that dawdles after each drain,
// and now and then the producer waits until the consumer has caught up, so the ring is
// used again after an overrun.
template <Overrun Policy>
struct Stress {
    static constexpr std::uint64_t n = 300'000;
    std::unique_ptr<Buffer<std::uint64_t, N, Policy>> ring =
        std::make_unique<Buffer<std::uint64_t, N, Policy>>();
    std::atomic<bool> paused{false};
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> delivered{0};
    // Consumer results.
    std::uint64_t sum = 0;
    std::uint64_t outOfOrder = 0;
    std::uint64_t reportedDrops = 0;

    // Entries the consumer has delivered or the ring has dropped.
    std::uint64_t Accounted() const {
        return delivered.load(std::memory_order_acquire) + ring->Dropped();
    }

    void Produce() {
        std::uint64_t next = 0;
        for (std::uint64_t burst = 0; next < n; ++burst) {
            const bool pause = burst % 16 == 0;
            const std::uint64_t size = pause ? 2 * N + 500 : 1 + (burst * 7919) % (N / 2);
            if (pause) paused.store(true, std::memory_order_release);
            for (std::uint64_t i = 0; i < size && next < n; ++i) ring->Push(next++);
            paused.store(false, std::memory_order_release);
            // Give the consumer a moment now and then, so it drains while entries arrive.
            const std::int64_t until =
                MonotonicNanos() + static_cast<std::int64_t>(burst % 4) * 500;
            while (MonotonicNanos() < until) {
            }
            if (burst % 7 == 0) {
                const std::int64_t deadline = MonotonicNanos() + 60'000'000'000;
                while (Accounted() != next && MonotonicNanos() < deadline) {
                    std::this_thread::yield();
                }
            }
        }
        done.store(true, std::memory_order_release);
    }

    void Consume() {
        std::uint64_t count = 0;
        std::uint64_t last = 0;
        const std::int64_t deadline = MonotonicNanos() + 120'000'000'000;
        while (MonotonicNanos() < deadline) {
            const bool finished = done.load(std::memory_order_acquire);
            if (!paused.load(std::memory_order_acquire)) {
                ring->Drain([&](std::uint64_t v) {
                    const bool inOrder =
                        Policy == Overrun::Spill ? v == count : count == 0 || v > last;
                    if (!inOrder) ++outOfOrder;
                    last = v;
                    sum += v;
                    ++count;
                });
                reportedDrops += ring->NewDrops();
                delivered.store(count, std::memory_order_release);
            }
            if (finished && Accounted() == n) break;
            // A slow consumer: let the producer run ahead.
            const std::int64_t until = MonotonicNanos() + 2'000;
            while (MonotonicNanos() < until) {
            }
        }
    }

    void Run() {
        std::thread consumer([this] { Consume(); });
        Produce();
        consumer.join();
    }
};

TEST(RingStress, spill_delivers_every_entry_in_order) {
    Stress<Overrun::Spill> s;
    s.Run();
    const std::uint64_t n = s.n;
    EXPECT_EQ(s.delivered.load(), n);
    EXPECT_EQ(s.sum, n * (n - 1) / 2);
    EXPECT_EQ(s.outOfOrder, 0u);
    EXPECT_EQ(s.ring->Dropped(), 0u);
    EXPECT_LT(s.ring->Count(), n);       // some entries went through the spill
    EXPECT_GT(s.ring->Count(), 10 * N);  // and the ring carried on after each overrun
}

TEST(RingStress, drop_accounts_for_every_entry) {
    Stress<Overrun::Drop> s;
    s.Run();
    EXPECT_EQ(s.delivered.load() + s.ring->Dropped(), s.n);
    EXPECT_GT(s.ring->Dropped(), 0u);
    EXPECT_EQ(s.reportedDrops, s.ring->Dropped());
    EXPECT_EQ(s.outOfOrder, 0u);  // delivered values strictly increase
}

}  // namespace
}  // namespace orvalis
