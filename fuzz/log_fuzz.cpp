// Fuzz target: the logger rendering whatever reaches a log call.
//
// An input is a run of log calls through the level macros, with every kind of argument
// the engine passes: text as std::string (NULs inside), std::string_view, const char*,
// char arrays filled to the brim (no NUL at all); records of arbitrary bytes (Order,
// Trade, Position, PositionEntry, Contract handles of any index); doubles of any bit
// pattern with dynamic precision; dynamic widths, negative ones included. An input may
// also change the header pattern, and hands stamps of any value to the time-of-day
// rendering. A forced pass then renders everything into the log file.
//
// Checked besides the sanitizers: each line's body is exactly what fmt::format makes of
// the same values (text cut at its first NUL), in call order, and no message is lost; a
// time of day is always "HH:MM:SS.ffffff" in digits.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "contract_table.h"
#include "log.h"
#include "log_line.h"
#include "orvalis.h"
#include "record_format.h"

namespace {

using namespace orvalis;

constexpr std::string_view kPattern = "{HMSf}, {l}[{t:>6}], ";
std::string gPath;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "log_fuzz: %s\n", what.c_str());
    std::abort();
}

std::string UpToNul(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

std::string ReadLog() {
    std::ifstream file(gPath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

template <typename T>
T AnyRecord(FuzzedDataProvider& in) {
    T value{};
    const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(sizeof(T));
    if (!bytes.empty()) std::memcpy(&value, bytes.data(), bytes.size());
    return value;
}

// A bool holds 0 or 1 only: arbitrary bytes would not be an Order the engine can make.
Order AnyOrder(FuzzedDataProvider& in) {
    Order o = AnyRecord<Order>(in);
    unsigned char flag;
    std::memcpy(&flag, &o.Canceling, 1);
    o.Canceling = (flag & 1) != 0;
    return o;
}

// A pattern of the header fields with arbitrary text around them. Widths stay small: the
// pattern is the engine's own constant, not outside input.
std::string AnyPattern(FuzzedDataProvider& in) {
    constexpr std::string_view kFields[] = {"{HMSf}", "{l}", "{t}", "{s}", "{t:>6}", "{s:<16}",
                                            "{l:^5}", "{{",  "}}",  "{",   "}",      "{x}"};
    std::string pattern;
    const int parts = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < parts; ++i) {
        if (in.ConsumeBool()) {
            pattern += in.PickValueInArray(kFields);
        } else {
            pattern += in.ConsumeRandomLengthString(8);
        }
    }
    int digits = 0;
    for (const char c : pattern) {
        digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
        if (digits > 3) return std::string(kPattern);
    }
    return pattern;
}

void CheckTimeOfDay(const char* t) {
    static constexpr std::string_view kShape = "00:00:00.000000";
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = t[i] >= '0' && t[i] <= '9';
        if (kShape[i] == '0' ? !digit : t[i] != kShape[i]) {
            Fail("time of day is not HH:MM:SS.ffffff: " + std::string(t, kShape.size()));
        }
    }
    if ((t[0] - '0') * 10 + (t[1] - '0') > 23) Fail("hour past 23: " + std::string(t, 2));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/orvalis-log-fuzz-XXXXXX";
    if (::mkdtemp(folder) == nullptr) Fail("no temporary folder");
    gPath = std::string(folder) + "/fuzz.log";
    log::SetLogFile(gPath);
    AddContract("rb2909", Market::SHFE, 1.0, 10);
    AddContract("IF2909", Market::CFFEX, 0.2, 300);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (::truncate(gPath.c_str(), 0) != 0) Fail("cannot empty the log file");
    log::SetHeaderPattern(kPattern);
    std::vector<std::string> bodies;  // what the file must show, in order

    for (int step = 0; step < 48 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange(0, 11)) {
            case 0: {
                const std::string text = in.ConsumeRandomLengthString(4096);
                logi("{}", text);
                bodies.push_back(UpToNul(text));
                break;
            }
            case 1: {
                const std::string a = in.ConsumeRandomLengthString(256);
                const std::string b = in.ConsumeRandomLengthString(256);
                logw("view:{}, pointer:{}", std::string_view(a), b.c_str());
                bodies.push_back(fmt::format("view:{}, pointer:{}", UpToNul(a), UpToNul(b)));
                break;
            }
            case 2: {
                char field[13];  // a vendor text field; may hold no NUL at all
                const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(sizeof field);
                std::memset(field, 0, sizeof field);
                if (!bytes.empty()) std::memcpy(field, bytes.data(), bytes.size());
                loge("OrderRef:{}", field);
                bodies.push_back("OrderRef:" + UpToNul(std::string_view(field, sizeof field)));
                break;
            }
            case 3: {
                const std::string text = in.ConsumeRandomLengthString(64);
                const int width = in.ConsumeIntegralInRange(-20, 300);
                logi("[{:>{}}]", text, width);
                // A negative width is a runtime format error: the line says so instead.
                bodies.push_back(width >= 0 ? fmt::format("[{:>{}}]", UpToNul(text), width)
                                            : std::string("[{:>{}}] [log format error: "));
                break;
            }
            case 4: {
                const double value = std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
                const int precision = in.ConsumeIntegralInRange(0, 40);
                logi("Price:{:.{}f}, {}", value, precision, value);
                bodies.push_back(fmt::format("Price:{:.{}f}, {}", value, precision, value));
                break;
            }
            case 5: {
                const Order o = AnyOrder(in);
                logi("OrderUpdate, {}", o);
                bodies.push_back(fmt::format("OrderUpdate, {}", o));
                break;
            }
            case 6: {
                const Trade t = AnyRecord<Trade>(in);
                const Position p = AnyRecord<Position>(in);
                logi("Trade, {}, {}", t, p);
                bodies.push_back(fmt::format("Trade, {}, {}", t, p));
                break;
            }
            case 7: {
                const PositionEntry e = AnyRecord<PositionEntry>(in);
                logi("PositionEntry: {}", e);
                bodies.push_back(fmt::format("PositionEntry: {}", e));
                break;
            }
            case 8: {
                const Contract c(in.ConsumeIntegral<std::int32_t>());
                const auto market = static_cast<Market>(in.ConsumeIntegral<std::uint8_t>());
                logi("{}|{:>8}|{}", c, c, market);
                bodies.push_back(fmt::format("{}|{:>8}|{}", c, c, market));
                break;
            }
            case 9: {
                // Below the threshold: neither stored nor written.
                logd("{}", in.ConsumeRandomLengthString(64));
                break;
            }
            case 10: {
                try {
                    log::SetHeaderPattern(AnyPattern(in));
                } catch (const fmt::format_error&) {
                    // A pattern the fields cannot fill is refused; the old one stays.
                }
                break;
            }
            default: {
                log::detail::TimeOfDay clock;
                char text[log::detail::TimeOfDay::kSize];
                const int stamps = in.ConsumeIntegralInRange(1, 4);
                for (int i = 0; i < stamps; ++i) {
                    clock.Format(in.ConsumeIntegral<std::int64_t>(), text);
                    CheckTimeOfDay(text);
                }
                break;
            }
        }
    }

    log::Poll(true);
    const std::string written = ReadLog();
    std::size_t at = 0;
    for (const std::string& text : bodies) {
        // Control characters in a body are written as escapes (their own test checks how).
        fmt::memory_buffer escaped;
        log::detail::AppendEscaped(escaped, text);
        const std::string body = fmt::to_string(escaped);
        const std::size_t found = written.find(body, at);
        if (found == std::string::npos) {
            Fail("line body missing or changed: [" + body + "]\n--- log\n" + written);
        }
        at = found + body.size();
    }
    return 0;
}
