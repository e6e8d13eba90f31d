// The thread that runs one API object's callbacks.
#include "callback_thread.h"

#include <utility>

namespace ctpsim::detail {

CallbackThread::~CallbackThread() {
    Stop();
}

void CallbackThread::Start() {
    std::lock_guard lock(mutex_);
    if (started_ || stop_) return;
    started_ = true;
    thread_ = std::thread([this] { Run(); });
}

bool CallbackThread::Post(Task task) {
    bool held = false;
    {
        std::lock_guard lock(mutex_);
        if (!started_ || stop_) return false;
        queue_.push_back(std::move(task));
        if (pending_ != nullptr) pending_->fetch_add(1, std::memory_order_acq_rel);
        held = held_;
    }
    // A held thread would only wake to find nothing it may run: no system call for it.
    if (!held) wake_.notify_one();
    return true;
}

bool CallbackThread::IsCurrent() const noexcept {
    return id_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void CallbackThread::CountPendingIn(std::atomic<std::int64_t>* counter) {
    std::lock_guard lock(mutex_);
    if (pending_ != nullptr || counter == nullptr) return;
    pending_ = counter;
    // What is queued already is counted too: each task is uncounted once it has run.
    pending_->fetch_add(static_cast<std::int64_t>(queue_.size()), std::memory_order_acq_rel);
}

void CallbackThread::Hold(bool on) {
    {
        std::lock_guard lock(mutex_);
        held_ = on;
    }
    wake_.notify_one();
}

bool CallbackThread::RunHeld() {
    std::atomic<std::int64_t>* counted = nullptr;
    bool ran = false;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            // The thread's own task, if one still runs, goes first: answers keep their order.
            if (!held_ || stop_ || queue_.empty() || (running_ && !ran)) break;
            task = std::move(queue_.front());
            queue_.pop_front();
            running_ = true;
            counted = pending_;
        }
        task();
        ran = true;
        if (counted != nullptr) counted->fetch_sub(1, std::memory_order_acq_rel);
    }
    if (ran) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            running_ = false;
            // Released meanwhile (the replay stopped from another thread): the rest is the
            // thread's again.
            wake = !held_ && !queue_.empty();
        }
        if (wake) wake_.notify_one();
    }
    return ran;
}

void CallbackThread::Stop(std::function<void()> onExitIfSelf) {
    std::deque<Task> dropped;
    const bool self = IsCurrent();
    {
        std::lock_guard lock(mutex_);
        stopping_.store(true, std::memory_order_relaxed);
        stop_ = true;
        dropped.swap(queue_);
        if (pending_ != nullptr) {
            pending_->fetch_sub(static_cast<std::int64_t>(dropped.size()),
                                std::memory_order_acq_rel);
        }
        if (self && onExitIfSelf) onExit_ = std::move(onExitIfSelf);
    }
    wake_.notify_one();
    // Dropped tasks are destroyed outside the lock: their captures may signal waiters.
    dropped.clear();
    if (!thread_.joinable()) return;
    if (self) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void CallbackThread::Run() {
    id_.store(std::this_thread::get_id(), std::memory_order_release);
    for (;;) {
        Task task;
        std::atomic<std::int64_t>* counted = nullptr;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || (!queue_.empty() && !held_ && !running_); });
            if (stop_) break;
            task = std::move(queue_.front());
            queue_.pop_front();
            counted = pending_;
            running_ = true;
        }
        task();
        {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        // Uncounted only after it ran: whoever waits for 0 sees what the task delivered.
        if (counted != nullptr) counted->fetch_sub(1, std::memory_order_acq_rel);
    }
    std::function<void()> onExit;
    {
        std::lock_guard lock(mutex_);
        onExit.swap(onExit_);
    }
    // After onExit the owner, and this object with it, may be gone: touch nothing more.
    if (onExit) onExit();
}

}  // namespace ctpsim::detail
