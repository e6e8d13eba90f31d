// The real 90-second wait of a session that never answers.
#include <stdexcept>

#include <gtest/gtest.h>

#include "clock.h"
#include "stop_flag.h"
#include "waiter.h"

namespace orvalis {
namespace {

TEST(WaiterSlow, silent_session_times_out_after_90_seconds) {
    ResetStopFlagForTest();
    Waiter waiter;
    const std::int64_t start = MonotonicNanos();
    try {
        waiter.Wait("CTPMarket");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CTPMarket init timeout");
    }
    const std::int64_t waited = MonotonicNanos() - start;
    EXPECT_GT(waited, 90'000'000'000);   // never earlier
    EXPECT_LT(waited, 100'000'000'000);  // and a little over: one 10 ms poll more
}

}  // namespace
}  // namespace orvalis
