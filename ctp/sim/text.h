// Fixed-size text fields of the vendor records, and Beijing date and time texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "clock.h"

namespace ctpsim::detail {

// Copies `src` cut to N - 1 characters and NUL-terminates; the rest of the field is zeroed.
template <std::size_t N>
void CopyText(char (&dst)[N], std::string_view src) noexcept {
    const std::size_t n = src.size() < N - 1 ? src.size() : N - 1;
    std::memcpy(dst, src.data(), n);
    std::memset(dst + n, 0, N - n);
}

// The text of a field, which may lack its NUL when filled by a careless writer.
template <std::size_t N>
std::string_view Text(const char (&src)[N]) noexcept {
    return {src, strnlen(src, N)};
}

inline std::string_view TrimBlanks(std::string_view s) noexcept {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// `value` in decimal, left-padded with blanks to `width` characters, as exchanges number
// their orders and trades.
template <std::size_t N>
void PaddedNumber(char (&dst)[N], std::int64_t value, std::size_t width) noexcept {
    char digits[24];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < sizeof digits);
    if (width > N - 1) width = N - 1;
    std::size_t pad = width > n ? width - n : 0;
    std::size_t i = 0;
    for (; i < pad; ++i) dst[i] = ' ';
    while (n > 0 && i < N - 1) dst[i++] = digits[--n];
    std::memset(dst + i, 0, N - i);
}

// "yyyyMMdd" of the Beijing calendar day of `t`.
inline void DateText(orvalis::TimePoint t, char (&out)[9]) noexcept {
    // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar, 400-year eras).
    std::int64_t z = orvalis::DayIndex(t) + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    std::int64_t v = year * 10000 + month * 100 + day;
    for (int i = 7; i >= 0; --i, v /= 10) out[i] = static_cast<char>('0' + v % 10);
    out[8] = 0;
}

// "HH:MM:SS" of the Beijing time of day of `t`.
inline void TimeText(orvalis::TimePoint t, char (&out)[9]) noexcept {
    const std::int64_t s = (t - orvalis::DayIndex(t) * orvalis::kDay) / orvalis::kSecond;
    const int h = static_cast<int>(s / 3600), m = static_cast<int>(s / 60 % 60),
              sec = static_cast<int>(s % 60);
    out[0] = static_cast<char>('0' + h / 10);
    out[1] = static_cast<char>('0' + h % 10);
    out[2] = ':';
    out[3] = static_cast<char>('0' + m / 10);
    out[4] = static_cast<char>('0' + m % 10);
    out[5] = ':';
    out[6] = static_cast<char>('0' + sec / 10);
    out[7] = static_cast<char>('0' + sec % 10);
    out[8] = 0;
}

// Milliseconds within the second of `t`.
inline int MillisOf(orvalis::TimePoint t) noexcept {
    return static_cast<int>((t - orvalis::DayIndex(t) * orvalis::kDay) / orvalis::kMillisecond %
                            1000);
}

}  // namespace ctpsim::detail
