// LogOutput: where rendered lines go, and when the text gathered for it is written.
//
// The output is standard output (not owned; written and flushed after each pass that left
// text) or a file opened for appending (owned; closed when replaced or at exit). Lines
// gather in a pending text. For a file the pending text is written once kFlushDelayNanos
// have passed since text first became pending, at a forced pass, or, for either output,
// as soon as it reaches kFlushBytes. One write per flush; write errors are ignored and the
// pending text is cleared either way (a full disk must not stop the engine).
//
// Used only under the logger's pass lock.
#pragma once

#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace orvalis::log::detail {

class LogOutput {
  public:
    static constexpr std::size_t kFlushBytes = 8192;
    static constexpr std::int64_t kFlushDelayNanos = 3'000'000'000;

    LogOutput() = default;
    LogOutput(const LogOutput&) = delete;
    LogOutput& operator=(const LogOutput&) = delete;

    // Opens `path` for appending (created when missing). On success the pending text is
    // written to the old output, an owned old file is closed, and `path` is the output.
    // On failure the old output stays, pending text included, and a runtime error
    // (fmt::format_error) "Unable to open file: {path}: {system error text}" is thrown.
    void OpenFile(const std::string& path);

    // Writes the pending text and closes an owned file; standard output is the output.
    void Close() noexcept;

    // Where lines are rendered. Call LineAdded after appending.
    fmt::memory_buffer& Pending() noexcept { return pending_; }

    // Starts the delay when the text has just become pending; writes at kFlushBytes.
    void LineAdded(std::int64_t monotonicNanos) noexcept;

    // End of a pass: writes what is due (everything when `force`).
    void EndPass(bool force, std::int64_t monotonicNanos) noexcept;

    // Writes the pending text now.
    void Flush() noexcept;

  private:
    int fd_ = -1;  // owned file, or -1 for standard output
    fmt::memory_buffer pending_;
    bool timing_ = false;            // the pending text is waiting for its delay
    std::int64_t pendingSince_ = 0;  // monotonic time the pending text began
};

}  // namespace orvalis::log::detail
