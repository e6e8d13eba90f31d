// The contract table: adding and looking up codes, capacity, attributes, positions,
// subscriptions, and the quote double buffer with its torn-copy detection.
#include "contract_table.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "clock.h"
#include "event.h"
#include "log.h"

namespace orvalis {
namespace {

// The log lines written since the previous call, with the level in front ("INF ...").
class LogCapture {
  public:
    LogCapture() {
        path_ = std::filesystem::temp_directory_path() /
                ("contract_table_test_" + std::to_string(::getpid()) + ".log");
        std::filesystem::remove(path_);
        log::SetLogFile(path_.string());
        log::SetHeaderPattern("{l} ");
    }
    ~LogCapture() { std::filesystem::remove(path_); }

    std::string Take() {
        log::Poll(true);
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        std::string fresh = all.substr(std::min(seen_, all.size()));
        seen_ = all.size();
        return fresh;
    }

  private:
    std::filesystem::path path_;
    std::size_t seen_ = 0;
};

LogCapture& Log() {
    static LogCapture capture;
    return capture;
}

class ContractTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetContractTableForTest();
        Log().Take();
    }
    void TearDown() override { ResetContractTableForTest(); }

    // Adds codes C1 ... Cn with attributes derived from their number.
    static void AddNumbered(int n) {
        for (int i = 1; i <= n; ++i) {
            AddContract("C" + std::to_string(i), Market::SHFE, 0.5 * i, i);
        }
    }
};

TEST_F(ContractTableTest, lookup_before_any_contract_throws) {
    try {
        LookupContract("rb2510");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Contracts uninitialized");
    }
}

TEST_F(ContractTableTest, lookup_remembers_hits_only) {
    AddNumbered(5);
    EXPECT_EQ(ContractMemoSize(), 0u);
    EXPECT_EQ(LookupContract("C5").Index, 5);
    EXPECT_EQ(ContractMemoSize(), 1u);
    // The second answer comes from the memo: same index, nothing new remembered.
    EXPECT_EQ(LookupContract("C5").Index, 5);
    EXPECT_EQ(ContractMemoSize(), 1u);

    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(LookupContract("C6"), Contract{});
        EXPECT_EQ(LookupContract(""), Contract{});
        EXPECT_EQ(LookupContract("C"), Contract{});
    }
    EXPECT_EQ(ContractMemoSize(), 1u);
}

// Lookups take no lock: threads looking codes up while another loads the table each get
// the right contract or, before the code is loaded, the null one; every hit is remembered
// exactly once, however many threads make it first.
TEST_F(ContractTableTest, concurrent_lookups_agree_while_the_table_loads) {
    constexpr int kCodes = 2000;
    const auto code = [](int i) {
        std::string text = "C";
        return text += std::to_string(i);
    };
    AddContract("C1", Market::SHFE, 0.5, 1);  // lookups throw on an empty table
    std::atomic<bool> loaded{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&, t] {
            bool last = false;
            while (!last) {
                last = loaded.load(std::memory_order_acquire);
                for (int i = 1 + t; i <= kCodes; i += 7) {
                    const Contract c = LookupContract(code(i));
                    if (c.Index != 0 && c.Index != i) ++wrong;
                    if (last && c.Index != i) ++wrong;
                }
            }
        });
    }
    for (int i = 2; i <= kCodes; ++i) AddContract(code(i), Market::SHFE, 0.5, i);
    loaded.store(true, std::memory_order_release);
    for (std::thread& r : readers) r.join();
    EXPECT_EQ(wrong.load(), 0);
    std::set<int> hit;
    for (int t = 0; t < 3; ++t) {
        for (int i = 1 + t; i <= kCodes; i += 7) hit.insert(i);
    }
    EXPECT_EQ(ContractMemoSize(), hit.size());
}

TEST_F(ContractTableTest, attributes_come_from_the_slot) {
    AddContract("IF2509", Market::CFFEX, 0.2, 300);
    AddContract("sc2510", Market::INE, 0.1, 1000);
    const Contract c = LookupContract("sc2510");
    EXPECT_EQ(c.Index, 2);
    EXPECT_EQ(c.Code(), "sc2510");
    EXPECT_EQ(c.Exchange(), Market::INE);
    EXPECT_EQ(c.PriceTick(), 0.1);
    EXPECT_EQ(c.Multiplier(), 1000);
    EXPECT_EQ(fmt::format("{}", c), "sc2510");

    const Contract null;
    EXPECT_EQ(null.Code(), "NULL");
    EXPECT_EQ(null.Exchange(), Market::OTHER);
    EXPECT_EQ(null.PriceTick(), 0.0);
    EXPECT_EQ(null.Multiplier(), 0);
    // An index outside the table reads as the null contract instead of stray memory.
    for (const std::int32_t bad : {-1, kContractSlots, 1 << 30}) {
        EXPECT_EQ(Contract(bad).Code(), "NULL");
        EXPECT_EQ(GetQuote(Contract(bad)).Instrument, Contract{});
    }
}

TEST_F(ContractTableTest, code_fields_are_zero_padded_over_their_32_bytes) {
    // Shorter than the "NULL" the slot held before: nothing of it may stay behind the code,
    // since orders copy all 32 bytes into the vendor's field.
    AddContract("ab", Market::DCE, 1.0, 10);
    AddContract("abcdefghijklmnopqrstuvwxyz01234", Market::DCE, 1.0, 10);  // 31 bytes
    const struct {
        Contract Handle;
        std::string Code;
    } cases[] = {
        {LookupContract("ab"), "ab"},
        {LookupContract("abcdefghijklmnopqrstuvwxyz01234"), "abcdefghijklmnopqrstuvwxyz01234"},
        {Contract{}, "NULL"},
        {Contract(-1), "NULL"},
        {Contract(kContractSlots), "NULL"},
    };
    for (const auto& c : cases) {
        std::string expected = c.Code;
        expected.resize(kCodeBytes, '\0');
        EXPECT_EQ(std::string(CodeField(c.Handle), kCodeBytes), expected) << c.Code;
    }
}

TEST_F(ContractTableTest, duplicate_add_keeps_the_first) {
    AddContract("rb2510", Market::SHFE, 1.0, 10);
    AddContract("rb2510", Market::DCE, 5.0, 99);
    EXPECT_EQ(ContractCount(), 1);
    const Contract c = LookupContract("rb2510");
    EXPECT_EQ(c.Exchange(), Market::SHFE);
    EXPECT_EQ(c.PriceTick(), 1.0);
    EXPECT_EQ(c.Multiplier(), 10);
}

TEST_F(ContractTableTest, holds_39999_contracts) {
    AddNumbered(kContractSlots - 1);
    EXPECT_EQ(ContractCount(), 39'999);
    EXPECT_EQ(LookupContract("C39999").Index, 39'999);
    EXPECT_EQ(LookupContract("C39999").Multiplier(), 39'999);
    try {
        AddContract("one-too-many", Market::DCE, 1.0, 1);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "too many contracts");
    }
    EXPECT_EQ(ContractCount(), 39'999);
    EXPECT_EQ(LookupContract("one-too-many"), Contract{});
    // A code already present is still accepted silently when the table is full.
    EXPECT_NO_THROW(AddContract("C1", Market::DCE, 1.0, 1));
}

// A code is stored whole or refused: never cut, so never found as another contract.
TEST_F(ContractTableTest, codes_that_do_not_fit_are_refused) {
    const std::string code31(31, 'a');
    const std::string code32 = code31 + "b";
    AddContract(code31, Market::DCE, 1.0, 10);
    ASSERT_EQ(ContractCount(), 1);
    EXPECT_EQ(LookupContract(code31).Code(), code31);

    struct Case {
        std::string Code;
        const char* Reason;
    };
    const Case refused[] = {
        {code32, "code longer than 31 bytes"},  // would be cut to code31
        {std::string(40, 'x'), "code longer than 31 bytes"},
        {std::string("ab\0cd", 5), "code holds a NUL byte"},  // would show as "ab"
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.Reason);
        for (int twice = 0; twice < 2; ++twice) AddContract(c.Code, Market::SHFE, 2.0, 5);
        EXPECT_EQ(ContractCount(), 1);
        EXPECT_EQ(LookupContract(c.Code), Contract{});
        const std::string lines = Log().Take();
        EXPECT_NE(lines.find(std::string("ERR AddContract refused ") +
                             c.Code.substr(0, c.Code.find('\0'))),
                  std::string::npos)
            << lines;
        EXPECT_NE(lines.find(c.Reason), std::string::npos) << lines;
    }
    EXPECT_EQ(LookupContract(code31).Index, 1);
    EXPECT_EQ(LookupContract("ab"), Contract{});
}

// ---- Quotes ------------------------------------------------------------------------------

// A snapshot whose every field is derived from k, so a mixture of two is visible.
Quote Snapshot(std::uint32_t k) {
    Quote q;
    q.Instrument = Contract(12345);  // WriteQuote sets the real contract
    q.Volume = static_cast<std::int32_t>(k);
    q.Price = k + 0.5;
    q.BidSize1 = static_cast<std::int32_t>(k) + 1;
    q.AskSize1 = static_cast<std::int32_t>(k) + 2;
    q.BidPrice1 = k + 0.25;
    q.AskPrice1 = k + 0.75;
    q.Turnover = k * 2.0;
    q.OpenInterest = k * 3.0;
    q.MarketTime = TimePoint{k} * 10;
    q.ReceiveTime = TimePoint{k} * 10 + 1;
    q.UpperLimitPrice = k + 100.0;
    q.LowerLimitPrice = k - 100.0;
    return q;
}

// The snapshot number k when `q` is one whole Snapshot(k) of contract `c`, 0 for the
// all-zero quote before any snapshot, else -1.
std::int64_t WholeSnapshot(const Quote& q, Contract c) {
    if (const Quote zero{}; std::memcmp(&q, &zero, sizeof q) == 0) return 0;
    const auto k = static_cast<std::uint32_t>(q.Volume);
    Quote expected = Snapshot(k);
    expected.Instrument = c;
    return std::memcmp(&q, &expected, sizeof q) == 0 ? std::int64_t{k} : -1;
}

TEST_F(ContractTableTest, get_quote_returns_the_latest_whole_snapshot) {
    AddNumbered(3);
    const Contract c = LookupContract("C2");

    const Quote before = GetQuote(c);
    const Quote zero{};
    EXPECT_EQ(std::memcmp(&before, &zero, sizeof zero), 0);
    EXPECT_EQ(before.Instrument, Contract{});

    for (std::uint32_t k = 1; k <= 5; ++k) {
        const QuoteWritten written = WriteQuote(c, Snapshot(k));
        EXPECT_EQ(written.Sequence, k);
        EXPECT_EQ(written.Buffer, &Slot(c).Quotes[(k - 1) % 2]);
        EXPECT_EQ(WholeSnapshot(GetQuote(c), c), k);
    }
    // Other contracts are untouched.
    EXPECT_EQ(GetQuote(LookupContract("C1")).Instrument, Contract{});
}

TEST_F(ContractTableTest, price_limits_come_from_the_latest_snapshot) {
    AddNumbered(2);
    const Contract c = LookupContract("C2");
    double lower = -1;
    double upper = -1;
    EXPECT_FALSE(ReadPriceLimits(c, lower, upper));  // no snapshot yet
    for (std::uint32_t k = 1; k <= 3; ++k) {
        WriteQuote(c, Snapshot(k));
        ASSERT_TRUE(ReadPriceLimits(c, lower, upper));
        EXPECT_EQ(lower, k - 100.0);
        EXPECT_EQ(upper, k + 100.0);
    }
    EXPECT_FALSE(ReadPriceLimits(LookupContract("C1"), lower, upper));
    EXPECT_FALSE(ReadPriceLimits(Contract(kContractSlots), lower, upper));  // outside: null slot
}

TEST_F(ContractTableTest, unknown_codes_share_the_null_slot) {
    AddNumbered(1);
    WriteQuote(Contract{}, Snapshot(1));
    const QuoteWritten second = WriteQuote(Contract{}, Snapshot(2));
    EXPECT_EQ(second.Sequence, 2u);
    Quote q;
    ASSERT_TRUE(ReadQuote(second.Buffer, q));
    EXPECT_EQ(WholeSnapshot(q, Contract{}), 2);
}

// The market-data thread rewrites one contract's buffers as fast as it can while the main
// thread reads them: every copy accepted is one whole snapshot, GetQuote never goes back in
// time, and the announced snapshots arrive whole, in order, each once or counted as dropped
// (the main loop's catch-up after drops is tested with the engine).
TEST_F(ContractTableTest, readers_never_accept_a_torn_copy) {
    AddNumbered(1);
    const Contract c = LookupContract("C1");
    constexpr std::uint32_t kSnapshots = 200'000;
    auto ring = std::make_unique<QuoteRing>();
    std::atomic<bool> done{false};

    std::thread writer([&] {
        for (std::uint32_t k = 1; k <= kSnapshots; ++k) {
            QuoteEntry entry{Snapshot(k)};
            entry.Snapshot.Instrument = c;  // as the market-data session captures it
            if (WriteQuote(c, entry.Snapshot).Sequence > 1) ring->Push(entry);
        }
        done.store(true, std::memory_order_release);
    });

    std::int64_t torn = 0;
    std::int64_t lastGet = 0;
    std::int64_t lastTaken = 0;
    std::uint64_t taken = 0;
    std::uint64_t wentBack = 0;
    const auto drain = [&] {
        ring->Drain([&](const QuoteEntry& entry) {
            const std::int64_t k = WholeSnapshot(entry.Snapshot, c);
            if (k < 0) ++torn;
            if (k <= lastTaken) ++wentBack;
            lastTaken = k;
            ++taken;
        });
    };
    const std::int64_t deadline = MonotonicNanos() + 60'000'000'000;
    while (!done.load(std::memory_order_acquire) && MonotonicNanos() < deadline) {
        const std::int64_t k = WholeSnapshot(GetQuote(c), c);
        if (k < 0) ++torn;
        if (k < lastGet) ++wentBack;
        lastGet = k;
        drain();
    }
    writer.join();
    drain();

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(wentBack, 0u);
    EXPECT_EQ(WholeSnapshot(GetQuote(c), c), kSnapshots);
    EXPECT_EQ(taken + ring->Dropped(), kSnapshots - 1);
}

// ---- Positions ---------------------------------------------------------------------------

TEST_F(ContractTableTest, get_positions_lists_long_or_short_holdings) {
    struct Case {
        const char* Code;
        Position Held;
        bool Listed;
    };
    const Case cases[] = {
        {"long", {2, 0, 0, 0}, true},
        {"short", {0, 0, 3, 1}, true},
        {"both", {1, 1, 1, 1}, true},
        {"today-long-only", {0, 4, 0, 0}, false},  // today's lots are part of Long
        {"today-short-only", {0, 0, 0, 4}, false},
        {"flat", {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        AddContract(c.Code, Market::DCE, 1.0, 10);
        MutablePosition(LookupContract(c.Code)) = c.Held;
    }
    std::vector<std::string> listed;
    for (const PositionEntry& e : GetPositions()) {
        listed.emplace_back(e.Code);
        const Position p = GetPosition(LookupContract(e.Code));
        EXPECT_EQ(e.Long, p.Long);
        EXPECT_EQ(e.LongToday, p.LongToday);
        EXPECT_EQ(e.Short, p.Short);
        EXPECT_EQ(e.ShortToday, p.ShortToday);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"both", "long", "short"}));

    const Position null = GetPosition(Contract{});
    EXPECT_EQ(null.Long + null.LongToday + null.Short + null.ShortToday, 0);
}

// ---- Subscriptions -----------------------------------------------------------------------

TEST_F(ContractTableTest, subscribe_collects_codes_in_order) {
    AddContract("rb2510", Market::SHFE, 1.0, 10);
    AddContract("IF2509", Market::CFFEX, 0.2, 300);
    Subscribe(LookupContract("rb2510"));
    Subscribe(LookupContract("IF2509"));
    Subscribe(LookupContract("rb2510"));
    EXPECT_EQ(Subscriptions(), (std::set<std::string>{"IF2509", "rb2510"}));
    const std::string lines = Log().Take();
    EXPECT_EQ(lines, "INF Subscribe rb2510\nINF Subscribe IF2509\nINF Subscribe rb2510\n");
}

TEST_F(ContractTableTest, subscribe_of_no_contract_only_logs) {
    AddContract("rb2510", Market::SHFE, 1.0, 10);
    Subscribe(Contract{});
    Subscribe(Contract(2));  // a slot no contract was given
    EXPECT_TRUE(Subscriptions().empty());
    EXPECT_EQ(Log().Take(), "INF Subscribe NULL\nINF Subscribe NULL\n");
}

}  // namespace
}  // namespace orvalis
