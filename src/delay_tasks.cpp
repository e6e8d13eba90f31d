// Delay tasks: the time-ordered queue and its drain.
#include "delay_tasks.h"

#include <algorithm>
#include <utility>

#include "orvalis.h"

namespace orvalis {

DelayTaskQueue::DelayTaskQueue() {
    heap_.reserve(64);
}

void DelayTaskQueue::Push(TimePoint due, std::function<void()> task) {
    heap_.push_back(Entry{due, pushed_++, std::move(task)});
    std::push_heap(heap_.begin(), heap_.end(), Later{});
}

std::size_t DelayTaskQueue::RunDue(TimePoint now) {
    std::size_t ran = 0;
    while (!heap_.empty() && heap_.front().Due <= now) {
        // Out of the heap before it runs: a task that throws is not run again, and one
        // that pushes new tasks changes only the heap, not the entry being run.
        std::pop_heap(heap_.begin(), heap_.end(), Later{});
        const std::function<void()> task = std::move(heap_.back().Task);
        heap_.pop_back();
        ++ran;
        task();
    }
    return ran;
}

DelayTaskQueue& DelayTasks() {
    static DelayTaskQueue queue;
    return queue;
}

std::size_t RunDueDelayTasks() {
    return DelayTasks().RunDue(BeijingNow());
}

void DelayTask(std::int32_t milliseconds, std::function<void()> task) {
    DelayTasks().Push(BeijingNow() + std::int64_t{milliseconds} * kMillisecond, std::move(task));
}

}  // namespace orvalis
