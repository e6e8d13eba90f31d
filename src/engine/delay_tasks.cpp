// Delay tasks: the time-ordered queue and its drain.
#include "delay_tasks.h"

#include <algorithm>
#include <utility>

#include "orvalis.h"
#include "replay_feed.h"

namespace orvalis {

namespace {

// Beijing time at the steady clock's zero, fixed at load from the system clock: only the
// scale's origin comes from it, never a delay.
const TimePoint kSteadyOrigin = SystemBeijingNow() - MonotonicNanos() / 100;

}  // namespace

DelayTaskQueue::DelayTaskQueue() {
    heap_.reserve(64);
    pending_.reserve(64);
}

void DelayTaskQueue::Push(TimePoint due, std::function<void()> task) {
    if (draining_) {
        // Room in the heap now, so that moving the entry there at the drain's end cannot fail.
        const std::size_t needed = heap_.size() + pending_.size() + 1;
        if (heap_.capacity() < needed) heap_.reserve(std::max(needed, 2 * heap_.capacity()));
        pending_.push_back(Entry{due, pushed_++, std::move(task)});
        return;
    }
    heap_.push_back(Entry{due, pushed_++, std::move(task)});
    std::push_heap(heap_.begin(), heap_.end(), Later{});
}

DelayTaskQueue::DrainEnd::~DrainEnd() {
    Queue.draining_ = false;
    for (Entry& e : Queue.pending_) {
        Queue.heap_.push_back(std::move(e));
        std::push_heap(Queue.heap_.begin(), Queue.heap_.end(), Later{});
    }
    Queue.pending_.clear();
}

std::size_t DelayTaskQueue::RunDue(TimePoint now) {
    draining_ = true;
    const DrainEnd end{*this};
    std::size_t ran = 0;
    while (!heap_.empty() && heap_.front().Due <= now) {
        // Out of the heap before it runs: a task that throws is not run again.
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
    DelayTaskQueue& queue = DelayTasks();
    // No task, no clock read: an idle turn of the main loop stays a handful of loads.
    if (queue.Empty()) return 0;
    return queue.RunDue(DelayClockNow());
}

TimePoint DelayClockNow() noexcept {
    if (const TimePoint replayed = ReplayedNow(); replayed != 0) return replayed;
    return SteadyNow(kSteadyOrigin, MonotonicNanos());
}

TimePoint DelayDue(std::int32_t milliseconds) noexcept {
    if (const TimePoint replayed = ReplayedNow(); replayed != 0) {
        return replayed + std::int64_t{milliseconds} * kMillisecond;
    }
    return SteadyDue(kSteadyOrigin, MonotonicNanos(), milliseconds);
}

void DelayTask(std::int32_t milliseconds, std::function<void()> task) {
    DelayTasks().Push(DelayDue(milliseconds), std::move(task));
}

}  // namespace orvalis
