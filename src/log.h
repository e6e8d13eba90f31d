// The asynchronous logger: the interface every log site uses.
//
// A log call at or above the threshold stamps the time and copies its arguments into a
// queue owned by the calling thread; it never formats, writes, locks or allocates (after
// the first call on that thread and of that site). One polling thread formats the queued
// messages of all threads in time-stamp order and writes them to the log file, or to
// standard output when no file is set.
//
// Usage: logi("Insert, {}, Ref:{}", order.Instrument, ref);
// Arguments are copied by value: text up to its first NUL, trivially copyable records
// (Order, Trade, Position...) byte for byte, formatted later by their fmt::formatter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "log_detail.h"

namespace orvalis::log {

enum Level : std::uint8_t { DBG = 0, INF = 1, WRN = 2, ERR = 3, OFF = 4 };

// Lines below this level are not written. INF from load; nothing changes it.
extern std::uint8_t Threshold;

// Makes `path` the output, opened for appending; pending text goes to the old output first.
// Throws a runtime error "Unable to open file: {path}: {system error text}".
void SetLogFile(const std::string& path);
// Fields: {HMSf} local time of day with microseconds, {l} level, {t} thread id, {s} site
// "file:line"; format specifications such as {t:>6} and {s:<16} apply.
void SetHeaderPattern(std::string_view pattern);
// (Re)starts the polling thread with the given interval; throws std::system_error when
// the thread cannot be created.
void StartPollingThread(std::int64_t intervalNanos);
// Stops and joins the polling thread; does nothing when none runs.
void StopPollingThread();
// One delivery pass; `force` writes the pending text at once.
void Poll(bool force);

}  // namespace orvalis::log

// Logs at `level` with an explicit site location (file, line).
#define ORVALIS_LOG_AT(level, file, line, format, ...)                                      \
    do {                                                                                    \
        if ((level) >= ::orvalis::log::Threshold) {                                         \
            static const ::orvalis::log::detail::Site orvalis_log_site{(level), (file), (line), \
                                                                       (format)};           \
            ::orvalis::log::detail::Write(orvalis_log_site, ##__VA_ARGS__);                 \
        }                                                                                   \
    } while (0)

#define ORVALIS_LOG(level, format, ...) \
    ORVALIS_LOG_AT(level, __FILE__, __LINE__, format, ##__VA_ARGS__)

#define logd(format, ...) ORVALIS_LOG(::orvalis::log::DBG, format, ##__VA_ARGS__)
#define logi(format, ...) ORVALIS_LOG(::orvalis::log::INF, format, ##__VA_ARGS__)
#define logw(format, ...) ORVALIS_LOG(::orvalis::log::WRN, format, ##__VA_ARGS__)
#define loge(format, ...) ORVALIS_LOG(::orvalis::log::ERR, format, ##__VA_ARGS__)
