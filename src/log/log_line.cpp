// Rendering of one log line: local time of day and the header fields.
#include "log_line.h"

#include <algorithm>
#include <ctime>
#include <iterator>

namespace orvalis::log::detail {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kNanosPerDay = 86'400 * kNanosPerSecond;
// About 146 years either side of 1970: every real stamp, yet narrow enough that a stamp
// minus any midnight the formatter may keep (up to a day before the earliest stamp) stays
// within int64.
constexpr std::int64_t kEarliest = INT64_MIN / 2 + kNanosPerDay;
constexpr std::int64_t kLatest = INT64_MAX / 2 - kNanosPerDay;

// Rounds toward negative infinity, where C++ division truncates toward zero. For example,
// FloorDiv(-1'500'000'000, 1'000'000'000) is -2, not -1, so a stamp before 1970 maps to the second
// that contains it.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) noexcept {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Expects v in 0..99. Every caller passes an hour mod 24, a minute mod 60 or a second mod 60.
void TwoDigits(char* out, std::int64_t v) noexcept {
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
}

// Bytes 0x80 and above are not controls here, so multibyte text passes through unchanged.
bool IsControl(unsigned char c) noexcept {
    return c < 0x20 || c == 0x7f;
}

}  // namespace

void AppendEscaped(fmt::memory_buffer& out, std::string_view text) {
    constexpr char kHex[] = "0123456789abcdef";
    const char* const end = text.data() + text.size();
    const char* from = text.data();
    // Runs of ordinary bytes are appended in one piece, starting at `from`. A control byte first
    // flushes the run before it, then its escape, then moves `from` past itself. For example,
    // "a\x01b" appends "a", then the four characters \x01, then "b" after the loop.
    for (const char* p = from; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (!IsControl(c)) [[likely]]
            continue;
        out.append(from, p);
        const char named = c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : '\0';
        if (named != '\0') {
            const char escape[] = {'\\', named};
            out.append(escape, escape + 2);
        } else {
            const char escape[] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xf]};
            out.append(escape, escape + 4);
        }
        from = p + 1;
    }
    out.append(from, end);
}

std::string_view LevelName(std::uint8_t level) noexcept {
    constexpr std::string_view names[] = {"DBG", "INF", "WRN", "ERR"};
    // Four names, so any level of 4 or more shows as OFF.
    return level < std::size(names) ? names[level] : std::string_view("OFF");
}

void TimeOfDay::Format(std::int64_t nanos, char* out) {
    // A stamp beyond any real date (a corrupt counter reading) shows as the nearest end of
    // the range instead of overflowing.
    nanos = std::clamp(nanos, kEarliest, kLatest);
    // The cached midnight is reused while the stamp lies in [midnight, midnight + one day). An
    // unknown midnight, an earlier stamp, or one 90,000 s later goes to localtime_r instead.
    std::int64_t sinceMidnight = midnight_ == kUnknown ? -1 : nanos - midnight_;
    if (sinceMidnight < 0 || sinceMidnight >= kNanosPerDay) {
        const std::time_t secs = static_cast<std::time_t>(FloorDiv(nanos, kNanosPerSecond));
        std::tm local{};
        localtime_r(&secs, &local);
        const std::int64_t secondOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
        // This is the local midnight of that second. At local 01:00:05, secondOfDay is 3605, so
        // midnight is secs - 3605 seconds.
        midnight_ = (std::int64_t{secs} - secondOfDay) * kNanosPerSecond;
        sinceMidnight = nanos - midnight_;
    }
    const std::int64_t secs = sinceMidnight / kNanosPerSecond;
    const std::int64_t micros = sinceMidnight % kNanosPerSecond / 1000;
    TwoDigits(out, secs / 3600 % 24);
    out[2] = ':';
    TwoDigits(out + 3, secs / 60 % 60);
    out[5] = ':';
    TwoDigits(out + 6, secs % 60);
    out[8] = '.';
    std::int64_t f = micros;
    // Writes the six microsecond digits right to left into positions 9 to 14, zero-padded. For
    // example, 4,321 µs becomes "004321".
    for (int i = 14; i >= 9; --i, f /= 10) out[i] = static_cast<char>('0' + f % 10);
}

void RenderLine(fmt::memory_buffer& out, std::string_view pattern, std::string_view timeOfDay,
                std::uint8_t level, std::string_view thread, std::string_view file, int line,
                std::string_view body) {
    char site[256];
    // format_to_n writes at most 256 characters and returns the end of what it wrote, so a longer
    // "file:line" is cut instead of overflowing.
    const auto end = fmt::format_to_n(site, sizeof site, "{}:{}", file, line).out;
    const std::string_view siteText(site, static_cast<std::size_t>(end - site));
    const std::string_view levelName = LevelName(level);
    const auto hmsf = fmt::arg("HMSf", timeOfDay);
    const auto l = fmt::arg("l", levelName);
    const auto t = fmt::arg("t", thread);
    const auto s = fmt::arg("s", siteText);
    fmt::vformat_to(fmt::appender(out), pattern, fmt::make_format_args(hmsf, l, t, s));
    AppendEscaped(out, body);
    out.push_back('\n');
}

}  // namespace orvalis::log::detail
