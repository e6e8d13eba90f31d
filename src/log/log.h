// The asynchronous logger: the interface every log site uses.
//
// Usage: logi("Insert, {}, Ref:{}", order.Instrument, ref);
//
// A call below the threshold costs one byte comparison and does not evaluate its
// arguments. A call at or above it stamps the time (a cycle-counter read) and copies its
// arguments into a 1 MiB queue owned by the calling thread; it never formats, writes,
// locks, allocates or waits. Only a thread's first call creates its queue (allocation and
// a short lock). A message that does not fit in its queue is dropped; the next pass writes
// a warning with the number dropped.
//
// Arguments: text (const char*, char arrays, std::string, std::string_view) is copied as
// its characters up to the first NUL; any other argument must be trivially copyable
// (numbers, bools, enumerations, Contract, Order, Trade, Position...) and is copied byte
// for byte. They are formatted later on the polling thread by their fmt::formatter. The
// format string must be a literal; it is checked against the arguments at compile time.
// A runtime text is logged with "{}" so that braces in it stay as they are.
//
// Delivery: a pass (the polling thread's, every interval, or Poll) takes every message
// stamped before the pass began, from all threads, and renders them oldest first:
// header pattern (the one in force at render time) + message + '\n'. Messages stamped
// later wait for the next pass. A thread's queue outlives the thread until it is drained.
// The message's control characters are escaped as it is rendered (\n, \r, \t, \x1b ...;
// log_line.h), so one call is one line whatever text it carries, at no cost to the caller.
//
// Output: standard output until SetLogFile. Standard output is written and flushed after
// every pass that rendered lines; a file receives its text once 3 s have passed since
// text became pending, at once when 8192 bytes have gathered, and at a forced pass. Lines
// a failed write loses are told: the first failure at once on standard error, their number
// in a WRN line once writing works again, or on standard error at exit (log_output.h).
//
// Lifetime: the logger is created on first use and is never destroyed. Every translation
// unit that includes this header holds a LoggerLifetime object, defined here, ahead of
// the unit's own statics; when the last of these is destroyed at process exit (or module
// unload) the polling thread is stopped, a forced pass writes what is queued and pending,
// and an owned file is closed. So a static object may log from its constructor and
// destructor, and an at-exit handler may log, as long as its unit includes this header
// before defining it. A thread that logs after that final pass (say a vendor thread still
// running at exit) only fills its queue.
//
// Threads: any thread may log. SetLogFile, SetHeaderPattern, Poll, StartPollingThread
// and StopPollingThread may be called from any thread; passes run one at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "log_detail.h"

namespace orvalis::log {

enum Level : std::uint8_t { DBG = 0, INF = 1, WRN = 2, ERR = 3, OFF = 4 };

// Lines below this level are not written. INF from load; SetThreshold changes it. Read
// relaxed, without a lock, by every log call: a line racing a change may go either way.
extern constinit std::atomic<std::uint8_t> Threshold;
inline void SetThreshold(Level level) noexcept {
    Threshold.store(level, std::memory_order_relaxed);
}
// The Level named "DBG", "INF", "WRN", "ERR" or "OFF"; false for any other text.
bool ParseLevel(std::string_view name, Level& level) noexcept;

// Makes `path` the output, opened for appending; pending text goes to the old output
// first and an owned old file is closed. Throws a runtime error (fmt::format_error)
// "Unable to open file: {path}: {system error text}"; the old output then stays.
void SetLogFile(const std::string& path);
// Fields: {HMSf} local time of day with microseconds, {l} level, {t} thread id, {s} site
// "file:line"; format specifications such as {t:>6} and {s:<16} apply. Throws
// fmt::format_error for a pattern these fields cannot fill; the old pattern then stays.
void SetHeaderPattern(std::string_view pattern);
// (Re)starts the polling thread: a pass every `intervalNanos`, and a forced pass when it
// stops. Throws std::system_error when the thread cannot be created.
void StartPollingThread(std::int64_t intervalNanos);
// Stops and joins the polling thread after its last forced pass; does nothing when none
// runs.
void StopPollingThread();
// One delivery pass on the calling thread; `force` writes the pending text at once.
void Poll(bool force);

namespace detail {
static const LoggerLifetime kLoggerLifetime;
}  // namespace detail

}  // namespace orvalis::log

// Logs at `level` with an explicit site location. `file` and `line` must be constants
// (they form the site, built at compile time); the level is kept with each message.
#define ORVALIS_LOG_AT(level, file, line, format, ...)                                       \
    do {                                                                                     \
        if ((level) >= ::orvalis::log::Threshold.load(std::memory_order_relaxed)) {         \
            static constexpr ::orvalis::log::detail::Site orvalis_log_site{                  \
                ::orvalis::log::detail::BaseName(file), (line), (format),                    \
                decltype(::orvalis::log::detail::TypesOf(__VA_ARGS__))::kRender};            \
            ::orvalis::log::detail::Write(orvalis_log_site, (level), format, ##__VA_ARGS__); \
        }                                                                                    \
    } while (0)

#define ORVALIS_LOG(level, format, ...) \
    ORVALIS_LOG_AT(level, __FILE__, __LINE__, format, ##__VA_ARGS__)

#define logd(format, ...) ORVALIS_LOG(::orvalis::log::DBG, format, ##__VA_ARGS__)
#define logi(format, ...) ORVALIS_LOG(::orvalis::log::INF, format, ##__VA_ARGS__)
#define logw(format, ...) ORVALIS_LOG(::orvalis::log::WRN, format, ##__VA_ARGS__)
#define loge(format, ...) ORVALIS_LOG(::orvalis::log::ERR, format, ##__VA_ARGS__)
