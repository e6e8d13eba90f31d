// StampClock: calibration of the cycle counter against the system clock.
#include "log_stamp.h"

#include <cmath>

namespace orvalis::log::detail {

namespace {

std::int64_t SystemNanos() noexcept {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// The base sample is renewed once it is this old (in nanoseconds), so that the
// interpolation follows a system clock that is slewed.
constexpr std::int64_t kRebaseNanos = 1'000'000'000;

}  // namespace

StampClock::Sample StampClock::Take() noexcept {
#if defined(__x86_64__)
    // The narrowest of a few bracketing reads: an interrupt or a slow read only widens a
    // bracket, and the system-clock reading sits in the middle of the narrowest one.
    Sample best{0, 0};
    std::int64_t bestWidth = INT64_MAX;
    for (int i = 0; i < 7; ++i) {
        const std::int64_t before = ReadStampOrdered();
        const std::int64_t nanos = SystemNanos();
        const std::int64_t after = ReadStampOrdered();
        if (after - before < bestWidth) {
            bestWidth = after - before;
            best = {before + (after - before) / 2, nanos};
        }
    }
    return best;
#else
    const std::int64_t nanos = SystemNanos();
    return {nanos, nanos};
#endif
}

StampClock::StampClock() noexcept : base_(Take()), now_(base_) {}

void StampClock::Advance(Sample now) noexcept {
    if (now_.Nanos - base_.Nanos >= kRebaseNanos) base_ = now_;
    now_ = now;
    const std::int64_t ticks = now_.Stamp - base_.Stamp;
    // Within the segment the error is that of its two samples, however short it is.
    if (ticks > 0) nanosPerTick_ = double(now_.Nanos - base_.Nanos) / double(ticks);
}

std::int64_t StampClock::ToNanos(std::int64_t stamp) const noexcept {
#if defined(__x86_64__)
    // Measured from the newer sample: a stamp of the current pass is at most one segment
    // older, so the product stays small and exact in a double.
    return now_.Nanos - std::llround(double(now_.Stamp - stamp) * nanosPerTick_);
#else
    return stamp;
#endif
}

}  // namespace orvalis::log::detail
