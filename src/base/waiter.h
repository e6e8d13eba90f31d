// Waiter: the one-shot cell with which the main thread waits for a vendor session.
//
// A session's callback thread reports Ready() once it is usable, or Fail(...) with a
// message; the main thread blocks in Await until one of them, a stop request, or the
// 90-second time-out, and gets told which of them ended the wait. State: 0 pending,
// 1 ready, -1 failed (any positive value reads as ready, any negative one as failed). A
// session may go ready -> failed, and ready again after a reconnection; only Reset, once
// the session's thread is gone, returns it to pending for a new session.
//
// Thread rights: the session's callback thread writes (Ready, Fail, FailWith); the main
// thread waits. State is an atomic: the message is written before State becomes -1
// (release) and read after State is seen negative (acquire). The message itself sits
// under a small mutex, because a session may record a second failure while Wait copies
// the first (a reconnection that fails again).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "stop_flag.h"

namespace orvalis {

inline constexpr std::int64_t kWaitTimeoutNanos = 90'000'000'000;  // 90 s
inline constexpr std::int64_t kWaitPollMillis = 10;

// How a wait ended. Stopped carries who asked for the stop.
struct WaitOutcome {
    enum Kind { Ready, Failed, Stopped, TimedOut };
    Kind End = Ready;
    std::string Message;                // the failure text (Failed)
    StopCause Cause = StopCause::None;  // Stopped
};

class Waiter {
  public:
    std::atomic<std::int32_t> State{0};

    // Main thread. Blocks until the session is ready or failed, StopFlag is set, or
    // `timeoutNanos` pass on the steady clock, in that order of precedence: a failure
    // recorded before the stop request is still reported as the failure.
    [[nodiscard]] WaitOutcome Await(std::int64_t timeoutNanos = kWaitTimeoutNanos) const;

    // Main thread. Returns once the session is ready, or at once when StopFlag is set;
    // throws std::runtime_error with the failure message when the session failed (also
    // when StopFlag is set too), or "{name} init timeout" after 90 s. The time-out runs
    // on the steady clock, so a change of the wall clock neither shortens nor stretches it.
    void Wait(std::string_view name) { WaitFor(name, kWaitTimeoutNanos); }
    // Wait with another time-out (tests).
    void WaitFor(std::string_view name, std::int64_t timeoutNanos);

    // Session thread. The session is usable.
    void Ready() noexcept { State.store(1, std::memory_order_release); }
    // Session thread. Message = fmt::format(format, code), then State = -1. A format
    // that {fmt} rejects is kept as it stands, followed by the code.
    void Fail(std::string_view format, std::int32_t code) noexcept;
    // Session thread. A failure whose text is already made.
    void FailWith(std::string message) noexcept;

    // The failure text (empty before any failure).
    std::string Message() const;

    // Main thread, while no session thread reports to this waiter: back to pending.
    void Reset();

  private:
    mutable std::mutex mutex_;
    std::string message_;
};

}  // namespace orvalis
