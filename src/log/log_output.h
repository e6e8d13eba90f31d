// LogOutput: where rendered lines go, and when the text gathered for it is written.
//
// The output is standard output (not owned; written and flushed after each pass that left
// text) or a file opened for appending (owned; closed when replaced or at exit). Lines
// gather in a pending text. For a file the pending text is written once kFlushDelayNanos
// have passed since text first became pending, at a forced pass, or, for either output,
// as soon as it reaches kFlushBytes. One write per flush; the pending text is cleared
// whether it was written or not (a full disk must not stop the engine, nor fill memory).
//
// Lost lines. A write that fails loses the lines it did not write, and never silently: the
// first failure is told on standard error at once (the log itself cannot tell it), the
// lines lost are counted, and once a write works again (on that output or the next one)
// the loss is handed to the logger, which writes it as a WRN line (TakeLoss). A loss
// never told that way is told on standard error by Finish, at exit. A line cut by a write
// that failed part way is ended before the next write, so every line starts a line.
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

    // Lines that failed writes lost, since the last loss was taken.
    struct Loss {
        std::uint64_t Lines = 0;  // 0: none
        std::string Output;       // where the first of them was lost: a path, "standard output"
        int Error = 0;            // errno of that first failure
    };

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

    // Once a write has worked again after lines were lost: the loss, which is then cleared;
    // otherwise a Loss of 0 lines.
    Loss TakeLoss();

    // At exit: Close, then a loss not yet taken is told on standard error.
    void Finish() noexcept;

  private:
    void Write(const char* data, std::size_t size) noexcept;

    int fd_ = -1;  // owned file, or -1 for standard output
    std::string name_ = "standard output";  // of the output, for the loss reports
    fmt::memory_buffer pending_;
    bool timing_ = false;            // the pending text is waiting for its delay
    std::int64_t pendingSince_ = 0;  // monotonic time the pending text began
    Loss loss_;
    bool recovered_ = false;  // a write worked since the last lines were lost
    bool cutLine_ = false;    // the output ends inside a line
};

}  // namespace orvalis::log::detail
