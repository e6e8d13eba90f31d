// Recorder: the writer thread and the journal files.
#include "recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "log.h"

namespace orvalis {

namespace {

// Writes `size` bytes at `offset`, resuming after interruptions and short writes. Returns 0
// or the errno of the write that failed; `done` counts the bytes stored either way.
int WriteAt(int fd, const void* data, std::size_t size, std::uint64_t offset, std::size_t& done) {
    const char* p = static_cast<const char*>(data);
    done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // pwrite returning 0 for a non-empty write would loop forever, so it is turned into an
        // error.
        if (n == 0) return EIO;  // no progress and no cause: do not spin on it
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::string DayText(TimePoint day) {
    return FormatDate(day);
}

constexpr std::int64_t kReportNanos = 1'000'000'000;  // at most one loss report a second

static_assert(sizeof(JournalHeader) == 64 && sizeof(LatencyHeader) == 64,
              "one header buffer serves both kinds");
// One buffer size serves both header kinds, which the static_assert above pins to 64 bytes.
constexpr std::size_t kHeaderSize = 64;

void MakeQuotesHeader(const char (&day)[9], void* header) {
    const JournalHeader h = MakeJournalHeader(day);
    std::memcpy(header, &h, sizeof h);
}
bool QuotesHeaderFits(const void* header, const char (&day)[9]) {
    JournalHeader h;
    std::memcpy(&h, header, sizeof h);
    // Compares all nine bytes of the day, the terminator included.
    return JournalHeaderValid(h) && std::memcmp(h.TradingDay, day, sizeof day) == 0;
}
void MakeOrdersHeader(const char (&day)[9], void* header) {
    const LatencyHeader h = MakeLatencyHeader(day);
    std::memcpy(header, &h, sizeof h);
}
bool OrdersHeaderFits(const void* header, const char (&day)[9]) {
    LatencyHeader h;
    std::memcpy(&h, header, sizeof h);
    return LatencyHeaderValid(h) && std::memcmp(h.TradingDay, day, sizeof day) == 0;
}

}  // namespace

const Recorder::FileKind Recorder::kQuotesFile{"quotes", "journal", sizeof(JournalRecord),
                                               "snapshots", MakeQuotesHeader, QuotesHeaderFits};
const Recorder::FileKind Recorder::kOrdersFile{"orders", "latency", sizeof(LatencyRecord),
                                               "order latencies", MakeOrdersHeader,
                                               OrdersHeaderFits};

std::string JournalPath(const std::string& folder, TimePoint tradingDay) {
    return fmt::format("{}/quotes_{}.journal", folder, DayText(tradingDay));
}

std::string LatencyPath(const std::string& folder, TimePoint tradingDay) {
    return fmt::format("{}/orders_{}.latency", folder, DayText(tradingDay));
}

// Each file kind is bound to its own loss and write counters, which Append and NotRecorded update
// through DayFile.
Recorder::Recorder()
    : quotes_(kQuotesFile, writeLost_, written_),
      orders_(kOrdersFile, ordersLost_, ordersWritten_) {}

void Recorder::Start(const std::string& folder) {
    // A second Start while the writer runs is ignored, so the folder of the first call stays in
    // use.
    if (on_.load(std::memory_order_acquire)) return;
    std::error_code ec;
    // The error_code overload reports failure through `ec` instead of throwing. A path that exists
    // but is not a folder is caught by the is_directory check.
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
        throw std::runtime_error(fmt::format("RecordPath {}: cannot make the folder: {}", folder,
                                             ec ? ec.message() : "not a folder"));
    }
    folder_ = folder;
    // The ring survives a Stop, so a restart keeps the same hand-over buffer.
    if (!ring_) ring_ = std::make_unique<Ring>();
    // Cleared before the thread starts; otherwise a writer started after an earlier Stop would
    // exit on its first turn.
    stop_.store(false, std::memory_order_relaxed);
    writer_ = std::thread([this] { Write(); });
    on_.store(true, std::memory_order_release);
    logi("Recorder writes quotes to {}", folder_);
}

void Recorder::Stop() {
    if (!on_.load(std::memory_order_acquire)) return;
    // The writer sees the flag at the top of its next turn, drains once more and then leaves, so
    // what was handed over before Stop is still written.
    stop_.store(true, std::memory_order_release);
    if (writer_.joinable()) writer_.join();
    on_.store(false, std::memory_order_release);
}

void Recorder::Write() {
    for (;;) {
        // Read the flag first: what was handed over before Stop is drained below.
        const bool last = stop_.load(std::memory_order_acquire);
        std::size_t n = 0;
        do {
            // Set on each pass, so a day whose file failed to open is retried once per drain and
            // not once per record.
            quotes_.Reopen = true;
            n = ring_->Drain([this](const JournalRecord& r) { Take(r); });
        } while (n == kCapacity);
        // Writes a partial batch now, so snapshots do not wait for the batch to fill before
        // reaching the file.
        Flush();
        orders_.Reopen = true;
        const std::size_t orders =
            Orders.Drain([this](const LatencyRecord& r) { TakeOrder(r); });
        if (const std::uint64_t beyond = Orders.NewBeyond(); beyond != 0) {
            NotRecorded(orders_, beyond,
                        fmt::format("order references beyond the {} latency slots made at the "
                                    "first start (a later InitEngine raised MaxOrderCount)",
                                    Orders.Slots()));
        }
        Report(last);
        if (last) break;
        // Sleeps only when both rings were empty, so a busy writer never pauses between turns.
        if (n == 0 && orders == 0) SleepMillis(1);
    }
    Close(quotes_);
    Close(orders_);
}

void Recorder::Close(DayFile& f) {
    if (f.Fd >= 0) ::close(f.Fd);
    f.Fd = -1;
    // INT64_MIN matches no day index, so the next Reach always opens a file.
    f.Day = INT64_MIN;
}

bool Recorder::Reach(DayFile& f, std::int64_t day) {
    // A day without a file tries again once per drain, not once per record.
    if (day != f.Day || (f.Fd < 0 && f.Reopen)) {
        // The pending batch belongs to the file still open, so it is flushed before OpenDay closes
        // that file and opens the next day's.
        if (&f == &quotes_) Flush();
        f.Reopen = false;
        OpenDay(f, day);
    }
    if (f.Fd >= 0) return true;
    // A record with no file is counted as lost, under the open's failure reason.
    NotRecorded(f, 1, f.OpenFailure);
    return false;
}

void Recorder::Take(const JournalRecord& r) {
    if (!JournalStampValid(r.ReceiveTime)) {
        NotRecorded(quotes_, 1,
                    "receive time outside the years a journal holds (1990 to 2199): is the "
                    "system clock right?");
        return;
    }
    // The file is chosen by the trading day of the receive time, not by the calendar day.
    if (!Reach(quotes_, DayIndex(TradingDayOf(r.ReceiveTime)))) return;
    batch_[batched_++] = r;
    if (batched_ == kBatch) Flush();
}

// Orders are few beside snapshots: each goes out as it comes.
void Recorder::TakeOrder(const LatencyRecord& r) {
    if (!JournalStampValid(r.SendTime)) {
        NotRecorded(orders_, 1,
                    "send time outside the years a journal holds (1990 to 2199): is the "
                    "system clock right?");
        return;
    }
    if (Reach(orders_, DayIndex(TradingDayOf(r.SendTime)))) Append(orders_, &r, 1);
}

// Writes the batch to the open file, right after its whole records.
void Recorder::Flush() {
    if (batched_ == 0) return;
    const std::size_t count = batched_;
    // batched_ is cleared before the write; otherwise Append's failure path could reach Flush
    // again through Reach and write the same records twice.
    batched_ = 0;
    Append(quotes_, batch_, count);
}

void Recorder::Append(DayFile& f, const void* data, std::size_t count) {
    const std::size_t record = f.Kind.RecordSize;
    std::size_t done = 0;
    // Writes at the tracked size with pwrite, so the file offset kept by the descriptor plays no
    // part.
    const int err = WriteAt(f.Fd, data, count * record, f.Size, done);
    // Only whole records count as written. With 40-byte records, say, if three are asked for and
    // 100 bytes land, whole is 2: Size grows by 80, one record is lost, and the 20 stray bytes are
    // cut.
    const std::size_t whole = done / record;
    f.Size += whole * record;
    f.Written.fetch_add(whole, std::memory_order_release);
    if (err == 0) {
        if (f.Failing) {
            f.Failing = false;
            // Logs the losses piled up while failing before saying the writes work again, so the
            // two lines appear in order.
            Report(true);
            logi("Recorder: writing to {} again", f.Path);
        }
        return;
    }
    f.Failing = true;
    // Should the cut fail, the next write still starts right after the whole records and
    // covers the cut-short rest, which is shorter than a record.
    if (done != whole * record && ::ftruncate(f.Fd, static_cast<off_t>(f.Size)) != 0) {
        loge("Recorder: cannot cut {} back to whole records: {}", f.Path, std::strerror(errno));
    }
    NotRecorded(f, count - whole,
                fmt::format("write to {} failed: {}", f.Path, std::strerror(err)));
}

// Opens (or continues) the file of trading-day index `day`; false when it cannot, with the
// cause in OpenFailure.
bool Recorder::OpenDay(DayFile& f, std::int64_t day) {
    if (f.Fd >= 0) ::close(f.Fd);
    f.Fd = -1;
    // A reopen of the same day is a retry, so the name warnings below are not repeated.
    const bool again = day == f.Day;  // a retry: its warnings were given the first time
    f.Day = day;
    f.Failing = false;
    const auto fail = [&f](std::string why) {
        f.OpenFailure = std::move(why);
        return false;
    };
    // The day index times one day gives the date whose text names the file and goes into the
    // header.
    const TimePoint date = day * kDay;
    char text[9];
    const std::string dayText = DayText(date);
    std::memcpy(text, dayText.c_str(), sizeof text);
    const FileKind& kind = f.Kind;
    // Tries numbered names in turn: first prefix_day.suffix, then prefix_day.1.suffix, and so on,
    // until one is empty or holds a matching header.
    for (int n = 0;; ++n) {
        f.Path = n == 0 ? fmt::format("{}/{}_{}.{}", folder_, kind.Prefix, dayText, kind.Suffix)
                        : fmt::format("{}/{}_{}.{}.{}", folder_, kind.Prefix, dayText, n,
                                      kind.Suffix);
        // There is no O_TRUNC, so an existing file of this kind and day is continued, not
        // overwritten.
        const int fd = ::open(f.Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return fail(fmt::format("cannot open {}: {}", f.Path, std::strerror(errno)));
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int err = errno;
            ::close(fd);
            return fail(fmt::format("cannot open {}: {}", f.Path, std::strerror(err)));
        }
        const off_t headerSize = static_cast<off_t>(kHeaderSize);
        char header[kHeaderSize] = {};
        // An empty file is new: it gets the header, and records follow right after it.
        if (st.st_size == 0) {
            kind.MakeHeader(text, header);
            std::size_t done = 0;
            if (const int err = WriteAt(fd, header, sizeof header, 0, done); err != 0) {
                // A cut-short header would make the file a foreign one to every later open.
                if (done != 0 && ::ftruncate(fd, 0) != 0) {
                    loge("Recorder: cannot cut {} back to nothing: {}", f.Path,
                         std::strerror(errno));
                }
                ::close(fd);
                return fail(fmt::format("cannot write the header of {}: {}", f.Path,
                                        std::strerror(err)));
            }
            f.Size = sizeof header;
            f.Fd = fd;
            return true;
        }
        // A file shorter than a header, or one whose header cannot be fully read, counts as
        // foreign.
        const bool readable =
            st.st_size >= headerSize && ::pread(fd, header, sizeof header, 0) == headerSize;
        if (!readable || !kind.Fits(header, text)) {
            if (!again) {
                logw("Recorder: {} is not a {} file of {} this build writes; trying the next name",
                     f.Path, kind.Suffix, dayText);
            }
            ::close(fd);
            continue;
        }
        const off_t record = static_cast<off_t>(kind.RecordSize);
        // Rounds the record area down to whole records. With a 64-byte header, 40-byte records and
        // a 164-byte file, that is 64 + 100/40×40 = 144, so 20 bytes are cut.
        const off_t whole = headerSize + (st.st_size - headerSize) / record * record;
        if (whole != st.st_size) {
            logw("Recorder: {} ends in a cut-short record ({} bytes): cut off before appending",
                 f.Path, st.st_size - whole);
            if (::ftruncate(fd, whole) != 0) {
                const int err = errno;
                ::close(fd);
                return fail(fmt::format("cannot cut {}: {}", f.Path, std::strerror(err)));
            }
        }
        f.Size = static_cast<std::uint64_t>(whole);
        f.Fd = fd;
        return true;
    }
}

// Counts `count` records of `f`'s kind that reached no file, for the reason `why`.
void Recorder::NotRecorded(DayFile& f, std::uint64_t count, std::string_view why) {
    // The loss total moves at once, while the log lines are gathered and throttled below.
    f.Lost.fetch_add(count, std::memory_order_relaxed);
    // Each line's count has one cause.
    if (f.Unrecorded != 0 && why != f.UnrecordedWhy) Report(true);
    if (why != f.UnrecordedWhy) f.UnrecordedWhy.assign(why);
    f.Unrecorded += count;
    Report(false);
}

// Logs the losses not yet logged: with `now`, or when the last report is a second old.
void Recorder::Report(bool now) {
    // Collects the rings' drops on every call, so the counts are not lost even when the logging is
    // throttled below.
    quotes_.DropsToReport += ring_->NewDrops();
    if (const std::uint64_t dropped = Orders.NewDrops(); dropped != 0) {
        orders_.DropsToReport += dropped;
        // The order ring's drops also count into the orders file's loss total, which the
        // constructor binds as that file's Lost.
        ordersLost_.fetch_add(dropped, std::memory_order_relaxed);
    }
    const auto quiet = [](const DayFile& f) { return f.DropsToReport == 0 && f.Unrecorded == 0; };
    if (quiet(quotes_) && quiet(orders_)) return;
    const std::int64_t t = MonotonicNanos();
    // The first report always goes out, since reportTime_ starts at INT64_MIN. After that, reports
    // are at least a second apart unless `now` asks otherwise.
    if (!now && reportTime_ != INT64_MIN && t - reportTime_ < kReportNanos) return;
    Report(quotes_);
    Report(orders_);
    reportTime_ = t;
}

void Recorder::Report(DayFile& f) {
    if (f.DropsToReport != 0) {
        logw("Recorder: hand-over full, {} {} not recorded", f.DropsToReport, f.Kind.Unit);
    }
    if (f.Unrecorded != 0) {
        loge("Recorder: {}; {} {} not recorded", f.UnrecordedWhy, f.Unrecorded, f.Kind.Unit);
    }
    // Zeroed after logging, so each loss is logged once.
    f.DropsToReport = 0;
    f.Unrecorded = 0;
}

}  // namespace orvalis
