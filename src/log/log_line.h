// Rendering of one log line: the header pattern with its fields, the body with its control
// characters escaped, a line feed.
//
// Header fields, as {fmt} named arguments (so specifications such as {t:>6} apply):
//   {HMSf}  local time of day of the stamp, "HH:MM:SS.ffffff" (microseconds, truncated)
//   {l}     level name: DBG, INF, WRN, ERR
//   {t}     thread name (decimal thread id); padding never cuts a longer name
//   {s}     site: source file name without directories, ":", line
//
// Used only by the delivery pass, which owns the TimeOfDay.
#pragma once

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

namespace orvalis::log::detail {

inline constexpr std::string_view kDefaultHeaderPattern = "{HMSf} {s:<16} {l}[{t:<6}] ";

// The level's name in a line; a value past ERR shows as OFF.
std::string_view LevelName(std::uint8_t level) noexcept;

// Time of day in the machine's local time zone. It keeps the local midnight of the date
// it last saw and renews it from the local calendar when a stamp falls outside that day
// (the hour would come out as 24 or more, or before midnight).
class TimeOfDay {
  public:
    static constexpr std::size_t kSize = 15;  // "HH:MM:SS.ffffff"

    // Writes the 15 characters for system-clock nanoseconds `nanos` to `out`.
    void Format(std::int64_t nanos, char* out);

  private:
    static constexpr std::int64_t kUnknown = INT64_MIN;
    std::int64_t midnight_ = kUnknown;  // system-clock nanoseconds of local midnight
};

// Appends `text` with its control characters written as escapes, so that it stays on one
// line and cannot steer a terminal: line feed, carriage return and tab as \n, \r and \t,
// the other C0 controls and DEL as \xHH (lower-case hex). Every other byte, UTF-8 and
// GB18030 text included, and the backslash itself, is appended unchanged.
void AppendEscaped(fmt::memory_buffer& out, std::string_view text);

// Appends the header (pattern with its fields), the body (AppendEscaped) and a line feed to
// `out`. Throws fmt::format_error when the pattern is not valid for these fields.
void RenderLine(fmt::memory_buffer& out, std::string_view pattern, std::string_view timeOfDay,
                std::uint8_t level, std::string_view thread, std::string_view file, int line,
                std::string_view body);

}  // namespace orvalis::log::detail
