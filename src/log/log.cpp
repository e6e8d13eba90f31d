// The asynchronous logger: queue registry, delivery passes, polling thread and lifetime.
#include "log.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>

#include "clock.h"
#include "log_internal.h"

namespace orvalis::log {

constinit std::atomic<std::uint8_t> Threshold{INF};

bool ParseLevel(std::string_view name, Level& level) noexcept {
    static constexpr std::string_view kNames[] = {"DBG", "INF", "WRN", "ERR", "OFF"};
    for (std::uint8_t i = 0; i < std::size(kNames); ++i) {
        if (name == kNames[i]) {
            level = static_cast<Level>(i);
            return true;
        }
    }
    return false;
}

namespace detail {

constinit thread_local LogQueue* tQueue __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

// Set once the calling thread's exit mark has run: the thread is ending, and a queue
// created now is never marked ended (it stays registered until the process exits).
constinit thread_local bool tEnding = false;

// Marks a thread's queue as ended when the thread exits, so that the pass releases it
// once drained. Not used for the main thread, which logs on after its thread-local
// objects are destroyed at exit (the end banner).
struct ExitMark {
    LogQueue* Queue = nullptr;
    ~ExitMark() {
        tQueue = nullptr;
        tEnding = true;
        if (Queue != nullptr) Queue->MarkExited();
    }
};

int gLifetimes = 0;  // LoggerLifetime objects alive; changed during static init and exit only

}  // namespace

LogQueue* AttachQueue() noexcept {
    LogQueue* const queue = TheLogger().Attach();
    if (queue == nullptr) return nullptr;
    tQueue = queue;
    if (!tEnding && ::gettid() != ::getpid()) {
        static thread_local ExitMark mark;
        mark.Queue = queue;
    }
    return queue;
}

LoggerLifetime::LoggerLifetime() noexcept {
    if (gLifetimes++ == 0) TheLogger();
}

LoggerLifetime::~LoggerLifetime() {
    if (--gLifetimes == 0) TheLogger().Finalize();
}

Logger& TheLogger() {
    static Logger* const logger = new Logger();
    return *logger;
}

Logger::Logger() {
    queues_.reserve(64);
}

LogQueue* Logger::Attach() noexcept {
    LogQueue* const queue = new (std::nothrow) LogQueue(::gettid());
    if (queue == nullptr) return nullptr;
    try {
        std::lock_guard lock(registryMutex_);
        queues_.push_back(queue);
    } catch (...) {
        delete queue;
        return nullptr;
    }
    return queue;
}

void Logger::SetLogFile(const std::string& path) {
    std::lock_guard lock(passMutex_);
    output_.OpenFile(path);
}

void Logger::SetHeaderPattern(std::string_view pattern) {
    // Tried here, so that a pattern the fields cannot fill never reaches a pass.
    fmt::memory_buffer probe;
    RenderLine(probe, pattern, "00:00:00.000000", INF, "1", "log.cpp", 1, {});
    std::lock_guard lock(passMutex_);
    pattern_.assign(pattern);
}

void Logger::StartPollingThread(std::int64_t intervalNanos) {
    std::lock_guard lock(controlMutex_);
    StopLocked();
    stop_.store(false, std::memory_order_relaxed);
    poller_ = std::thread([this, intervalNanos] { PollLoop(intervalNanos); });
}

void Logger::StopPollingThread() {
    std::lock_guard lock(controlMutex_);
    StopLocked();
}

void Logger::StopLocked() {
    if (!poller_.joinable()) return;
    stop_.store(true, std::memory_order_release);
    poller_.join();
}

void Logger::PollLoop(std::int64_t intervalNanos) noexcept {
    // A failed pass (out of memory) must not end the thread: the next one retries.
    while (!stop_.load(std::memory_order_acquire)) {
        const std::int64_t start = MonotonicNanos();
        try {
            Poll(false);
        } catch (...) {
        }
        SleepNanos(intervalNanos - (MonotonicNanos() - start));
    }
    try {
        Poll(true);
    } catch (...) {
    }
}

void Logger::Poll(bool force) {
    Pass(force, kPassStart, MonotonicNanos());
}

void Logger::Pass(bool force, std::int64_t cutoff, std::int64_t monotonicNanos) {
    std::lock_guard lock(passMutex_);
    const StampClock::Sample start = StampClock::Take();
    clock_.Advance(start);
    if (cutoff == kPassStart) cutoff = start.Stamp;
    {
        std::lock_guard registry(registryMutex_);
        scan_.assign(queues_.begin(), queues_.end());
    }
    // Merge: the oldest head among the queues, until every head is stamped at or after
    // the cutoff. Each queue is in call order, so this is time order across threads.
    for (;;) {
        LogQueue* oldest = nullptr;
        const MessageHeader* message = nullptr;
        for (LogQueue* queue : scan_) {
            const MessageHeader* head = queue->Peek();
            if (head != nullptr && head->Stamp < cutoff &&
                (message == nullptr || head->Stamp < message->Stamp)) {
                oldest = queue;
                message = head;
            }
        }
        if (oldest == nullptr) break;
        RenderMessage(*oldest, *message, monotonicNanos);
        oldest->Pop();
    }
    ReportDrops(start.Nanos, monotonicNanos);
    ReleaseEnded();
    output_.EndPass(force, monotonicNanos);
    // Told once the output writes again, by the pass that wrote (and, forced, at once).
    if (ReportLoss(start.Nanos, monotonicNanos)) output_.EndPass(force, monotonicNanos);
}

void Logger::RenderMessage(const LogQueue& queue, const MessageHeader& message,
                           std::int64_t monotonicNanos) {
    const Site& site = *message.Where;
    body_.clear();
    try {
        site.Render(site.Format, reinterpret_cast<const char*>(&message + 1), body_);
    } catch (const std::exception& e) {
        // Only a runtime property of a value can fail here (the format string was
        // checked at compile time), e.g. a negative dynamic width.
        body_.clear();
        fmt::format_to(fmt::appender(body_), "{} [log format error: {}]", site.Format, e.what());
    }
    RenderText(clock_.ToNanos(message.Stamp), message.Level, queue.Name(), site.File, site.Line,
               {body_.data(), body_.size()}, monotonicNanos);
}

void Logger::RenderText(std::int64_t nanos, std::uint8_t level, const char* thread,
                        const char* file, int line, std::string_view body,
                        std::int64_t monotonicNanos) {
    char timeOfDay[TimeOfDay::kSize];
    timeOfDay_.Format(nanos, timeOfDay);
    RenderLine(output_.Pending(), pattern_, {timeOfDay, sizeof timeOfDay}, level, thread, file,
               line, body);
    output_.LineAdded(monotonicNanos);
}

void Logger::ReportDrops(std::int64_t nanos, std::int64_t monotonicNanos) {
    for (LogQueue* queue : scan_) {
        const std::uint64_t dropped = queue->Dropped();
        if (dropped == queue->ReportedDrops) continue;
        char body[96];
        const auto end = fmt::format_to_n(body, sizeof body, "Log queue full, {} messages dropped",
                                          dropped - queue->ReportedDrops)
                             .out;
        RenderText(nanos, WRN, queue->Name(), "log.cpp", __LINE__,
                   {body, static_cast<std::size_t>(end - body)}, monotonicNanos);
        queue->ReportedDrops = dropped;
    }
}

bool Logger::ReportLoss(std::int64_t nanos, std::int64_t monotonicNanos) {
    const LogOutput::Loss loss = output_.TakeLoss();
    if (loss.Lines == 0) return false;
    body_.clear();
    fmt::format_to(fmt::appender(body_), "Log output {}: {} lines lost, writing failed: {}",
                   loss.Output, loss.Lines, std::strerror(loss.Error));
    char thread[24];
    const auto end = fmt::format_to_n(thread, sizeof thread - 1, "{}", ::gettid()).out;
    *end = '\0';
    RenderText(nanos, WRN, thread, "log.cpp", __LINE__, {body_.data(), body_.size()},
               monotonicNanos);
    return true;
}

void Logger::ReleaseEnded() {
    for (LogQueue* queue : scan_) {
        // Ended first: the mark is published after the thread's last message and drop.
        if (!queue->Exited() || queue->Peek() != nullptr ||
            queue->Dropped() != queue->ReportedDrops)
            continue;
        {
            std::lock_guard registry(registryMutex_);
            queues_.erase(std::find(queues_.begin(), queues_.end(), queue));
        }
        delete queue;
    }
}

void Logger::Finalize() noexcept {
    try {
        StopPollingThread();
        Poll(true);
    } catch (...) {
    }
    std::lock_guard lock(passMutex_);
    output_.Finish();
}

std::size_t Logger::QueueCount() {
    std::lock_guard registry(registryMutex_);
    return queues_.size();
}

std::int64_t Logger::StampToNanos(std::int64_t stamp) {
    std::lock_guard lock(passMutex_);
    clock_.Advance(StampClock::Take());
    return clock_.ToNanos(stamp);
}

}  // namespace detail

void SetLogFile(const std::string& path) {
    detail::TheLogger().SetLogFile(path);
}
void SetHeaderPattern(std::string_view pattern) {
    detail::TheLogger().SetHeaderPattern(pattern);
}
void StartPollingThread(std::int64_t intervalNanos) {
    detail::TheLogger().StartPollingThread(intervalNanos);
}
void StopPollingThread() {
    detail::TheLogger().StopPollingThread();
}
void Poll(bool force) {
    detail::TheLogger().Poll(force);
}

}  // namespace orvalis::log
