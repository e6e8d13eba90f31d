// StopFlag: the process-wide stop request.
//
// Set by the SIGINT handler and by the trading session when its front disconnects; read
// at the top of every main-loop turn and by Waiter::Wait. Never cleared, except when a new
// trading session starts afresh, when Run resumes after the front came back (a lost front
// only), and by tests. Lock-free atomics, so a signal handler may
// set it. The first request's cause is kept beside the flag, so whoever stops on it can
// say who asked.
#pragma once

#include <atomic>

namespace orvalis {

enum class StopCause : int { None = 0, Interrupt = 1, FrontLost = 2, Requested = 3 };

inline std::atomic<bool> StopFlag{false};
inline std::atomic<int> StopCauseValue{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler sets StopFlag");

// Async-signal-safe. The cause of the first request since the flag was last cleared stands,
// except that Ctrl+C replaces a lost front: the user's own stop must survive a Run that
// resumes after the front came back.
inline void RequestStop(StopCause cause = StopCause::Requested) noexcept {
    int seen = 0;
    if (!StopCauseValue.compare_exchange_strong(seen, static_cast<int>(cause),
                                                std::memory_order_relaxed) &&
        cause == StopCause::Interrupt && seen == static_cast<int>(StopCause::FrontLost)) {
        StopCauseValue.compare_exchange_strong(seen, static_cast<int>(cause),
                                               std::memory_order_relaxed);
    }
    StopFlag.store(true, std::memory_order_release);
}
inline bool StopRequested() noexcept {
    return StopFlag.load(std::memory_order_acquire);
}
inline StopCause StopReason() noexcept {
    return static_cast<StopCause>(StopCauseValue.load(std::memory_order_relaxed));
}

// A fresh start-up: no stop request pending.
inline void ClearStopFlag() noexcept {
    StopFlag.store(false, std::memory_order_release);
    StopCauseValue.store(0, std::memory_order_relaxed);
}

// The front came back after it had stopped Run: lifts that stop alone. A stop of another
// cause, before or during the lift, stays.
inline void ResumeAfterFrontLost() noexcept {
    int lost = static_cast<int>(StopCause::FrontLost);
    if (!StopCauseValue.compare_exchange_strong(lost, 0, std::memory_order_relaxed)) return;
    StopFlag.store(false, std::memory_order_release);
    if (StopCauseValue.load(std::memory_order_relaxed) != 0) {
        StopFlag.store(true, std::memory_order_release);
    }
}

// Tests only.
inline void ResetStopFlagForTest() noexcept {
    ClearStopFlag();
}

}  // namespace orvalis
