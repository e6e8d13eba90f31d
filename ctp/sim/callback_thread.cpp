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
    {
        std::lock_guard lock(mutex_);
        if (!started_ || stop_) return false;
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    return true;
}

bool CallbackThread::IsCurrent() const noexcept {
    return id_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void CallbackThread::Stop(std::function<void()> onExitIfSelf) {
    std::deque<Task> dropped;
    const bool self = IsCurrent();
    {
        std::lock_guard lock(mutex_);
        stopping_.store(true, std::memory_order_relaxed);
        stop_ = true;
        dropped.swap(queue_);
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
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) break;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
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
