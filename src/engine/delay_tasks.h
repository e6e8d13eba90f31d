// Delay tasks: callables the strategy wants run on the main loop once a time has come.
//
// One binary min-heap on the due time; no timer thread. DelayTask (orvalis.h) pushes
// (BeijingNow() + milliseconds * 10,000 ticks, task); the main loop drains once per turn:
// it reads the clock once and, while the earliest task is due at that reading, takes it
// out of the heap and then runs it. Tasks pushed while the drain runs wait aside until it
// ends and are judged by the next drain: a task that schedules itself again with a delay of
// zero or less runs once per turn, so it can neither hold the loop in one drain (Ctrl+C is
// seen between turns) nor starve the tasks already due.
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

// The main loop's drain: RunDue(BeijingNow()) on the process-wide queue.
std::size_t RunDueDelayTasks();

}  // namespace orvalis
