// Waiter: waiting for a vendor session to become ready.
#include "waiter.h"

#include <stdexcept>

#include <fmt/format.h>

#include "clock.h"
#include "stop_flag.h"

namespace orvalis {

void Waiter::WaitFor(std::string_view name, std::int64_t timeoutNanos) {
    const std::int64_t start = MonotonicNanos();
    // A stop request wins over a pending state; a failure recorded before it still counts.
    while (!StopRequested() && State.load(std::memory_order_acquire) == 0) {
        if (MonotonicNanos() - start > timeoutNanos) {
            throw std::runtime_error(fmt::format("{} init timeout", name));
        }
        SleepMillis(kWaitPollMillis);
    }
    if (State.load(std::memory_order_acquire) < 0) throw std::runtime_error(Message());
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
