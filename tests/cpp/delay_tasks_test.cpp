// Delay tasks: heap order, the drain's single clock reading, the steady clock's rounding,
// tasks scheduling tasks, and tasks that throw.
#include "delay_tasks.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clock.h"
#include "orvalis.h"

namespace orvalis {
namespace {

constexpr TimePoint kNow = 1'000'000 * kSecond;  // any fixed clock reading

class DelayTasksTest : public ::testing::Test {
  protected:
    void SetUp() override { DelayTasks().Clear(); }
    void TearDown() override { DelayTasks().Clear(); }

    DelayTaskQueue queue;
    std::vector<std::string> ran;

    std::function<void()> Record(std::string name) {
        return [this, name] { ran.push_back(name); };
    }
};

TEST_F(DelayTasksTest, delay_task_runs_in_due_order) {
    const TimePoint before = DelayClockNow();
    DelayTask(30, Record("30"));
    DelayTask(10, Record("10"));
    DelayTask(20, Record("20"));
    DelayTask(-1000, Record("-1000"));
    DelayTask(0, Record("0"));
    const TimePoint after = DelayClockNow() + 1;  // a due time rounds the clock up
    // due = the delay clock at the call + milliseconds * 10,000 ticks
    EXPECT_GE(DelayTasks().NextDue(), before - 1000 * kMillisecond);
    EXPECT_LE(DelayTasks().NextDue(), after - 1000 * kMillisecond);

    EXPECT_EQ(DelayTasks().RunDue(before - 1001 * kMillisecond), 0u);  // nothing due yet
    EXPECT_EQ(DelayTasks().RunDue(after + 30 * kMillisecond), 5u);
    EXPECT_EQ(ran, (std::vector<std::string>{"-1000", "0", "10", "20", "30"}));
    EXPECT_TRUE(DelayTasks().Empty());
}

TEST_F(DelayTasksTest, run_due_delay_tasks_reads_the_clock) {
    DelayTask(0, Record("now"));
    DelayTask(60'000, Record("in a minute"));
    const std::int64_t deadline = MonotonicNanos() + 5'000'000'000;
    std::size_t handled = 0;
    while (handled == 0 && MonotonicNanos() < deadline) handled = RunDueDelayTasks();
    EXPECT_EQ(handled, 1u);
    EXPECT_EQ(ran, std::vector<std::string>{"now"});
    EXPECT_EQ(DelayTasks().Size(), 1u);
}

// Live, the steady clock's nanoseconds become ticks: whatever the readings' sub-tick digits,
// a task is never due before its whole delay has passed, and is due at most 99 ns after; a
// zero delay is due at the very reading it was scheduled at, a negative one before it.
TEST_F(DelayTasksTest, never_due_before_the_whole_delay_has_passed_on_the_steady_clock) {
    for (const std::int64_t pushed : {1'000'000'000'000, 1'000'000'000'001, 1'000'000'000'050,
                                      1'000'000'000'099}) {
        for (const std::int32_t ms : {-1, 0, 1, 100}) {
            SCOPED_TRACE(testing::Message() << "pushed at " << pushed << " ns, delay " << ms);
            queue.Clear();
            queue.Push(SteadyDue(kNow, pushed, ms), Record("task"));
            const std::int64_t ready = pushed + std::max(ms, 0) * std::int64_t{1'000'000};
            if (ms > 0) {
                EXPECT_EQ(queue.RunDue(SteadyNow(kNow, ready - 1)), 0u);
            }
            EXPECT_EQ(queue.RunDue(SteadyNow(kNow, ms > 0 ? ready + 99 : ready)), 1u);
        }
    }
}

TEST_F(DelayTasksTest, only_tasks_due_at_now_run) {
    struct Case {
        TimePoint Due;
        bool Runs;
    };
    const Case cases[] = {
        {kNow - kSecond, true}, {kNow, true}, {kNow + 1, false}, {kNow + kSecond, false}};
    for (const Case& c : cases) queue.Push(c.Due, Record(std::to_string(c.Due - kNow)));
    EXPECT_EQ(queue.RunDue(kNow), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"-10000000", "0"}));
    EXPECT_EQ(queue.Size(), 2u);
    EXPECT_EQ(queue.NextDue(), kNow + 1);
}

TEST_F(DelayTasksTest, equal_due_times_keep_push_order) {
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"})
        queue.Push(kNow, Record(name));
    queue.Push(kNow - 1, Record("first"));
    queue.RunDue(kNow);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "a", "b", "c", "d", "e", "f", "g", "h"}));
}

// Tasks pushed by a running task wait for the next drain, however early they are due.
TEST_F(DelayTasksTest, tasks_scheduled_by_a_task_wait_for_the_next_drain) {
    queue.Push(kNow, [this] {
        ran.push_back("outer");
        queue.Push(kNow - 1, Record("reaching back"));  // a negative delay
        queue.Push(kNow + 1, Record("after now"));
    });
    queue.Push(kNow, Record("sibling"));
    EXPECT_EQ(queue.Size(), 2u);
    EXPECT_EQ(queue.RunDue(kNow), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "sibling"}));
    EXPECT_EQ(queue.Size(), 2u);
    EXPECT_EQ(queue.NextDue(), kNow - 1);
    EXPECT_EQ(queue.RunDue(kNow + 1), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "sibling", "reaching back", "after now"}));
}

// A task that schedules itself with a delay of zero or less runs once per drain and never
// keeps the tasks already due from running.
TEST_F(DelayTasksTest, self_rescheduling_task_without_delay_runs_once_per_drain) {
    for (const std::int32_t ms : {0, -1000, INT32_MIN}) {
        SCOPED_TRACE(ms);
        DelayTasks().Clear();
        int runs = 0;
        std::function<void()> again = [&] {
            ++runs;
            DelayTask(ms, again);
        };
        DelayTask(ms, again);
        DelayTask(-5, [&] { ++runs; });
        const TimePoint now = DelayClockNow() + kSecond;
        EXPECT_EQ(DelayTasks().RunDue(now), 2u);
        EXPECT_EQ(DelayTasks().RunDue(now), 1u);
        EXPECT_EQ(DelayTasks().RunDue(now), 1u);
        EXPECT_EQ(runs, 4);
        EXPECT_EQ(DelayTasks().Size(), 1u);
    }
}

// A task that throws still leaves what it scheduled queued for the next drain.
TEST_F(DelayTasksTest, tasks_scheduled_before_a_throw_stay_queued) {
    queue.Push(kNow, [this] {
        queue.Push(kNow, Record("scheduled"));
        throw std::runtime_error("task failed");
    });
    EXPECT_THROW(queue.RunDue(kNow), std::runtime_error);
    EXPECT_EQ(queue.RunDue(kNow), 1u);
    EXPECT_EQ(ran, std::vector<std::string>{"scheduled"});
}

// A task that schedules itself again forms a periodic timer.
TEST_F(DelayTasksTest, self_rescheduling_task_repeats) {
    int runs = 0;
    std::function<void()> tick = [&] {
        ++runs;
        queue.Push(kNow + runs * 100 * kMillisecond, tick);
    };
    queue.Push(kNow, tick);
    for (int turn = 0; turn < 5; ++turn) {
        EXPECT_EQ(queue.RunDue(kNow + turn * 100 * kMillisecond), 1u);
    }
    EXPECT_EQ(runs, 5);
    EXPECT_EQ(queue.Size(), 1u);
}

TEST_F(DelayTasksTest, throwing_task_is_gone_and_the_rest_stay) {
    struct Case {
        const char* Name;
        std::function<void()> Task;
        bool (*IsExpected)(const std::exception&);
    };
    const Case cases[] = {
        {"throws", [] { throw std::runtime_error("task failed"); },
         [](const std::exception& e) { return std::string(e.what()) == "task failed"; }},
        {"empty", std::function<void()>{},
         [](const std::exception& e) {
             return dynamic_cast<const std::bad_function_call*>(&e) != nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ran.clear();
        queue.Clear();
        queue.Push(kNow - 2, Record("before"));
        queue.Push(kNow - 1, c.Task);
        queue.Push(kNow, Record("after"));
        queue.Push(kNow + 1, Record("later"));
        try {
            queue.RunDue(kNow);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_TRUE(c.IsExpected(e)) << e.what();
        }
        EXPECT_EQ(ran, std::vector<std::string>{"before"});
        EXPECT_EQ(queue.Size(), 2u);
        // The next drain runs the others; the failed task is not run again.
        EXPECT_EQ(queue.RunDue(kNow + 1), 2u);
        EXPECT_EQ(ran, (std::vector<std::string>{"before", "after", "later"}));
    }
}

// The callable and what it holds live until the task has run, and no longer.
TEST_F(DelayTasksTest, task_is_released_after_it_ran) {
    auto held = std::make_shared<int>(7);
    queue.Push(kNow, [held] {});
    EXPECT_EQ(held.use_count(), 2);
    queue.RunDue(kNow);
    EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
}  // namespace orvalis
