// Delay tasks: callables the strategy wants run on the main loop once a time has come.
//
// One binary min-heap on the due time; no timer thread. DelayTask (orvalis.h) pushes
// (DelayDue(milliseconds), task); the main loop drains once per turn: it reads the delay
// clock once and, while the earliest task is due at that reading, takes it out of the heap
// and then runs it. Tasks pushed while the drain runs wait aside until it ends and are
// judged by the next drain: a task that schedules itself again with a delay of zero or less
// runs once per turn, so it can neither hold the loop in one drain (Ctrl+C is seen between
// turns) nor starve the tasks already due.
//
// The delay clock. Live, a delay is measured on the steady clock, as the engine's sleeps
// are: the system clock may be stepped at any time (by NTP, by hand), and a step forward
// would run tasks early, a step back hold them for as long. Its readings are counted in
// ticks on the Beijing time scale (the system clock at load, moved on by the steady clock),
// so that due times stay comparable with history's time: while a feed replays history the
// delay clock is history's clock (replay_feed.h). A task never runs before its whole delay
// has passed on the steady clock (SteadyDue below).
//
// Order: by due time; tasks with equal due times run in the order they were pushed.
// Failure: a task that throws (an empty one throws std::bad_function_call) is already out
// of the heap; the exception leaves the drain and the other tasks stay queued.
//
// Thread rights: the main thread only (DelayTask from any Python thread holding the
// interpreter lock, which never overlaps the drain). No lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "clock.h"

namespace orvalis {

class DelayTaskQueue {
  public:
    DelayTaskQueue();

    void Push(TimePoint due, std::function<void()> task);

    // Runs every task due at `now` (see above); returns how many ran.
    std::size_t RunDue(TimePoint now);

    std::size_t Size() const noexcept { return heap_.size() + pending_.size(); }
    bool Empty() const noexcept { return Size() == 0; }
    // Due time of the earliest task outside a drain; the queue must not be empty.
    TimePoint NextDue() const noexcept { return heap_.front().Due; }

    // Tests only.
    void Clear() noexcept {
        heap_.clear();
        pending_.clear();
    }

  private:
    struct Entry {
        TimePoint Due;
        std::uint64_t Order;  // push number: equal due times keep their push order
        std::function<void()> Task;
    };
    // std::*_heap keeps the greatest on top; "greater" is "due later".
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const noexcept {
            return a.Due != b.Due ? a.Due > b.Due : a.Order > b.Order;
        }
    };

    // Moves what was pushed during a drain into the heap, also when a task throws.
    struct DrainEnd {
        DelayTaskQueue& Queue;
        ~DrainEnd();
    };

    std::vector<Entry> heap_;
    std::vector<Entry> pending_;  // pushed while a drain runs
    bool draining_ = false;
    std::uint64_t pushed_ = 0;
};

// The process-wide queue that DelayTask fills and the main loop drains.
DelayTaskQueue& DelayTasks();

// The main loop's drain: RunDue(DelayClockNow()) on the process-wide queue.
std::size_t RunDueDelayTasks();

// The delay clock's reading: what a drain compares due times with.
TimePoint DelayClockNow() noexcept;

// The due time of a task delayed by `milliseconds` from now.
TimePoint DelayDue(std::int32_t milliseconds) noexcept;

// Live readings of the delay clock: the steady clock at `nanos`, in ticks from `origin`, the
// Beijing time at the steady clock's zero. A drain's now rounds down; a due time rounds up
// when the delay is positive, so that it never ends early, and down otherwise, so that a
// delay of zero or less is due at once.
constexpr TimePoint SteadyNow(TimePoint origin, std::int64_t nanos) noexcept {
    return origin + nanos / 100;
}
constexpr TimePoint SteadyDue(TimePoint origin, std::int64_t nanos,
                              std::int32_t milliseconds) noexcept {
    const TimePoint base =
        milliseconds > 0 ? origin + (nanos + 99) / 100 : SteadyNow(origin, nanos);
    return base + std::int64_t{milliseconds} * kMillisecond;
}

}  // namespace orvalis
