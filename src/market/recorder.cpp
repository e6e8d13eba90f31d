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

// Writes all of `size` bytes, resuming after interruptions; false with errno set on failure.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string DayText(TimePoint day) {
    return FormatDate(day);
}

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
            n = ring_->Drain([this](const JournalRecord& r) {
                const std::int64_t day = DayIndex(TradingDayOf(r.ReceiveTime));
                if (day != day_) {
                    Flush();
                    if (!OpenDay(day)) {
                        writeLost_.fetch_add(1, std::memory_order_relaxed);
                        return;
                    }
                }
                batch_[batched_++] = r;
                if (batched_ == kBatch) Flush();
            });
        } while (n == kCapacity);
        Flush();
        ReportDrops(last);
        if (last) break;
        if (n == 0) SleepMillis(1);
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    day_ = INT64_MIN;
}

void Recorder::Flush() {
    if (batched_ == 0) return;
    const std::size_t count = batched_;
    batched_ = 0;
    if (fd_ < 0) {
        writeLost_.fetch_add(count, std::memory_order_relaxed);
        return;
    }
    if (!WriteAll(fd_, batch_, count * sizeof(JournalRecord))) {
        const int err = errno;
        writeLost_.fetch_add(count, std::memory_order_relaxed);
        loge("Recorder: write to {} failed: {}; {} snapshots not recorded", path_,
             std::strerror(err), count);
        // Whatever part of a record reached the file must not misalign the next ones.
        const off_t size = ::lseek(fd_, 0, SEEK_END);
        const off_t whole = static_cast<off_t>(sizeof(JournalHeader)) +
                            (size - static_cast<off_t>(sizeof(JournalHeader))) /
                                static_cast<off_t>(sizeof(JournalRecord)) *
                                static_cast<off_t>(sizeof(JournalRecord));
        if (size > whole && ::ftruncate(fd_, whole) != 0) {
            loge("Recorder: cannot cut {} back to whole records: {}", path_, std::strerror(errno));
        }
        return;
    }
    written_.fetch_add(count, std::memory_order_release);
}

// Opens (or continues) the journal of trading-day index `day`; false, logged, when it cannot.
bool Recorder::OpenDay(std::int64_t day) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    day_ = day;
    const TimePoint date = day * kDay;
    char text[9];
    const std::string dayText = DayText(date);
    std::memcpy(text, dayText.c_str(), sizeof text);
    for (int n = 0;; ++n) {
        path_ = n == 0 ? JournalPath(folder_, date)
                       : fmt::format("{}/quotes_{}.{}.journal", folder_, dayText, n);
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            loge("Recorder: cannot open {}: {}", path_, std::strerror(errno));
            return false;
        }
        struct stat st {};
        ::fstat(fd, &st);
        const off_t headerSize = static_cast<off_t>(sizeof(JournalHeader));
        if (st.st_size == 0) {
            const JournalHeader h = MakeJournalHeader(text);
            if (!WriteAll(fd, &h, sizeof h)) {
                loge("Recorder: cannot write the header of {}: {}", path_, std::strerror(errno));
                ::close(fd);
                return false;
            }
            fd_ = fd;
            return true;
        }
        JournalHeader h{};
        const bool readable =
            st.st_size >= headerSize && ::pread(fd, &h, sizeof h, 0) == headerSize;
        if (!readable || !JournalHeaderValid(h) || std::memcmp(h.TradingDay, text, 9) != 0) {
            logw("Recorder: {} is not a journal of {} this build writes; trying the next name",
                 path_, dayText);
            ::close(fd);
            continue;
        }
        const off_t record = static_cast<off_t>(sizeof(JournalRecord));
        const off_t whole = headerSize + (st.st_size - headerSize) / record * record;
        if (whole != st.st_size) {
            logw("Recorder: {} ends in a cut-short record ({} bytes): cut off before appending",
                 path_, st.st_size - whole);
            if (::ftruncate(fd, whole) != 0) {
                loge("Recorder: cannot cut {}: {}", path_, std::strerror(errno));
                ::close(fd);
                return false;
            }
        }
        ::lseek(fd, 0, SEEK_END);
        fd_ = fd;
        return true;
    }
}

void Recorder::ReportDrops(bool now) {
    dropsToReport_ += ring_->NewDrops();
    if (dropsToReport_ == 0) return;
    const TimePoint t = BeijingNow();
    if (!now && t - dropReportTime_ < kSecond) return;
    logw("Recorder: hand-over full, {} snapshots not recorded", dropsToReport_);
    dropsToReport_ = 0;
    dropReportTime_ = t;
}

}  // namespace orvalis
