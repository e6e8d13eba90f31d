// Waiter: waiting for a vendor session to become ready.
#include "waiter.h"

#include <stdexcept>

#include <fmt/format.h>

#include "clock.h"
#include "stop_flag.h"

namespace orvalis {

WaitOutcome Waiter::Await(std::int64_t timeoutNanos) const {
    const std::int64_t start = MonotonicNanos();
    // A stop request wins over a pending state; a failure recorded before it still counts.
    while (!StopRequested() && State.load(std::memory_order_acquire) == 0) {
        if (MonotonicNanos() - start > timeoutNanos)
            return {WaitOutcome::TimedOut, {}, StopCause::None};
        SleepMillis(kWaitPollMillis);
    }
    const std::int32_t state = State.load(std::memory_order_acquire);
    if (state < 0) return {WaitOutcome::Failed, Message(), StopCause::None};
    if (state > 0) return {WaitOutcome::Ready, {}, StopCause::None};
    return {WaitOutcome::Stopped, {}, StopReason()};
}

void Waiter::WaitFor(std::string_view name, std::int64_t timeoutNanos) {
    WaitOutcome outcome = Await(timeoutNanos);
    if (outcome.End == WaitOutcome::TimedOut) {
        throw std::runtime_error(fmt::format("{} init timeout", name));
    }
    if (outcome.End == WaitOutcome::Failed) throw std::runtime_error(std::move(outcome.Message));
}

void Waiter::Reset() {
    {
        std::lock_guard lock(mutex_);
        message_.clear();
    }
    State.store(0, std::memory_order_release);
}

void Waiter::Fail(std::string_view format, std::int32_t code) noexcept {
    std::string text;
    try {
        text = fmt::format(fmt::runtime(format), code);
    } catch (const fmt::format_error&) {
        // A bad format must not hide the failure itself.
        try {
            text = fmt::format("{} {}", format, code);
        } catch (...) {
        }
    } catch (...) {
        // Out of memory: the state change below still reports the failure.
    }
    FailWith(std::move(text));
}

void Waiter::FailWith(std::string message) noexcept {
    {
        std::lock_guard lock(mutex_);
        message_ = std::move(message);
    }
    State.store(-1, std::memory_order_release);
}

std::string Waiter::Message() const {
    std::lock_guard lock(mutex_);
    return message_;
}

}  // namespace orvalis
