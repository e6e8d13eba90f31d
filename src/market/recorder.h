// Recorder: appends every captured depth snapshot to a journal file per trading day, and our
// own orders' live latency to a latency journal beside it.
//
// The market-data thread only hands each snapshot over (Hand: one copy into a bounded
// single-producer ring, no lock, no system call, no allocation); the recorder's own writer
// thread drains the ring every millisecond and appends whole records to
// "<folder>/quotes_<yyyyMMdd>.journal" (journal_format.h), the trading day taken from the
// receive stamp by the engine's trading-day rule. Orders go the same way (Orders,
// order_latency.h: stamped by the main and the trading thread, handed over by the trading
// thread once complete) to "<folder>/orders_<yyyyMMdd>.latency" (latency_journal.h), the
// trading day taken from the send time.
//
// Nothing is lost without a line in the log. A full hand-over drops the snapshot (WRN, at
// most once a second with the count). A snapshot that reaches no file (a write or an open
// that failed: a full disk, a folder taken away; a receive stamp the journal format does not
// hold) is counted and logged (ERR "Recorder: <why>; <n> snapshots not recorded", one cause
// a line) at most once a second, at Stop, and once writing works again; the counts add up
// exactly. Order records lost the same ways are told the same way, as "order latencies".
//
// Files. A journal only ever holds its header and whole records. Every write goes to the end
// of the whole records written so far; one that fails part-way has the whole records it
// managed counted as written and the cut-short rest cut off, so the next write continues
// right after them. A new file whose header cannot be written whole is cut back to nothing;
// while a day has no file, every drain of the hand-over tries again. A journal that exists
// is appended to: a cut-short last record (the writer died in the middle of one) is cut off
// first. A file with a header this build does not write is left alone and the day goes to
// "quotes_<day>.<n>.journal" (or "orders_<day>.<n>.latency").
//
// Thread rights.
//   Main thread: Start, Stop (before and after the market-data thread delivers); Orders'
//     Reserve and Sent.
//   Market-data callback thread: Hand, the ring's only producer.
//   Trading callback thread: Orders' Answered, Accepted and Ended, its ring's only producer.
//   Writer thread: the rings' only consumer, the files and the loss reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "ThostFtdcUserApiStruct.h"
#include "clock.h"
#include "journal_format.h"
#include "order_latency.h"
#include "ring.h"

namespace orvalis {

class Recorder {
  public:
    // Snapshots the hand-over holds: at two a second per contract, a 4,096-contract
    // subscription still has one whole second of slack; 4.6 MiB.
    static constexpr std::size_t kCapacity = 8192;

    Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder() { Stop(); }

    // Makes `folder` when missing and starts the writer thread. Throws std::runtime_error
    // naming the folder and the cause when it cannot be made. A second call keeps the
    // recorder running (and its folder).
    void Start(const std::string& folder);
    // Writes what was handed over, closes the file and joins the writer. Idempotent.
    void Stop();

    bool Running() const noexcept { return on_.load(std::memory_order_acquire); }

    // Market-data thread, only while Running(). Never waits: a full hand-over drops the
    // snapshot (counted).
    void Hand(const CThostFtdcDepthMarketDataField& snapshot, TimePoint receive) noexcept {
        JournalRecord r;
        r.ReceiveTime = receive;
        r.Snapshot = snapshot;
        ring_->Push(r);
    }

    // Snapshots lost so far: full hand-over or no file to take them (any thread; tests).
    std::uint64_t Lost() const noexcept {
        return (ring_ ? ring_->Dropped() : 0) + writeLost_.load(std::memory_order_relaxed);
    }
    // Records written to files so far (any thread; tests and benchmarks).
    std::uint64_t Written() const noexcept { return written_.load(std::memory_order_acquire); }

    // Order records lost so far (any thread; tests), and written to files.
    std::uint64_t LostOrders() const noexcept {
        return ordersLost_.load(std::memory_order_relaxed);
    }
    std::uint64_t WrittenOrders() const noexcept {
        return ordersWritten_.load(std::memory_order_acquire);
    }

    // Our own orders' latency: stamped by the engine and the gateway, written by the writer.
    OrderLatency Orders;

  private:
    // What tells a kind of journal apart: its file name and its header.
    struct FileKind {
        const char* Prefix;  // "quotes", "orders"
        const char* Suffix;  // "journal", "latency"
        std::size_t RecordSize;
        const char* Unit;  // what a lost record is called in the log
        void (*MakeHeader)(const char (&day)[9], void* header);
        bool (*Fits)(const void* header, const char (&day)[9]);  // ours, of that day
    };
    static const FileKind kQuotesFile;
    static const FileKind kOrdersFile;
    // One kind's file of the day and its losses; writer thread only, but the two counts.
    struct DayFile {
        DayFile(const FileKind& kind, std::atomic<std::uint64_t>& lost,
                std::atomic<std::uint64_t>& written)
            : Kind(kind), Lost(lost), Written(written) {}
        const FileKind& Kind;
        int Fd = -1;
        std::int64_t Day = INT64_MIN;  // day index of the open file's trading day
        bool Reopen = false;           // a day without a file may try to open it again
        std::string OpenFailure;       // why the day has no file
        std::string Path;
        std::uint64_t Size = 0;  // bytes of the open file: its header and whole records
        bool Failing = false;    // the open file's last write failed
        // Losses not yet in the log.
        std::uint64_t DropsToReport = 0;
        std::uint64_t Unrecorded = 0;
        std::string UnrecordedWhy;
        std::atomic<std::uint64_t>& Lost;
        std::atomic<std::uint64_t>& Written;
    };

    void Write();  // the writer thread's loop
    void Take(const JournalRecord& r);
    void TakeOrder(const LatencyRecord& r);
    // The file of trading-day index `day`, open if it can be (else counted not recorded).
    bool Reach(DayFile& f, std::int64_t day);
    void Flush();
    // Appends `count` records at `data` to the open file; counts what is lost.
    void Append(DayFile& f, const void* data, std::size_t count);
    bool OpenDay(DayFile& f, std::int64_t day);
    void Close(DayFile& f);
    void NotRecorded(DayFile& f, std::uint64_t count, std::string_view why);
    void Report(bool now);
    void Report(DayFile& f);

    using Ring = Buffer<JournalRecord, kCapacity, Overrun::Drop>;
    // Made by the first Start (too big for a stack) and kept to the end: Hand never
    // sees it change.
    std::unique_ptr<Ring> ring_;

    std::atomic<bool> on_{false};
    std::atomic<bool> stop_{false};
    std::thread writer_;
    std::string folder_;

    std::atomic<std::uint64_t> writeLost_{0};
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> ordersLost_{0};
    std::atomic<std::uint64_t> ordersWritten_{0};
    DayFile quotes_;
    DayFile orders_;
    static constexpr std::size_t kBatch = 64;
    JournalRecord batch_[kBatch];
    std::size_t batched_ = 0;
    std::int64_t reportTime_ = INT64_MIN;  // the last loss report (steady clock, ns)
};

// "<folder>/quotes_<yyyyMMdd>.journal": the journal of the trading day containing `day`.
std::string JournalPath(const std::string& folder, TimePoint tradingDay);
// "<folder>/orders_<yyyyMMdd>.latency": the latency journal of that trading day.
std::string LatencyPath(const std::string& folder, TimePoint tradingDay);

}  // namespace orvalis
