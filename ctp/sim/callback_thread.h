// The thread that runs one API object's callbacks.
//
// Anyone may Post a task (the world posts while holding its lock; Post only takes the
// queue's own lock, never the world's, so the order world -> queue is the only one). The
// thread runs the tasks one at a time in posting order, without holding any lock, so a
// callback may call requests and control functions freely. Stop drops what is still queued
// and waits for the running task, so nothing runs once it returns; long tasks (bursts,
// query answers) poll Stopping() between callbacks so that Stop is quick.
//
// Held (a replay): the thread runs nothing more once its running task is done; RunHeld runs
// the queued tasks on its caller's thread instead (the engine's main loop, which then never
// waits for another thread to hand it an answer), still one at a time and in posting order.
// Hold(false) hands what is left back to the thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ctpsim::detail {

class CallbackThread {
  public:
    using Task = std::function<void()>;

    CallbackThread() = default;
    CallbackThread(const CallbackThread&) = delete;
    CallbackThread& operator=(const CallbackThread&) = delete;
    ~CallbackThread();

    void Start();

    // Queues a task; dropped (false) once Stop has begun or before Start.
    bool Post(Task task);

    // Drops the queued tasks, lets the running one finish and joins the thread. Called from
    // the thread itself (a callback releasing its own API object) it cannot join: the
    // thread is detached, and `onExitIfSelf` runs on it after the current task returns —
    // the place to delete the object that owns this CallbackThread.
    void Stop(std::function<void()> onExitIfSelf = {});

    bool Stopping() const noexcept { return stopping_.load(std::memory_order_relaxed); }

    void Hold(bool on);
    // Held only: runs every task queued now, and those they queue, on the calling thread;
    // false when there was none, or the thread was still running one.
    bool RunHeld();

    // From now on, tasks queued or running are also counted in `counter` (a replay waits
    // for the answers it caused to be delivered). Set once; later calls keep the first.
    void CountPendingIn(std::atomic<std::int64_t>* counter);
    bool IsCurrent() const noexcept;

  private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;                        // guarded by mutex_
    bool started_ = false;                          // guarded by mutex_
    bool stop_ = false;                             // guarded by mutex_
    bool held_ = false;                             // guarded by mutex_
    bool running_ = false;                          // a task runs; guarded by mutex_
    std::function<void()> onExit_;                  // guarded by mutex_
    std::atomic<std::int64_t>* pending_ = nullptr;  // guarded by mutex_
    std::atomic<bool> stopping_{false};
    std::atomic<std::thread::id> id_{};
    std::thread thread_;
};

}  // namespace ctpsim::detail
