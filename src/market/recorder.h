// Recorder: appends every captured depth snapshot to a journal file per trading day.
//
// The market-data thread only hands each snapshot over (Hand: one copy into a bounded
// single-producer ring, no lock, no system call, no allocation); the recorder's own writer
// thread drains the ring every millisecond and appends whole records to
// "<folder>/quotes_<yyyyMMdd>.journal" (journal_format.h), the trading day taken from the
// receive stamp by the engine's trading-day rule.
//
// Nothing is lost without a line in the log. A full hand-over drops the snapshot (WRN, at
// most once a second with the count). A snapshot that reaches no file (a write or an open
// that failed: a full disk, a folder taken away; a receive stamp the journal format does not
// hold) is counted and logged (ERR "Recorder: <why>; <n> snapshots not recorded", one cause
// a line) at most once a second, at Stop, and once writing works again; the counts add up
// exactly.
//
// Files. A journal only ever holds its header and whole records. Every write goes to the end
// of the whole records written so far; one that fails part-way has the whole records it
// managed counted as written and the cut-short rest cut off, so the next write continues
// right after them. A new file whose header cannot be written whole is cut back to nothing;
// while a day has no file, every drain of the hand-over tries again. A journal that exists
// is appended to: a cut-short last record (the writer died in the middle of one) is cut off
// first. A file with a header this build does not write is left alone and the day goes to
// "quotes_<day>.<n>.journal".
//
// Thread rights.
//   Main thread: Start, Stop (before and after the market-data thread delivers).
//   Market-data callback thread: Hand, the ring's only producer.
//   Writer thread: the ring's only consumer, the files and the loss reports.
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
#include "ring.h"

namespace orvalis {

class Recorder {
  public:
    // Snapshots the hand-over holds: at two a second per contract, a 4,096-contract
    // subscription still has one whole second of slack; 4.6 MiB.
    static constexpr std::size_t kCapacity = 8192;

    Recorder() = default;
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

  private:
    void Write();  // the writer thread's loop
    void Take(const JournalRecord& r);
    void Flush();
    bool OpenDay(std::int64_t day);
    void NotRecorded(std::uint64_t count, std::string_view why);
    void Report(bool now);

    using Ring = Buffer<JournalRecord, kCapacity, Overrun::Drop>;
    // Made by the first Start (too big for a stack) and kept to the end: Hand never
    // sees it change.
    std::unique_ptr<Ring> ring_;

    std::atomic<bool> on_{false};
    std::atomic<bool> stop_{false};
    std::thread writer_;
    std::string folder_;

    // Writer thread only.
    int fd_ = -1;
    std::int64_t day_ = INT64_MIN;  // day index of the open file's trading day
    bool reopen_ = false;           // a day without a file may try to open it again
    std::string openFailure_;       // why the day has no file
    std::string path_;
    std::uint64_t size_ = 0;  // bytes of the open file: its header and whole records
    static constexpr std::size_t kBatch = 64;
    JournalRecord batch_[kBatch];
    std::size_t batched_ = 0;
    // Losses not yet in the log, and when the last report went out (steady clock, ns).
    std::uint64_t dropsToReport_ = 0;
    std::uint64_t unrecorded_ = 0;
    std::string unrecordedWhy_;
    bool failing_ = false;  // the open file's last write failed
    std::int64_t reportTime_ = INT64_MIN;
    std::atomic<std::uint64_t> writeLost_{0};
    std::atomic<std::uint64_t> written_{0};
};

// "<folder>/quotes_<yyyyMMdd>.journal": the journal of the trading day containing `day`.
std::string JournalPath(const std::string& folder, TimePoint tradingDay);

}  // namespace orvalis
