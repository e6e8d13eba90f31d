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
        if (n == 0) return EIO;  // no progress and no cause: do not spin on it
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::string DayText(TimePoint day) {
    return FormatDate(day);
}

constexpr std::int64_t kReportNanos = 1'000'000'000;  // at most one loss report a second

}  // namespace

std::string JournalPath(const std::string& folder, TimePoint tradingDay) {
    return fmt::format("{}/quotes_{}.journal", folder, DayText(tradingDay));
}

void Recorder::Start(const std::string& folder) {
    if (on_.load(std::memory_order_acquire)) return;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
        throw std::runtime_error(fmt::format("RecordPath {}: cannot make the folder: {}", folder,
                                             ec ? ec.message() : "not a folder"));
    }
    folder_ = folder;
    if (!ring_) ring_ = std::make_unique<Ring>();
    stop_.store(false, std::memory_order_relaxed);
    writer_ = std::thread([this] { Write(); });
    on_.store(true, std::memory_order_release);
    logi("Recorder writes quotes to {}", folder_);
}

void Recorder::Stop() {
    if (!on_.load(std::memory_order_acquire)) return;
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
            reopen_ = true;
            n = ring_->Drain([this](const JournalRecord& r) { Take(r); });
        } while (n == kCapacity);
        Flush();
        Report(last);
        if (last) break;
        if (n == 0) SleepMillis(1);
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    day_ = INT64_MIN;
}

void Recorder::Take(const JournalRecord& r) {
    if (!JournalStampValid(r.ReceiveTime)) {
        NotRecorded(1, "receive time outside the years a journal holds (1990 to 2199): is the "
                       "system clock right?");
        return;
    }
    const std::int64_t day = DayIndex(TradingDayOf(r.ReceiveTime));
    // A day without a file tries again once per drain, not once per snapshot.
    if (day != day_ || (fd_ < 0 && reopen_)) {
        Flush();
        reopen_ = false;
        OpenDay(day);
    }
    if (fd_ < 0) {
        NotRecorded(1, openFailure_);
        return;
    }
    batch_[batched_++] = r;
    if (batched_ == kBatch) Flush();
}

// Writes the batch to the open file, right after its whole records.
void Recorder::Flush() {
    if (batched_ == 0) return;
    const std::size_t count = batched_;
    batched_ = 0;
    std::size_t done = 0;
    const int err = WriteAt(fd_, batch_, count * sizeof(JournalRecord), size_, done);
    const std::size_t whole = done / sizeof(JournalRecord);
    size_ += whole * sizeof(JournalRecord);
    written_.fetch_add(whole, std::memory_order_release);
    if (err == 0) {
        if (failing_) {
            failing_ = false;
            Report(true);
            logi("Recorder: writing to {} again", path_);
        }
        return;
    }
    failing_ = true;
    // Should the cut fail, the next write still starts right after the whole records and
    // covers the cut-short rest, which is shorter than a record.
    if (done != whole * sizeof(JournalRecord) &&
        ::ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
        loge("Recorder: cannot cut {} back to whole records: {}", path_, std::strerror(errno));
    }
    NotRecorded(count - whole, fmt::format("write to {} failed: {}", path_, std::strerror(err)));
}

// Opens (or continues) the journal of trading-day index `day`; false when it cannot, with
// the cause in openFailure_.
bool Recorder::OpenDay(std::int64_t day) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    const bool again = day == day_;  // a retry: its warnings were given the first time
    day_ = day;
    failing_ = false;
    const auto fail = [this](std::string why) {
        openFailure_ = std::move(why);
        return false;
    };
    const TimePoint date = day * kDay;
    char text[9];
    const std::string dayText = DayText(date);
    std::memcpy(text, dayText.c_str(), sizeof text);
    for (int n = 0;; ++n) {
        path_ = n == 0 ? JournalPath(folder_, date)
                       : fmt::format("{}/quotes_{}.{}.journal", folder_, dayText, n);
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return fail(fmt::format("cannot open {}: {}", path_, std::strerror(errno)));
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int err = errno;
            ::close(fd);
            return fail(fmt::format("cannot open {}: {}", path_, std::strerror(err)));
        }
        const off_t headerSize = static_cast<off_t>(sizeof(JournalHeader));
        if (st.st_size == 0) {
            const JournalHeader h = MakeJournalHeader(text);
            std::size_t done = 0;
            if (const int err = WriteAt(fd, &h, sizeof h, 0, done); err != 0) {
                // A cut-short header would make the file a foreign one to every later open.
                if (done != 0 && ::ftruncate(fd, 0) != 0) {
                    loge("Recorder: cannot cut {} back to nothing: {}", path_,
                         std::strerror(errno));
                }
                ::close(fd);
                return fail(fmt::format("cannot write the header of {}: {}", path_,
                                        std::strerror(err)));
            }
            size_ = sizeof h;
            fd_ = fd;
            return true;
        }
        JournalHeader h{};
        const bool readable =
            st.st_size >= headerSize && ::pread(fd, &h, sizeof h, 0) == headerSize;
        if (!readable || !JournalHeaderValid(h) || std::memcmp(h.TradingDay, text, 9) != 0) {
            if (!again) {
                logw("Recorder: {} is not a journal of {} this build writes; trying the next name",
                     path_, dayText);
            }
            ::close(fd);
            continue;
        }
        const off_t record = static_cast<off_t>(sizeof(JournalRecord));
        const off_t whole = headerSize + (st.st_size - headerSize) / record * record;
        if (whole != st.st_size) {
            logw("Recorder: {} ends in a cut-short record ({} bytes): cut off before appending",
                 path_, st.st_size - whole);
            if (::ftruncate(fd, whole) != 0) {
                const int err = errno;
                ::close(fd);
                return fail(fmt::format("cannot cut {}: {}", path_, std::strerror(err)));
            }
        }
        size_ = static_cast<std::uint64_t>(whole);
        fd_ = fd;
        return true;
    }
}

// Counts `count` snapshots that reached no file, for the reason `why`.
void Recorder::NotRecorded(std::uint64_t count, std::string_view why) {
    writeLost_.fetch_add(count, std::memory_order_relaxed);
    // Each line's count has one cause.
    if (unrecorded_ != 0 && why != unrecordedWhy_) Report(true);
    if (why != unrecordedWhy_) unrecordedWhy_.assign(why);
    unrecorded_ += count;
    Report(false);
}

// Logs the losses not yet logged: with `now`, or when the last report is a second old.
void Recorder::Report(bool now) {
    dropsToReport_ += ring_->NewDrops();
    if (dropsToReport_ == 0 && unrecorded_ == 0) return;
    const std::int64_t t = MonotonicNanos();
    if (!now && reportTime_ != INT64_MIN && t - reportTime_ < kReportNanos) return;
    if (dropsToReport_ != 0) {
        logw("Recorder: hand-over full, {} snapshots not recorded", dropsToReport_);
    }
    if (unrecorded_ != 0) {
        loge("Recorder: {}; {} snapshots not recorded", unrecordedWhy_, unrecorded_);
    }
    dropsToReport_ = 0;
    unrecorded_ = 0;
    reportTime_ = t;
}

}  // namespace orvalis
