// Recorder: journals written off the market-data thread, read back by the simulator's reader.
#include "recorder.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <regex>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "clock.h"
#include "contract_table.h"
#include "ctp_market.h"
#include "ctpsim.h"
#include "engine_test_support.h"
#include "journal_reader.h"
#include "latency_journal.h"
#include "log.h"
#include "stop_flag.h"

namespace orvalis {
namespace {

namespace fs = std::filesystem;

// Volume doubles as the record's identity: LastPrice is 3500 plus it (volume 7 gives 3507), so a
// record read back can be matched to the call that made it. The struct is value-initialised, so
// fields not set here are zero.
CThostFtdcDepthMarketDataField Snapshot(const char* code, int volume) {
    CThostFtdcDepthMarketDataField d{};
    std::snprintf(d.InstrumentID, sizeof d.InstrumentID, "%s", code);
    std::snprintf(d.ExchangeID, sizeof d.ExchangeID, "SHFE");
    std::snprintf(d.UpdateTime, sizeof d.UpdateTime, "10:15:30");
    d.Volume = volume;
    d.LastPrice = 3500 + volume;
    return d;
}

// Tuesday 2026-03-03 10:00 Beijing time, and the evening after it (the next trading day).
constexpr TimePoint kTuesdayMorning = (20515LL * 86400 + 10 * 3600) * kSecond;
// Eleven hours after the morning stamp, in the evening past the 18:00 cut the first test relies
// on, so TradingDayOf maps it to the next trading day and its own file.
constexpr TimePoint kTuesdayNight = kTuesdayMorning + 11 * 3600 * kSecond;

// Each test gets its own folder under the temp directory, named by process id and test name, so
// concurrent runs and tests never share a journal. It is removed both before and after the test.
class RecorderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("recorder_test_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that died with the same process id and name;
        // Start is left to create the folder.
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Builds the expected day file from JournalPath and TradingDayOf rather than from a hard-coded
    // name.
    std::string Day(TimePoint t) const { return JournalPath(folder.string(), TradingDayOf(t)); }

    fs::path folder;
};

TEST_F(RecorderTest, WritesEverySnapshotWithItsStampToTheFileOfItsTradingDay) {
    EXPECT_EQ(FormatDate(kTuesdayMorning), "20260303");
    Recorder r;
    r.Start(folder.string());
    // Each snapshot is stamped one tick later, so every ReceiveTime is distinct and its order can
    // be checked on read-back. 3000 here plus the night one make the 3001 expected as Written.
    for (int i = 0; i < 3000; ++i) r.Hand(Snapshot("rb2605", i), kTuesdayMorning + i);
    r.Hand(Snapshot("rb2605", 9999), kTuesdayNight);
    r.Stop();
    EXPECT_EQ(r.Lost(), 0u);
    EXPECT_EQ(r.Written(), 3001u);

    const ctpsim::Journal day = ctpsim::ReadJournalFile(Day(kTuesdayMorning));
    EXPECT_EQ(day.TradingDay, "20260303");
    ASSERT_EQ(day.Records.size(), 3000u);
    EXPECT_EQ(day.CutShortBytes, 0u);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(day.Records[i].ReceiveTime, kTuesdayMorning + i);
        const CThostFtdcDepthMarketDataField want = Snapshot("rb2605", i);
        // A byte-for-byte compare of the whole struct, so a wrong field anywhere fails, not just
        // Volume; the index is printed.
        ASSERT_EQ(std::memcmp(&day.Records[i].Snapshot, &want, sizeof want), 0) << i;
    }
    // From 18:00 the quotes belong to the next trading day, and to its file.
    const ctpsim::Journal night = ctpsim::ReadJournalFile(Day(kTuesdayNight));
    EXPECT_EQ(night.TradingDay, "20260304");
    ASSERT_EQ(night.Records.size(), 1u);
    EXPECT_EQ(night.Records[0].Snapshot.Volume, 9999);
}

TEST_F(RecorderTest, AppendsAfterACutShortRecordWithoutMisaligningAndReadersSkipIt) {
    {
        Recorder r;
        r.Start(folder.string());
        r.Hand(Snapshot("rb2605", 1), kTuesdayMorning);
        r.Stop();
    }
    // A writer that died in the middle of its second record.
    {
        // Appends seven bytes, less than a record, as a writer killed mid-record would leave them.
        std::ofstream out(Day(kTuesdayMorning), std::ios::binary | std::ios::app);
        out.write("partial", 7);
    }
    const ctpsim::Journal torn = ctpsim::ReadJournalFile(Day(kTuesdayMorning));
    EXPECT_EQ(torn.Records.size(), 1u);
    // The reader keeps the whole record and reports the torn tail instead of failing.
    EXPECT_EQ(torn.CutShortBytes, 7u);

    // A new Recorder on the same day file: the checks below require it to write at the last
    // whole-record boundary, so the stray bytes are gone and nothing is misaligned.
    Recorder r;
    r.Start(folder.string());
    r.Hand(Snapshot("rb2605", 2), kTuesdayMorning + 1);
    r.Stop();
    const ctpsim::Journal j = ctpsim::ReadJournalFile(Day(kTuesdayMorning));
    ASSERT_EQ(j.Records.size(), 2u);
    EXPECT_EQ(j.CutShortBytes, 0u);
    EXPECT_EQ(j.Records[0].Snapshot.Volume, 1);
    EXPECT_EQ(j.Records[1].Snapshot.Volume, 2);
}

TEST_F(RecorderTest, LeavesAForeignFileAloneAndWritesBesideIt) {
    fs::create_directories(folder);
    { std::ofstream(Day(kTuesdayMorning)) << "not a journal, but someone's notes"; }
    Recorder r;
    r.Start(folder.string());
    r.Hand(Snapshot("rb2605", 5), kTuesdayMorning);
    r.Stop();
    EXPECT_EQ(r.Lost(), 0u);
    // The foreign file still does not parse, so the recorder did not write into it; its snapshot
    // is in the sibling with the ".1" suffix.
    EXPECT_THROW(ctpsim::ReadJournalFile(Day(kTuesdayMorning)), std::runtime_error);
    const ctpsim::Journal j =
        ctpsim::ReadJournalFile((folder / "quotes_20260303.1.journal").string());
    ASSERT_EQ(j.Records.size(), 1u);
    EXPECT_EQ(j.Records[0].Snapshot.Volume, 5);
}

TEST_F(RecorderTest, AFullHandOverIsCountedNotSilent) {
    Recorder r;
    r.Start(folder.string());
    // Far more than the hand-over holds, faster than any disk: some are dropped, and every
    // one is either written or counted.
    constexpr int kCount = 200'000;
    // 200,000 snapshots in a tight loop, far beyond what the hand-over holds, so drops are
    // expected.
    for (int i = 0; i < kCount; ++i) r.Hand(Snapshot("rb2605", i), kTuesdayMorning + i);
    r.Stop();
    // Every snapshot is either written or counted lost, and the file holds exactly the written
    // ones.
    EXPECT_EQ(r.Written() + r.Lost(), static_cast<std::uint64_t>(kCount));
    EXPECT_EQ(ctpsim::ReadJournalFile(Day(kTuesdayMorning)).Records.size(), r.Written());
}

TEST_F(RecorderTest, RefusesAFolderItCannotMakeNamingIt) {
    fs::create_directories(folder);
    { std::ofstream(folder / "file") << "x"; }
    Recorder r;
    try {
        r.Start((folder / "file").string());
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The error must carry "RecordPath" and the path, and the recorder must not be left
        // running.
        EXPECT_NE(std::string(e.what()).find("RecordPath " + (folder / "file").string()),
                  std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(r.Running());
}

// The latency journal's records, after its header (checked).
std::vector<LatencyRecord> ReadLatency(const std::string& path, const char* day) {
    // Checks use EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void.
    std::ifstream in(path, std::ios::binary);
    LatencyHeader h{};
    in.read(reinterpret_cast<char*>(&h), sizeof h);
    EXPECT_TRUE(in && LatencyHeaderValid(h)) << path;
    EXPECT_STREQ(h.TradingDay, day);
    std::vector<LatencyRecord> records;
    // Reads whole records until a read comes up short; a partial trailing record is dropped.
    for (LatencyRecord r; in.read(reinterpret_cast<char*>(&r), sizeof r);) records.push_back(r);
    return records;
}

TEST_F(RecorderTest, JournalsEachOrdersLatencyOnceWhenAcceptedOrEndedInTheFileOfItsDay) {
    Recorder r;
    // Eight slots: ref 9 below falls outside them and is counted lost.
    r.Orders.Reserve(8);
    r.Start(folder.string());
    // The start of the test bounds every latency from above: none can exceed the elapsed time
    // checked later.
    const std::int64_t before = MonotonicNanos();
    // 1: answered, then accepted, then its later returns change nothing.
    r.Orders.Sent(1, kTuesdayMorning);
    r.Orders.Answered(1);
    // Two milliseconds between the answer and the acceptance give the lower bound checked on the
    // first record's ExchangeNs.
    SleepMillis(2);
    r.Orders.Accepted(1);
    // A second acceptance and the end after it must not write a second record for order 1.
    r.Orders.Accepted(1);
    r.Orders.Ended(1);
    // 2: refused at its first answer; 3: sent, never answered; 4: answers of no send.
    r.Orders.Sent(2, kTuesdayMorning + 1);
    // Ended with no acceptance: its record carries ExchangeNs -1.
    r.Orders.Ended(2);
    r.Orders.Sent(3, kTuesdayMorning + 2);
    // Order 3 never hears back and writes nothing; order 4 was never sent, so its acceptance is
    // ignored. Only orders 1, 2 and 5 are written.
    r.Orders.Accepted(4);
    // 5: the evening's order belongs to the next trading day. 9: beyond the slots.
    r.Orders.Sent(5, kTuesdayNight);
    r.Orders.Accepted(5);
    r.Orders.Sent(9, kTuesdayMorning + 3);
    r.Orders.Accepted(9);
    r.Orders.Accepted(0);
    // Records are written off the caller's thread, so the test waits for all three before
    // stopping.
    ASSERT_TRUE(testing_support::WaitUntil([&] { return r.WrittenOrders() == 3; }));
    r.Stop();
    const std::int64_t took = MonotonicNanos() - before;
    EXPECT_EQ(r.WrittenOrders(), 3u);
    EXPECT_EQ(r.LostOrders(), 1u) << "the send beyond the slots, counted";
    EXPECT_EQ(r.Written(), 0u);

    const std::vector<LatencyRecord> day =
        ReadLatency(LatencyPath(folder.string(), TradingDayOf(kTuesdayMorning)), "20260303");
    // The morning file holds orders 1 and 2 in that order; order 5 is in the next day's file.
    ASSERT_EQ(day.size(), 2u);
    EXPECT_EQ(day[0].SendTime, kTuesdayMorning);
    EXPECT_GT(day[0].FrontNs, 0);
    EXPECT_GE(day[0].ExchangeNs, day[0].FrontNs + 2'000'000) << "accepted 2 ms after";
    EXPECT_LT(day[0].ExchangeNs, took);
    EXPECT_EQ(day[1].SendTime, kTuesdayMorning + 1);
    EXPECT_GE(day[1].FrontNs, 0);
    EXPECT_EQ(day[1].ExchangeNs, -1) << "no acceptance came";
    EXPECT_EQ(day[1].Reserved, 0);
    const std::vector<LatencyRecord> night =
        ReadLatency(LatencyPath(folder.string(), TradingDayOf(kTuesdayNight)), "20260304");
    ASSERT_EQ(night.size(), 1u);
    EXPECT_EQ(night[0].SendTime, kTuesdayNight);
    // Order 5 had no separate answer, so both latencies are measured to the same moment.
    EXPECT_EQ(night[0].FrontNs, night[0].ExchangeNs) << "its first answer was its acceptance";
}

TEST(JournalReaderTest, RefusesWhatIsNotAJournalOfThisVersion) {
    const fs::path p = fs::temp_directory_path() / ("journal_reader_" + std::to_string(::getpid()));
    EXPECT_THROW(ctpsim::ReadJournalFile(p.string()), std::runtime_error);  // missing
    { std::ofstream(p) << "short"; }
    // A missing file and one shorter than a header both throw.
    EXPECT_THROW(ctpsim::ReadJournalFile(p.string()), std::runtime_error);
    JournalHeader h = MakeJournalHeader("20260303");
    // Only the version is changed in an otherwise valid header, so the version check alone rejects
    // it, and its message must name the version.
    h.Version = 99;
    {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
    }
    try {
        ctpsim::ReadJournalFile(p.string());
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("version 99"), std::string::npos) << e.what();
    }
    fs::remove(p);
}

// The market-data session hands every snapshot it captures to the journal as delivered.
TEST_F(RecorderTest, TheMarketSessionRecordsWhatItCaptures) {
    ResetStopFlagForTest();
    ResetContractTableForTest();
    ctpsim::Reset();
    // Quotes come only from the three pushed below.
    ctpsim::SetAutoQuotes(false);
    ctpsim::SetInstruments({ctpsim::MakeInstrument({"rb2605", "SHFE", 1.0, 10})});
    AddContract("rb2605", Market::SHFE, 1.0, 10);
    // Taken before the session starts: a lower bound for every ReceiveTime, and the trading day
    // whose file is read.
    const TimePoint before = BeijingNow();
    {
        // The block's end destroys the session before its journal is read.
        CTPMarket market;
        market.Start("tcp://sim-md", {"rb2605"}, "", folder.string());
        for (int i = 1; i <= 3; ++i) ctpsim::PushQuoteRecord(Snapshot("rb2605", i));
        // Waits until the third snapshot has reached the quote table.
        ASSERT_TRUE(testing_support::WaitUntil([&] { return GetQuote(LookupContract("rb2605")).Volume == 3; }));
    }
    const ctpsim::Journal j = ctpsim::ReadJournalFile(Day(before));
    ASSERT_EQ(j.Records.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(j.Records[i].Snapshot.Volume, i + 1);
        EXPECT_GE(j.Records[i].ReceiveTime, before);
    }
}

// ---- A write that fails part-way ----

// The folder the disk-full child records into, known to the parent by its own process id.
std::string DiskFullFolder(pid_t parent) {
    // Keyed by the parent's process id: the child passes getppid() and the parent getpid(), so
    // both name the same folder.
    return fmt::format("{}orvalis_{}_disk_full", ::testing::TempDir(), parent);
}

void SetFileSizeLimit(rlim_t bytes) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // The soft limit may not exceed the hard one, so it is capped there; passing RLIM_INFINITY
    // lifts it as far as the hard limit allows.
    limit.rlim_cur = std::min(bytes, limit.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

// The file size limit stands in for a full disk: a write reaching it stores what fits and
// the next one fails (EFBIG; SIGXFSZ ignored, as a full disk raises no signal).
ORVALIS_CHILD_SCENARIO(record_into_a_full_disk) {
    const std::string folder = DiskFullFolder(::getppid());
    log::SetLogFile(testing_support::ChildLogPath());
    log::SetHeaderPattern("{HMSf}, {l}[{t:>6}], ");
    // By default SIGXFSZ ends the process; ignored, a write past the limit fails with EFBIG
    // instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // Numbering starts at 1 and counts are cumulative, so the wait ends at Written plus Lost equal
    // to last: 1, then 6, then 9.
    const auto handOver = [](Recorder& r, int first, int last) {
        for (int i = first; i <= last; ++i) r.Hand(Snapshot("rb2605", i), kTuesdayMorning + i);
        ASSERT_TRUE(testing_support::WaitUntil(
            [&] { return r.Written() + r.Lost() == static_cast<std::uint64_t>(last); }));
    };
    Recorder r;
    r.Start(folder);
    // Not even the header fits: the day's file is opened again once there is room.
    SetFileSizeLimit(40);
    handOver(r, 1, 1);
    EXPECT_EQ(r.Lost(), 1u);
    // Two records and a part of the third fit.
    SetFileSizeLimit(sizeof(JournalHeader) + 2 * sizeof(JournalRecord) + 100);
    handOver(r, 2, 6);
    EXPECT_EQ(r.Written(), 2u);
    EXPECT_EQ(r.Lost(), 4u);
    SetFileSizeLimit(RLIM_INFINITY);
    // With room again, 7, 8 and 9 are written: Written 5, Lost still 4.
    handOver(r, 7, 9);
    r.Stop();
    EXPECT_EQ(r.Written(), 5u);
    EXPECT_EQ(r.Lost(), 4u);
    log::Poll(true);
}

TEST(RecorderDiskFull, keeps_whole_records_goes_on_right_after_them_and_counts_the_rest) {
    const std::string folder = DiskFullFolder(::getpid());
    fs::remove_all(folder);
    const testing_support::ChildResult child =
        testing_support::RunChild("record_into_a_full_disk");
    ASSERT_TRUE(child.Passed()) << child.Output << child.Log;

    const std::string path = JournalPath(folder, TradingDayOf(kTuesdayMorning));
    // Exactly a header and five records: the part of snapshot 4 that fit was taken back, so 7
    // follows 3 directly.
    EXPECT_EQ(fs::file_size(path), sizeof(JournalHeader) + 5 * sizeof(JournalRecord));
    const ctpsim::Journal j = ctpsim::ReadJournalFile(path);
    EXPECT_EQ(j.CutShortBytes, 0u);
    ASSERT_EQ(j.Records.size(), 5u);
    const int volumes[] = {2, 3, 7, 8, 9};
    for (int k = 0; k < 5; ++k) {
        const CThostFtdcDepthMarketDataField want = Snapshot("rb2605", volumes[k]);
        EXPECT_EQ(j.Records[k].ReceiveTime, kTuesdayMorning + volumes[k]);
        EXPECT_EQ(std::memcmp(&j.Records[k].Snapshot, &want, sizeof want), 0) << k;
    }
    // One file only: the recorder reopened the day's file rather than writing a sibling.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    // Every snapshot not recorded is in the log's count, once.
    std::uint64_t logged = 0;
    // Each Recorder error line ends with the count of snapshots it reports; their sum must be 4,
    // so no loss is reported twice.
    const std::regex count(R"(; (\d+) snapshots not recorded$)");
    for (const std::string& text : testing_support::Select(testing_support::ParseLog(child.Log),
                                                           "ERR", "Recorder: ")) {
        std::smatch m;
        if (std::regex_search(text, m, count)) logged += std::stoull(m[1]);
    }
    EXPECT_EQ(logged, 4u) << child.Log;
    fs::remove_all(folder);
}

}  // namespace
}  // namespace orvalis

ORVALIS_CHILD_SCENARIO_ENTRY()
