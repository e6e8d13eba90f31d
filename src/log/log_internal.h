// Logger: the polling side of the asynchronous log (queue registry, delivery passes, the
// polling thread, output and header pattern). log.h is the interface; this header is
// for log.cpp and the tests.
//
// Locks (none is ever taken by a log call after the thread's first one):
// - registryMutex_ guards queues_: taken by a thread's first call to add its queue and by
//   a pass to copy the list and to drop the queues of ended threads.
// - passMutex_ makes passes one at a time and guards everything a pass uses: the output,
//   the header pattern, the stamp clock, the time of day and every queue's consumer side.
// - controlMutex_ guards the polling thread's start and stop.
// Order: controlMutex_ before passMutex_ before registryMutex_.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "log_line.h"
#include "log_output.h"
#include "log_queue.h"
#include "log_stamp.h"

namespace orvalis::log::detail {

class Logger {
  public:
    // Pass's cutoff when none is given: the stamp taken as the pass begins.
    static constexpr std::int64_t kPassStart = INT64_MIN;

    Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // A new registered queue for the calling thread, or null without memory.
    LogQueue* Attach() noexcept;

    void SetLogFile(const std::string& path);
    void SetHeaderPattern(std::string_view pattern);
    void StartPollingThread(std::int64_t intervalNanos);
    void StopPollingThread();
    void Poll(bool force);

    // One delivery pass that takes the messages stamped before `cutoff` and decides the
    // file's delay as if the monotonic clock read `monotonicNanos`.
    void Pass(bool force, std::int64_t cutoff, std::int64_t monotonicNanos);

    // At exit: stops the polling thread, runs a forced pass, closes an owned file; lines
    // lost and never told in the log are told on standard error.
    void Finalize() noexcept;

    // Queues registered (threads that logged and whose queue is not yet released).
    std::size_t QueueCount();

    // System-clock nanoseconds of a stamp, by the pass's conversion.
    std::int64_t StampToNanos(std::int64_t stamp);

  private:
    void PollLoop(std::int64_t intervalNanos) noexcept;
    void StopLocked();
    void RenderMessage(const LogQueue& queue, const MessageHeader& message,
                       std::int64_t monotonicNanos);
    void RenderText(std::int64_t nanos, std::uint8_t level, const char* thread, const char* file,
                    int line, std::string_view body, std::int64_t monotonicNanos);
    void ReportDrops(std::int64_t nanos, std::int64_t monotonicNanos);
    // Renders the WRN line of the lines the output lost, once it writes again; true when it
    // did.
    bool ReportLoss(std::int64_t nanos, std::int64_t monotonicNanos);
    void ReleaseEnded();

    std::mutex registryMutex_;
    std::vector<LogQueue*> queues_;

    std::mutex passMutex_;
    std::vector<LogQueue*> scan_;  // the pass's copy of queues_
    LogOutput output_;
    std::string pattern_{kDefaultHeaderPattern};
    StampClock clock_;
    TimeOfDay timeOfDay_;
    fmt::memory_buffer body_;

    std::mutex controlMutex_;
    std::thread poller_;
    std::atomic<bool> stop_{false};
};

// The one logger, created on first use and never destroyed (see log.h, Lifetime).
Logger& TheLogger();

}  // namespace orvalis::log::detail
