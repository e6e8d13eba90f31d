// LogOutput: opening, writing and closing the log output, and the lines writes lost.
#include "log_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orvalis::log::detail {

namespace {

// The bytes written before a failure, or `size`; `error` gets the failure's errno.
std::size_t WriteAll(int fd, const char* data, std::size_t size, int& error) noexcept {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    return written;
}

// Standard error is where a log that cannot be written is told; nothing is left to tell
// its own failure. One line of at most 4 KiB (a longer path is cut), without allocating.
void TellStandardError(fmt::string_view format, fmt::format_args args) noexcept {
    char text[4096];
    std::size_t n = 0;
    try {
        n = std::min(fmt::vformat_to_n(text, sizeof text, format, args).size, sizeof text);
    } catch (...) {
        return;
    }
    if (n == sizeof text) text[n - 1] = '\n';
    int ignored = 0;
    (void)WriteAll(STDERR_FILENO, text, n, ignored);
}

}  // namespace

void LogOutput::OpenFile(const std::string& path) {
    std::string name = path;
    // Room to note a loss on this output without allocating inside a write.
    loss_.Output.reserve(name.size());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        throw fmt::format_error(
            fmt::format("Unable to open file: {}: {}", path, std::strerror(error)));
    }
    Close();
    fd_ = fd;
    name_.swap(name);
    // A line the old output was left inside of ends there, not here.
    cutLine_ = false;
}

void LogOutput::Close() noexcept {
    Flush();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    name_ = "standard output";  // within the string's own buffer: nothing to allocate
}

void LogOutput::LineAdded(std::int64_t monotonicNanos) noexcept {
    const std::size_t size = pending_.size();
    if (size >= kFlushBytes) {
        Flush();
    } else if (size > 0 && !timing_) {
        timing_ = true;
        pendingSince_ = monotonicNanos;
    }
}

void LogOutput::EndPass(bool force, std::int64_t monotonicNanos) noexcept {
    if (pending_.size() == 0) return;
    if (force || fd_ < 0 || monotonicNanos - pendingSince_ >= kFlushDelayNanos) Flush();
}

void LogOutput::Flush() noexcept {
    if (pending_.size() > 0) Write(pending_.data(), pending_.size());
    pending_.clear();
    timing_ = false;
}

void LogOutput::Write(const char* data, std::size_t size) noexcept {
    int fd = fd_;
    if (fd < 0) {
        std::fflush(stdout);  // what others wrote through stdio comes first
        fd = ::fileno(stdout);
    }
    int error = 0;
    if (cutLine_ && WriteAll(fd, "\n", 1, error) == 1) cutLine_ = false;
    const std::size_t written = cutLine_ ? 0 : WriteAll(fd, data, size, error);
    if (written == size) {
        recovered_ = loss_.Lines > 0;
        return;
    }
    if (written > 0 && data[written - 1] != '\n') cutLine_ = true;
    // The line cut short counts as lost: its line feed is in the rest.
    const auto lost = static_cast<std::uint64_t>(std::count(data + written, data + size, '\n'));
    if (loss_.Lines == 0) {
        loss_.Output.assign(name_);
        loss_.Error = error;
        const char* const why = std::strerror(error);
        TellStandardError(
            "Orvalis log: cannot write to {}: {}; log lines are lost until writing works again\n",
            fmt::make_format_args(name_, why));
    }
    loss_.Lines += lost;
    recovered_ = false;
}

LogOutput::Loss LogOutput::TakeLoss() {
    if (!recovered_) return {};
    Loss taken = loss_;
    loss_.Lines = 0;
    loss_.Error = 0;
    recovered_ = false;
    return taken;
}

void LogOutput::Finish() noexcept {
    Close();
    if (loss_.Lines == 0) return;
    const char* const why = std::strerror(loss_.Error);
    TellStandardError("Orvalis log: {} lines lost, never written to {}: {}\n",
                      fmt::make_format_args(loss_.Lines, loss_.Output, why));
    loss_.Lines = 0;
}

}  // namespace orvalis::log::detail
