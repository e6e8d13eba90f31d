// Waiter and StopFlag: the order of the checks, failure texts, and waking up when the
// session thread reports. The real 90-second time-out is in waiter_slow_test.
#include "waiter.h"

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "clock.h"
#include "stop_flag.h"

namespace orvalis {
namespace {

class WaiterTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetStopFlagForTest(); }
    void TearDown() override { ResetStopFlagForTest(); }
};

// What WaitFor does for each stop flag and state. A negative time-out makes a pending
// wait time out at its first look, so nothing here sleeps.
TEST_F(WaiterTest, checks_stop_then_state_then_time) {
    struct Case {
        bool Stop;
        std::int32_t State;
        const char* Thrown;  // nullptr: returns
    };
    const Case cases[] = {
        {false, 1, nullptr},
        {false, 7, nullptr},  // any positive state is ready
        {true, 0, nullptr},   // a stop request ends a pending wait without error
        {true, 1, nullptr},
        {false, -1, "ReqUserLogin error:-3"},
        {false, -5, "ReqUserLogin error:-3"},  // any negative state is failed
        {true, -1, "ReqUserLogin error:-3"},   // a recorded failure outlives the stop
        {false, 0, "CTPMarket init timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stop " << c.Stop << ", state " << c.State);
        Waiter waiter;
        if (c.State < 0) waiter.Fail("ReqUserLogin error:{}", -3);
        waiter.State.store(c.State);
        if (c.Stop) RequestStop();
        if (c.Thrown == nullptr) {
            EXPECT_NO_THROW(waiter.WaitFor("CTPMarket", -1));
        } else {
            try {
                waiter.WaitFor("CTPMarket", -1);
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.Thrown);
            }
        }
        ResetStopFlagForTest();
    }
}

// Await says how the wait ended, and who stopped it.
TEST_F(WaiterTest, await_returns_its_outcome) {
    struct Case {
        std::int32_t State;
        std::optional<StopCause> Stop;
        WaitOutcome::Kind End;
        const char* Message;
        StopCause Cause;
    };
    const Case cases[] = {
        {1, std::nullopt, WaitOutcome::Ready, "", StopCause::None},
        {-1, std::nullopt, WaitOutcome::Failed, "ReqUserLogin error:-3", StopCause::None},
        {-1, StopCause::Interrupt, WaitOutcome::Failed, "ReqUserLogin error:-3", StopCause::None},
        {0, StopCause::Interrupt, WaitOutcome::Stopped, "", StopCause::Interrupt},
        {0, StopCause::FrontLost, WaitOutcome::Stopped, "", StopCause::FrontLost},
        {0, std::nullopt, WaitOutcome::TimedOut, "", StopCause::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.State << ", end " << c.End);
        Waiter waiter;
        if (c.State < 0) waiter.Fail("ReqUserLogin error:{}", -3);
        waiter.State.store(c.State);
        if (c.Stop) RequestStop(*c.Stop);
        const WaitOutcome outcome = waiter.Await(-1);
        EXPECT_EQ(outcome.End, c.End);
        EXPECT_EQ(outcome.Message, c.Message);
        EXPECT_EQ(outcome.Cause, c.Cause);
        ResetStopFlagForTest();
    }
}

TEST_F(WaiterTest, first_stop_cause_stands_until_cleared) {
    RequestStop(StopCause::Interrupt);
    RequestStop(StopCause::FrontLost);
    EXPECT_EQ(StopReason(), StopCause::Interrupt);
    ClearStopFlag();
    EXPECT_FALSE(StopRequested());
    EXPECT_EQ(StopReason(), StopCause::None);
}

TEST_F(WaiterTest, reset_returns_a_failed_waiter_to_pending) {
    Waiter waiter;
    waiter.Fail("ReqUserLogin error:{}", -3);
    waiter.Reset();
    EXPECT_EQ(waiter.State.load(), 0);
    EXPECT_EQ(waiter.Message(), "");
    EXPECT_EQ(waiter.Await(-1).End, WaitOutcome::TimedOut);
}

TEST_F(WaiterTest, fail_formats_the_code) {
    struct Case {
        const char* Format;
        std::int32_t Code;
        const char* Message;
    };
    const Case cases[] = {
        {"ReqUserLogin error:{}", -3, "ReqUserLogin error:-3"},
        {"SubscribeMarketData error:{}", 4097, "SubscribeMarketData error:4097"},
        {"no field", 1, "no field"},
        {"bad field {:q}", 2, "bad field {:q} 2"},  // kept readable, never thrown
    };
    for (const Case& c : cases) {
        Waiter waiter;
        EXPECT_EQ(waiter.Message(), "");
        waiter.Fail(c.Format, c.Code);
        EXPECT_EQ(waiter.State.load(), -1);
        EXPECT_EQ(waiter.Message(), c.Message);
    }
}

TEST_F(WaiterTest, ready_session_can_still_fail) {
    Waiter waiter;
    waiter.Ready();
    EXPECT_EQ(waiter.State.load(), 1);
    waiter.FailWith("CTPMarket::OnRspUserLogin, ErrorID:3");
    EXPECT_EQ(waiter.State.load(), -1);
    try {
        waiter.Wait("CTPMarket");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CTPMarket::OnRspUserLogin, ErrorID:3");
    }
}

// The session answers from its own thread while the main thread waits.
TEST_F(WaiterTest, wakes_when_another_thread_reports) {
    enum class Report { Ready, Fail, Stop };
    for (const Report report : {Report::Ready, Report::Fail, Report::Stop}) {
        Waiter waiter;
        std::thread session([&] {
            SleepMillis(30);
            switch (report) {
                case Report::Ready:
                    waiter.Ready();
                    break;
                case Report::Fail:
                    waiter.Fail("ReqAuthenticate error:{}", -2);
                    break;
                case Report::Stop:
                    RequestStop();
                    break;
            }
        });
        if (report == Report::Fail) {
            EXPECT_THROW(waiter.Wait("CTPGateway"), std::runtime_error);
            EXPECT_EQ(waiter.Message(), "ReqAuthenticate error:-2");
        } else {
            EXPECT_NO_THROW(waiter.Wait("CTPGateway"));
        }
        session.join();
        ResetStopFlagForTest();
    }
}

TEST_F(WaiterTest, times_out_no_earlier_than_asked) {
    Waiter waiter;
    const std::int64_t start = MonotonicNanos();
    try {
        waiter.WaitFor("CTPGateway", 50'000'000);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CTPGateway init timeout");
    }
    EXPECT_GT(MonotonicNanos() - start, 50'000'000);
}

// A failure recorded while the main thread copies an earlier one (a reconnection that
// fails again) is a plain race without the message lock; ThreadSanitizer checks it here.
TEST_F(WaiterTest, failures_race_safely_with_the_wait) {
    Waiter waiter;
    waiter.Fail("first:{}", 1);
    std::atomic<bool> stop{false};
    std::thread session([&] {
        for (int i = 0; !stop.load(); ++i) waiter.Fail("again:{}", i);
    });
    for (int i = 0; i < 2000; ++i) {
        try {
            waiter.WaitFor("CTPMarket", -1);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            const std::string text = e.what();
            EXPECT_TRUE(text.starts_with("first:") || text.starts_with("again:")) << text;
        }
    }
    stop.store(true);
    session.join();
}

}  // namespace
}  // namespace orvalis
