// LogOutput: opening, writing and closing the log output.
#include "log_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orvalis::log::detail {

namespace {

void WriteAll(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nothing more can be done for the log itself
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void LogOutput::OpenFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        throw fmt::format_error(
            fmt::format("Unable to open file: {}: {}", path, std::strerror(error)));
    }
    Close();
    fd_ = fd;
}

void LogOutput::Close() noexcept {
    Flush();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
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
    if (pending_.size() > 0) {
        if (fd_ >= 0) {
            WriteAll(fd_, pending_.data(), pending_.size());
        } else {
            std::fwrite(pending_.data(), 1, pending_.size(), stdout);
            std::fflush(stdout);
        }
    }
    pending_.clear();
    timing_ = false;
}

}  // namespace orvalis::log::detail
