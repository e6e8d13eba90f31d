// The contract cache file: writing it in cache-making mode, loading and replaying it on a
// normal start, and every reason to ignore it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ctp_gateway.h"
#include "engine_test_support.h"

namespace orvalis {
namespace {

using namespace testing_support;
using ctpsim::RequestKind;

// Builds a zero-initialized CacheHeader and copies the two texts into it with Put, so every byte
// after each text stays zero; the raw struct bytes are what the tests compare the file's first
// bytes with.
std::string HeaderBytes(const std::string& day, const std::string& version) {
    CacheHeader h{};
    Put(h.TradingDayText, day);
    Put(h.ApiVersion, version);
    return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

// Concatenates the records' in-memory bytes in vector order; an empty vector gives an empty
// string, which is how ValidCache({}) yields a header with no record after it.
std::string RecordBytes(const std::vector<CThostFtdcInstrumentField>& records) {
    return std::string(reinterpret_cast<const char*>(records.data()),
                       records.size() * sizeof(CThostFtdcInstrumentField));
}

// A cache the simulator's session of today would accept, holding `records`.
std::string ValidCache(const std::vector<CThostFtdcInstrumentField>& records) {
    // Uses the simulator's current trading day and its default API version, the two header values
    // a normal start compares with the session it has logged into.
    return HeaderBytes(ctpsim::GetTradingDay(), ctpsim::kDefaultApiVersion) + RecordBytes(records);
}

// code, exchange, tick, multiplier of every registered contract, in slot order.
std::vector<std::string> TableContents() {
    // Reads slots 1 through ContractCount(), slot 0 being the null contract; turning each slot
    // into one text lets two whole tables be compared with a single EXPECT_EQ.
    std::vector<std::string> out;
    for (std::int32_t i = 1; i <= ContractCount(); ++i) {
        const Contract c{i};
        out.push_back(
            fmt::format("{} {} {} {}", c.Code(), c.Exchange(), c.PriceTick(), c.Multiplier()));
    }
    return out;
}

// Each test gets its own temporary cache path, put into config before any Start; TearDown deletes
// the file only after the gateway's own TearDown has run.
class ContractCache : public GatewayFixture {
  protected:
    void SetUp() override {
        GatewayFixture::SetUp();
        path = TempPath("contracts.cache");
        config.CachePath = path;
    }
    void TearDown() override {
        GatewayFixture::TearDown();
        std::filesystem::remove(path);
    }

    // True when at least one instrument query went out, that is, when the contracts came from the
    // live answer rather than from the cache.
    bool QueriedInstruments() const { return !RequestsOf(RequestKind::QryInstrument).empty(); }

    std::string path;
};

TEST_F(ContractCache, cache_making_writes_header_and_records_and_loads_nothing) {
    ctpsim::SetPosition("", "", {kDce1, 1, 1, 0, 0});
    // Start(true) runs the cache-making mode: the chain stops after the instrument answer and the
    // session is torn down once the file is written.
    Start(true);
    EXPECT_FALSE(gateway->Running()) << "the session ends once the file is written";
    EXPECT_TRUE(ctpsim::Sessions().empty());

    const std::vector<CThostFtdcInstrumentField> answered = ctpsim::GetInstruments();
    const std::string file = ReadFile(path);
    // 48 header bytes and 616 per record, the sizes the two comparisons below check against
    // HeaderBytes and RecordBytes; the nine instruments logged below give 48 + 616 * 9 = 5592
    // bytes.
    ASSERT_EQ(file.size(), 48 + 616 * answered.size());
    EXPECT_EQ(file.substr(0, 48), HeaderBytes(ctpsim::GetTradingDay(), ctpsim::kDefaultApiVersion));
    EXPECT_EQ(file.substr(48), RecordBytes(answered));

    // Cache-making registers nothing and sends no trade or position query: the answer goes to the
    // file only.
    EXPECT_EQ(ContractCount(), 0);
    EXPECT_EQ(RequestKinds(), (std::vector<RequestKind>{
                                  RequestKind::Authenticate, RequestKind::UserLogin,
                                  RequestKind::SettlementInfoConfirm, RequestKind::QryInstrument}));
    const std::vector<LogLine> lines = log.Lines();
    EXPECT_TRUE(log.Has("INF", fmt::format("write 9 instruments in cache file: {}", path)));
    EXPECT_TRUE(Select(lines, "INF", "load ").empty()) << "cache-making never reads the cache";
    for (const LogLine& l : lines) {
        EXPECT_EQ(l.Text.find("Contracts initialized"), std::string::npos);
        EXPECT_FALSE(l.Text.starts_with("PositionEntry"));
    }
}

// An existing file holding one record is neither read nor added to: the instrument query still
// goes out, and the file afterwards holds exactly the full answer.
TEST_F(ContractCache, cache_making_never_reads_an_existing_cache) {
    WriteFile(path, ValidCache({TestInstruments()[0]}));
    Start(true);
    EXPECT_TRUE(QueriedInstruments());
    EXPECT_EQ(ReadFile(path).size(), 48 + 616 * TestInstruments().size());
}

TEST_F(ContractCache, unwritable_path_fails_cache_making) {
    // An empty path and a path under a directory that does not exist must each fail the same way;
    // the gateway is recreated so each case starts on a fresh one.
    for (const std::string& bad :
         {std::string(), std::string("/nonexistent-orvalis-dir/contracts.cache")}) {
        SCOPED_TRACE(bad);
        gateway = std::make_unique<CTPGateway>();
        config.CachePath = bad;
        EXPECT_EQ(StartError(true), "cannot write cache file: " + bad);
        EXPECT_FALSE(gateway->Running());
    }

    // Neither failed case logged a write line.
    EXPECT_TRUE(Select(log.Lines(), "INF", "write ").empty());
}

TEST_F(ContractCache, valid_cache_replays_like_the_live_answer) {
    ctpsim::SetPosition("", "", {kShfe2, 2, 1, 0, 0});

    // Live answer, with no cache file.
    Start();
    // The live table is taken as the reference that the cache-started table must equal slot for
    // slot.
    const std::vector<std::string> live = TableContents();
    ASSERT_TRUE(QueriedInstruments());
    ASSERT_TRUE(log.Has("INF", "9 Contracts initialized"));

    // Make the cache with a second session, then start a third on an empty table.
    gateway = std::make_unique<CTPGateway>();
    // Second session in cache-making mode, on the same path, writes the file that the third start
    // loads.
    Start(true);
    const std::string made = ReadFile(path);

    // The table, the recorded requests and the log are reset, so everything checked below comes
    // from the third start alone.
    ResetContractTableForTest();
    ctpsim::ClearRequests();
    log.Mark();
    gateway = std::make_unique<CTPGateway>();
    Start();

    // The cache took the place of the instrument query only; the position query still went out
    // exactly once.
    EXPECT_FALSE(QueriedInstruments());
    EXPECT_EQ(RequestsOf(RequestKind::QryInvestorPosition).size(), 1u);
    EXPECT_EQ(TableContents(), live);
    EXPECT_EQ(PositionOf(C(kShfe2)), P(2, 1, 0, 0));
    const std::vector<std::string> texts = Texts(log.Lines());
    // The position of a line that must be there (a missing one fails here, not silently
    // later, where the end position would compare as "after" everything).
    const auto at = [&](const std::string& text) {
        const auto found = std::find(texts.begin(), texts.end(), text);
        EXPECT_NE(found, texts.end()) << "missing log line: " << text;
        return found - texts.begin();
    };
    // Order of the start: the cache is loaded after the settlement confirmation, the contracts are
    // reported once the load is done, and positions are applied only after that.
    EXPECT_LT(at("OnRspSettlementInfoConfirm"), at("load 9 instruments from cache"));
    EXPECT_LT(at("load 9 instruments from cache"), at("9 Contracts initialized"));
    EXPECT_LT(at("9 Contracts initialized"),
              at("PositionEntry: Code:xa2602, Long:2, LongToday:1, Short:0, ShortToday:0"));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "QryInstrument ..."), 0);
    EXPECT_EQ(ReadFile(path), made) << "a normal start never writes the cache";
}

TEST_F(ContractCache, reads_whole_records_only_and_ignores_header_bytes_after_the_nul) {
    const std::vector<CThostFtdcInstrumentField> all = TestInstruments();
    std::string header = HeaderBytes(ctpsim::GetTradingDay(), ctpsim::kDefaultApiVersion);
    // The version field runs from byte 9 to byte 47, so byte 29 and byte 47 both lie past the
    // version text's NUL; only the text up to its NUL is compared, so the header is still
    // accepted.
    header[9 + 20] = 'x';  // after the version text's NUL
    header[47] = 'y';
    // Three whole records are followed by 100 bytes, fewer than one 616-byte record; the tail is
    // skipped and the three records load in file order.
    WriteFile(path, header + RecordBytes({all[0], all[4], all[6]}) + std::string(100, '\x7f'));
    Start();
    EXPECT_FALSE(QueriedInstruments());
    EXPECT_TRUE(log.Has("INF", "load 3 instruments from cache"));
    EXPECT_TRUE(log.Has("INF", "3 Contracts initialized"));
    EXPECT_EQ(TableContents(), (std::vector<std::string>{"xa2601 SHFE 1 10", "xc2601 DCE 1 10",
                                                         "XF2601 CFFEX 0.2 300"}));
}

// One reason to refuse the cache: Bytes gives the file's content, and with Missing set no file is
// written and Bytes stays null.
struct Refusal {
    const char* Name;
    std::function<std::string()> Bytes;  // the file's content; nullopt-like "missing" below
    bool Missing = false;
};

class CacheRefusal : public ContractCache, public ::testing::WithParamInterface<Refusal> {};

// For every reason the gateway falls back to the live query, logs no load line, registers the nine
// answered contracts and leaves the file exactly as it was, or still absent.
TEST_P(CacheRefusal, queries_instead_and_leaves_the_file_alone) {
    const Refusal& c = GetParam();
    std::string bytes;
    if (!c.Missing) {
        bytes = c.Bytes();
        WriteFile(path, bytes);
    }
    Start();
    EXPECT_TRUE(QueriedInstruments());
    EXPECT_TRUE(Select(log.Lines(), "INF", "load ").empty());
    EXPECT_EQ(ContractCount(), 9) << "the live answer registers the contracts";
    if (c.Missing) {
        EXPECT_FALSE(std::filesystem::exists(path));
    } else {
        EXPECT_EQ(ReadFile(path), bytes);
    }
}

// Only the second record of the full list is changed, and a valid header goes in front, so that
// record alone is the cause of the refusal.
std::string WithRecord(const std::function<void(CThostFtdcInstrumentField&)>& change) {
    std::vector<CThostFtdcInstrumentField> records = TestInstruments();
    change(records[1]);
    return ValidCache(records);
}

INSTANTIATE_TEST_SUITE_P(
    EachReason, CacheRefusal,
    ::testing::Values(
        Refusal{"missing", nullptr, true},
        Refusal{"short_header", [] { return ValidCache({}).substr(0, 47); }},
        Refusal{"header_only", [] { return ValidCache({}); }},
        Refusal{"partial_record_only",
                [] { return ValidCache({}) + RecordBytes({TestInstruments()[0]}).substr(0, 615); }},
        Refusal{"other_trading_day",
                [] {
                    // Same version and records, but a trading day other than the simulator's.
                    return HeaderBytes("19990104", ctpsim::kDefaultApiVersion) +
                           RecordBytes(TestInstruments());
                }},
        Refusal{"other_version",
                [] {
                    // Today's trading day with a version text other than the default one.
                    return HeaderBytes(ctpsim::GetTradingDay(), "ctpsim 0.9") +
                           RecordBytes(TestInstruments());
                }},
        Refusal{"day_text_without_nul",
                [] {
                    std::string b = ValidCache(TestInstruments());
                    // The day text occupies bytes 0 to 8 with its NUL at byte 8; a digit written
                    // there leaves that field with no terminator.
                    b[8] = '1';
                    return b;
                }},
        Refusal{"version_text_without_nul",
                [] {
                    std::string b = ValidCache(TestInstruments());
                    // Fills bytes 9 through 47, the whole version field, leaving it with no NUL.
                    std::memset(b.data() + 9, 'v', 39);
                    return b;
                }},
        Refusal{"instrument_id_without_nul",
                [] {
                    // Every byte of InstrumentID is set, so that field has no terminator.
                    return WithRecord(
                        [](auto& r) { std::memset(r.InstrumentID, 'i', sizeof r.InstrumentID); });
                }},
        Refusal{
            "exchange_id_without_nul",
            [] { return WithRecord([](auto& r) { std::memcpy(r.ExchangeID, "SHFEXXXXX", 9); }); }},
        Refusal{"empty_file", [] { return std::string(); }}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.Name); });

// ---- Through the engine's entry points, each in a process of its own -------------------------

std::string SharedCachePath() {
    // Both children of one test run share the parent: its id names their common file.
    return fmt::format("{}orvalis_{}_engine.cache", ::testing::TempDir(), ::getppid());
}

// Runs in a child process: MakeCache writes the shared file and must leave the table empty, with
// no position query sent.
ORVALIS_CHILD_SCENARIO(make_cache) {
    ResetSimulator();
    Config c = SimConfig();
    c.LogPath = ChildLogPath();
    c.CachePath = SharedCachePath();
    MakeCache(c);
    EXPECT_EQ(ContractCount(), 0);
    EXPECT_TRUE(RequestsOf(RequestKind::QryInvestorPosition).empty());
}

// Second child: InitEngine on the same path must take all nine contracts from the file and never
// query instruments.
ORVALIS_CHILD_SCENARIO(init_from_cache) {
    ResetSimulator();
    Config c = SimConfig();
    c.LogPath = ChildLogPath();
    c.CachePath = SharedCachePath();
    InitEngine(c);
    EXPECT_EQ(ContractCount(), 9);
    EXPECT_TRUE(RequestsOf(RequestKind::QryInstrument).empty());
}

// The parent builds the file name from getpid(), which is the getppid() both children see, so it
// names the file they wrote and read.
TEST(EngineContractCache, make_cache_then_init_engine_loads_it) {
    const std::string cache =
        fmt::format("{}orvalis_{}_engine.cache", ::testing::TempDir(), ::getpid());
    const ChildResult made = RunChild("make_cache");
    ASSERT_TRUE(made.Passed()) << made.Output;
    // 48 + 616 * 9 = 5592 bytes: the header and the nine records.
    EXPECT_EQ(std::filesystem::file_size(cache), 48u + 616u * 9u);
    const std::vector<std::string> madeLog = Texts(ParseLog(made.Log));
    // The child's log is framed by begin and end lines, so the cache-making run went through to
    // its end.
    EXPECT_EQ(madeLog.front(), "========================= begin ========================");
    EXPECT_EQ(madeLog.back(), "========================= end ========================");
    EXPECT_NE(std::find(madeLog.begin(), madeLog.end(),
                        fmt::format("write 9 instruments in cache file: {}", cache)),
              madeLog.end());

    const ChildResult loaded = RunChild("init_from_cache");
    ASSERT_TRUE(loaded.Passed()) << loaded.Output;
    const std::vector<std::string> loadedLog = Texts(ParseLog(loaded.Log));
    EXPECT_NE(std::find(loadedLog.begin(), loadedLog.end(), "load 9 instruments from cache"),
              loadedLog.end());
    EXPECT_NE(std::find(loadedLog.begin(), loadedLog.end(), "9 Contracts initialized"),
              loadedLog.end());
    // The shared file lives outside the fixture, so this test deletes it itself.
    std::filesystem::remove(cache);
}

}  // namespace
}  // namespace orvalis

ORVALIS_CHILD_SCENARIO_ENTRY()
