// The log's time stamps: a cheap cycle-counter reading on the calling thread, turned into
// system-clock nanoseconds on the polling side.
//
// On x86-64 a stamp is the time-stamp counter (rdtsc), which current processors run at a
// constant rate, synchronised across cores; elsewhere it is the system clock in
// nanoseconds already. StampClock converts stamps by linear interpolation between two
// samples of (counter, system clock) taken by the delivery pass: the older one at most
// about a second old (or the one taken when the logger was created), the newer one at the
// start of the current pass. Every stamp of a pass lies between the two, so the error is
// that of the samples themselves (tens of nanoseconds), well inside the microsecond that
// a line shows, and a slewing system clock is followed.
//
// What a stamp is ordered against: a log call's stamp is written into the message before
// the message is published (a data dependency, and stores become visible in order), so a
// pass that finds a message finds a stamp taken before it was published: all the pass's
// cutoff needs. The stamp is not ordered after the thread's earlier loads: the counter may
// be read while an earlier load still waits for its cache line. So when one thread logs
// and hands something over and another logs at once, the two lines (tens of nanoseconds
// apart, well below the microsecond a line shows) may come out in either order. A fence
// that prevents it (lfence, or rdtscp, which waits the same way) costs as much as the rest
// of the call. One thread's lines keep their call order whatever their stamps: its queue
// is delivered in order. The calibration samples use the ordered read, since they must
// bracket a system-clock read.
//
// Thread rights: ReadStamp and ReadStampOrdered run on any thread. A StampClock belongs to
// the delivery pass (the logger's pass lock).
#pragma once

#include <cstdint>
#include <ctime>

namespace orvalis::log::detail {

// The stamp of a log call.
[[gnu::always_inline]] inline std::int64_t ReadStamp() noexcept {
#if defined(__x86_64__)
    return static_cast<std::int64_t>(__builtin_ia32_rdtsc());
#else
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
#endif
}

// A stamp taken after everything the thread did before: the counter is read only once
// the earlier instructions have completed.
[[gnu::always_inline]] inline std::int64_t ReadStampOrdered() noexcept {
#if defined(__x86_64__)
    __builtin_ia32_lfence();
#endif
    return ReadStamp();
}

class StampClock {
  public:
    struct Sample {
        std::int64_t Stamp;
        std::int64_t Nanos;  // system clock, nanoseconds since the Unix epoch
    };

    // Takes the first sample: stamps taken from now on convert accurately.
    StampClock() noexcept;

    // A fresh sample of both clocks, read as close together as the machine allows.
    static Sample Take() noexcept;

    // Makes `now` the newer end of the conversion segment; call at the start of a pass.
    void Advance(Sample now) noexcept;

    // System-clock nanoseconds of `stamp`.
    [[nodiscard]] std::int64_t ToNanos(std::int64_t stamp) const noexcept;

  private:
    Sample base_;
    Sample now_;
    double nanosPerTick_ = 1.0;
};

}  // namespace orvalis::log::detail
