// StopFlag: the process-wide stop request.
//
// Set by the SIGINT handler and by the trading session when its front disconnects; read
// at the top of every main-loop turn and by Waiter::Wait. Never cleared (tests excepted).
// A lock-free atomic, so a signal handler may set it.
#pragma once

#include <atomic>

namespace orvalis {

inline std::atomic<bool> StopFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets StopFlag");

// Async-signal-safe.
inline void RequestStop() noexcept {
    StopFlag.store(true, std::memory_order_release);
}
inline bool StopRequested() noexcept {
    return StopFlag.load(std::memory_order_acquire);
}

// Tests only.
inline void ResetStopFlagForTest() noexcept {
    StopFlag.store(false, std::memory_order_release);
}

}  // namespace orvalis
