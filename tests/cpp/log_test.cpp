// The asynchronous logger: deferred formatting against fmt::format, header rendering,
// time-stamp merge across threads, output timing, queue limits and the drain at exit.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <limits>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "log.h"
#include "log_internal.h"
#include "orvalis.h"
#include "record_format.h"

namespace {
// Allocations made by the current thread (all operator new forms below count).
constinit thread_local std::size_t tAllocations = 0;
}  // namespace

// Out of line, so that the compiler does not pair the malloc inside with a free elsewhere.
[[gnu::noinline]] void* operator new(std::size_t size) {
    ++tAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace orvalis;
namespace ld = orvalis::log::detail;

// Logs at exit when armed: a static destroyed before the logger's final pass.
struct LogsWhenDestroyed {
    bool Armed = false;
    ~LogsWhenDestroyed() {
        if (Armed) logi("from a static destructor");
    }
};
LogsWhenDestroyed gLogsWhenDestroyed;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        lines.push_back(text.substr(begin, end - begin));
    }
    EXPECT_EQ(begin, text.size()) << "text after the last line feed";
    return lines;
}

std::string TempPath(const char* name) {
    static int counter = 0;
    return fmt::format("{}orvalis_log_{}_{}_{}.log", testing::TempDir(), ::getpid(), counter++,
                       name);
}

// The same path in a test and in its death-test child, a new process that inherits the
// environment.
std::string SharedPath(const char* name) {
    const std::string variable = fmt::format("ORVALIS_LOG_TEST_{}", name);
    if (const char* path = std::getenv(variable.c_str())) return path;
    const std::string path = TempPath(name);
    ::setenv(variable.c_str(), path.c_str(), 1);
    return path;
}

// System-clock nanoseconds of a local wall-clock time, `dayShift` days from today.
std::int64_t LocalNanos(int dayShift, int hour, int minute, int second, std::int64_t subNanos) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_mday += dayShift;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::int64_t{std::mktime(&tm)} * 1'000'000'000 + subNanos;
}

std::int64_t SystemNanos() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// Each test writes to a file of its own with an empty header, so a line is its body.
class LogFixture : public testing::Test {
  protected:
    void SetUp() override {
        path_ = TempPath("out");
        log::Poll(true);  // what earlier tests left goes to their output
        log::SetLogFile(path_);
        log::SetHeaderPattern("");
    }
    void TearDown() override {
        log::StopPollingThread();
        log::Poll(true);
        log::SetHeaderPattern(ld::kDefaultHeaderPattern);
        std::remove(path_.c_str());
    }
    std::string Drain() {
        log::Poll(true);
        return ReadFile(path_);
    }
    // An ordinary pass as if the monotonic clock read `monotonicNanos`.
    static void PassAt(std::int64_t monotonicNanos) {
        ld::TheLogger().Pass(false, ld::Logger::kPassStart, monotonicNanos);
    }

    std::string path_;
};
// Lower-case suite names, so that `ctest -R log` selects them.
using log_test = LogFixture;

// ---- Deferred formatting ----

enum Plain { PlainZero, PlainSeven = 7 };

struct OracleCase {
    std::function<void()> Log;
    std::string Expected;
};

// Logs the arguments through the queue and expects what fmt::format makes of them now.
#define ORACLE(pattern, ...)                                                   \
    OracleCase {                                                               \
        [=] { logi(pattern, __VA_ARGS__); }, fmt::format(pattern, __VA_ARGS__) \
    }

TEST_F(log_test, DeferredRenderingMatchesFmtFormat) {
    const char* pointer = "pointer {text}";
    const std::string text = "std {string} text";
    const std::string_view view = "a view";
    const char array[16] = "array";
    char withNul[8] = {'a', 'b', '\0', 'c', 'd'};
    const std::string stringWithNul("ab\0cd", 5);
    const std::string invalidUtf8 = "\xff\xfe {} \xc3";

    Order order{};
    order.Size = -3;
    order.Price = 4012.5;
    order.Type = OrderType::FAK;
    order.Flag = TradeFlag::CloseToday;
    order.Status = OrderStatus::Queuing;
    order.Ref = 17;
    order.FilledSize = -1;
    order.TradedSize = -1;
    order.TradedValue = 40125.0;
    order.Canceling = true;
    Trade trade{};
    trade.Size = 2;
    trade.Price = 0.1;
    trade.Flag = TradeFlag::Open;
    trade.OrderRef = -1;
    const Position position{5, 2, -1, 0};
    PositionEntry entry{};
    static_cast<Position&>(entry) = position;
    std::snprintf(entry.Code, sizeof entry.Code, "rb2510");

    const std::vector<OracleCase> cases = {
        {[] { logi("no arguments"); }, "no arguments"},
        ORACLE("{}", 42),
        ORACLE("{} {}", -7, std::numeric_limits<std::int64_t>::min()),
        ORACLE("{} {} {}", std::uint8_t{200}, std::int16_t{-3},
               std::numeric_limits<std::uint64_t>::max()),
        ORACLE("{:+} {:+}", 5, -5),
        ORACLE("[{:>8}|{:<6}|{:^7}]", 1, 2, 3),
        ORACLE("{:x} {:#o} {:b} {:08X}", 255, 8, 5, 48879u),
        ORACLE("{} {} {} {}", 0.1, 1.0 / 3, -0.0, 1e300),
        ORACLE("{} {}", 0.1f, 123456789.0),
        ORACLE("{:08.3f} {:e} {:.2f}", 3.14159, 12345.678, 2.675),
        ORACLE("{} {}", std::nan(""), -std::numeric_limits<double>::infinity()),
        ORACLE("{} {} {:d}", true, false, true),
        ORACLE("{}{}", 'x', 'y'),
        ORACLE("{}", "literal {braces}"),
        ORACLE("{} / {}", pointer, text),
        ORACLE("[{:>10}] [{:<8}] [{:.3}]", view, array, text),
        ORACLE("{}", std::string_view{}),
        ORACLE("{{escaped}} {}", 1),
        ORACLE("{1} {0}", "first", "second"),
        ORACLE("[{:{}}]", 5, 4),
        ORACLE("{} {} {} {}", Market::SHFE, OrderType::FOK, TradeFlag::CloseYesterday,
               OrderStatus::Filled),
        ORACLE("[{:>6}]", OrderType::FAK),
        ORACLE("{}", PlainSeven),
        ORACLE("{}", static_cast<const void*>(pointer)),
        ORACLE("OrderUpdate, {}", order),
        ORACLE("OnRtnTrade, {}", trade),
        ORACLE("{} | {}", position, entry),
        // Text is its characters up to the first NUL.
        {[=] { logi("[{}]", withNul); }, "[ab]"},
        {[=] { logi("[{}]", stringWithNul); }, "[ab]"},
        {[=] { logi("[{}]", std::string_view(stringWithNul)); }, "[ab]"},
        // The Python log functions pass their text through "{}": unchanged, bytes as given.
        {[=] { ORVALIS_LOG_AT(log::INF, "python/wrapper", 285, "{}", invalidUtf8); }, invalidUtf8},
        {[=] { ORVALIS_LOG_AT(log::WRN, "python/wrapper", 286, "{}", std::string("{} {0} }{")); },
         "{} {0} }{"},
    };

    for (const OracleCase& c : cases) c.Log();
    const std::vector<std::string> lines = Lines(Drain());
    ASSERT_EQ(lines.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(lines[i], cases[i].Expected) << "case " << i;
}

TEST_F(log_test, RuntimeFormatFailureIsWrittenNotThrown) {
    logi("{:{}}", 5, -1);  // a negative dynamic width is only known at render time
    logi("next");
    EXPECT_EQ(Drain(), "{:{}} [log format error: negative width]\nnext\n");
}

TEST_F(log_test, NullTextPointerIsWrittenAsNull) {
    const char* nothing = nullptr;
    logi("[{}]", nothing);
    EXPECT_EQ(Drain(), "[(null)]\n");
}

TEST_F(log_test, BelowThresholdDoesNothingAndDoesNotEvaluateArguments) {
    int evaluated = 0;
    const auto count = [&] { return ++evaluated; };
    logd("{}", count());
    ORVALIS_LOG_AT(log::DBG, "python/wrapper", 288, "{}", std::to_string(count()));
    EXPECT_EQ(evaluated, 0);
    logi("{}", count());
    logw("{}", count());
    loge("{}", count());
    EXPECT_EQ(evaluated, 3);
    EXPECT_EQ(Drain(), "1\n2\n3\n");
}

TEST_F(log_test, CallsAfterTheFirstOfThreadAndSiteDoNotAllocate) {
    Order order{};
    const std::string text(100, 't');  // beyond any small-string buffer
    const auto logAll = [&](int i) {
        logi("{} {}", i, "short");
        logw("{}", order);
        loge("{} {} {}", text, std::string_view(text), text.c_str());
        logi("{}", 2.5 * i);
    };
    std::size_t perThread = 0;
    std::thread([&] {
        logAll(0);  // creates the thread's queue
        const std::size_t before = tAllocations;
        for (int i = 1; i < 200; ++i) logAll(i);
        perThread = tAllocations - before;
    }).join();
    EXPECT_EQ(perThread, 0u);

    logAll(0);
    const std::size_t before = tAllocations;
    for (int i = 1; i < 200; ++i) logAll(i);
    EXPECT_EQ(tAllocations - before, 0u);
    EXPECT_EQ(Lines(Drain()).size(), 2u * 200 * 4);
}

// ---- Header ----

TEST(log_line_test, HeaderFieldsRenderAsConfigured) {
    constexpr std::string_view kEngine = "{HMSf}, {l}[{t:>6}], ";
    struct Case {
        std::string_view Pattern;
        std::uint8_t Level;
        std::string_view Thread;
        std::string_view File;
        int Line;
        std::string_view Expected;
    };
    const Case cases[] = {
        {kEngine, log::INF, "812", "orvalis.cpp", 759, "09:30:01.123456, INF[   812], Ready\n"},
        {kEngine, log::WRN, "1234567", "orvalis.cpp", 759,
         "09:30:01.123456, WRN[1234567], Ready\n"},
        {kEngine, log::ERR, "123456", "orvalis.cpp", 759, "09:30:01.123456, ERR[123456], Ready\n"},
        {ld::kDefaultHeaderPattern, log::DBG, "812", "orvalis.cpp", 759,
         "09:30:01.123456 orvalis.cpp:759  DBG[812   ] Ready\n"},
        {ld::kDefaultHeaderPattern, log::INF, "4194304", "contract_table.cpp", 12,
         "09:30:01.123456 contract_table.cpp:12 INF[4194304] Ready\n"},
    };
    ld::TimeOfDay timeOfDay;
    char hmsf[ld::TimeOfDay::kSize];
    timeOfDay.Format(LocalNanos(0, 9, 30, 1, 123'456'700), hmsf);
    const std::string_view hmsfText(hmsf, sizeof hmsf);
    EXPECT_EQ(hmsfText, "09:30:01.123456");  // truncated, not rounded
    for (const Case& c : cases) {
        fmt::memory_buffer out;
        ld::RenderLine(out, c.Pattern, hmsfText, c.Level, c.Thread, c.File, c.Line, "Ready");
        EXPECT_EQ(fmt::to_string(out), c.Expected);
    }
}

TEST(log_line_test, ControlCharactersOfTheBodyAreEscaped) {
    struct Case {
        std::string_view Body;
        std::string_view Expected;
    };
    const Case cases[] = {
        {"plain, {braces} and \\ stay", "plain, {braces} and \\ stay"},
        {"one\ntwo\r\nthree", "one\\ntwo\\r\\nthree"},
        {"\ttab", "\\ttab"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string_view("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1f\\x7f"},
        {"\n", "\\n"},
        {"", ""},
        // UTF-8 and GB18030 bytes (0x80 and up) pass unchanged.
        {"中文 \xb1\xa8\xb5\xa5 \x80\xff", "中文 \xb1\xa8\xb5\xa5 \x80\xff"},
    };
    for (const Case& c : cases) {
        fmt::memory_buffer out;
        ld::RenderLine(out, "[{l}] ", "00:00:00.000000", log::INF, "1", "f", 1, c.Body);
        EXPECT_EQ(fmt::to_string(out), fmt::format("[INF] {}\n", c.Expected)) << c.Expected;
    }
}

TEST(log_line_test, TimeOfDayFollowsTheLocalCalendarAcrossMidnight) {
    struct Case {
        std::int64_t Nanos;
        std::string_view Expected;
    };
    const Case cases[] = {
        {LocalNanos(0, 23, 59, 59, 999'999'999), "23:59:59.999999"},
        {LocalNanos(1, 0, 0, 0, 100), "00:00:00.000000"},  // the next day: midnight renewed
        {LocalNanos(1, 13, 5, 7, 1'000), "13:05:07.000001"},
        {LocalNanos(0, 8, 0, 0, 0), "08:00:00.000000"},  // an earlier day again
        {LocalNanos(3, 21, 0, 0, 999), "21:00:00.000000"},
    };
    ld::TimeOfDay timeOfDay;
    for (const Case& c : cases) {
        char hmsf[ld::TimeOfDay::kSize];
        timeOfDay.Format(c.Nanos, hmsf);
        EXPECT_EQ(std::string_view(hmsf, sizeof hmsf), c.Expected);
    }
}

TEST(log_stamp_test, StampsConvertToTheSystemClockWithinAMicrosecond) {
    for (int round = 0; round < 3; ++round) {
        const std::int64_t before = SystemNanos();
        const std::int64_t stamp = ld::ReadStamp();
        const std::int64_t after = SystemNanos();
        SleepMillis(20);  // converted later, as a pass does
        const std::int64_t nanos = ld::TheLogger().StampToNanos(stamp);
        EXPECT_GE(nanos, before - 1000);
        EXPECT_LE(nanos, after + 1000);
    }
}

TEST_F(log_test, LinesCarryTheCallersThreadSiteAndLevel) {
    log::SetHeaderPattern("{l}|");
    const int readyLine = __LINE__ + 1;
    logw("Ready");
    const int siteLine = __LINE__ + 1;
    logi("Site");
    ORVALIS_LOG_AT(log::ERR, "python/wrapper", 287, "{}", std::string("py"));
    // The pattern in force when the lines are rendered applies, not the one at the call.
    log::SetHeaderPattern("{s:<16}|{l}[{t:>6}]|");
    const std::string thread = std::to_string(::gettid());
    const std::vector<std::string> lines = Lines(Drain());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], fmt::format("{:<16}|WRN[{:>6}]|Ready",
                                    fmt::format("log_test.cpp:{}", readyLine), thread));
    EXPECT_EQ(lines[1], fmt::format("{:<16}|INF[{:>6}]|Site",
                                    fmt::format("log_test.cpp:{}", siteLine), thread));
    EXPECT_EQ(lines[2], fmt::format("wrapper:287     |ERR[{:>6}]|py", thread));
}

TEST_F(log_test, TimeOfDayShowsTheStampOfTheCall) {
    log::SetHeaderPattern("{HMSf}|");
    const std::int64_t before = SystemNanos();
    logi("now");
    const std::int64_t after = SystemNanos();
    SleepMillis(5);
    const std::vector<std::string> lines = Lines(Drain());
    ASSERT_EQ(lines.size(), 1u);
    ld::TimeOfDay timeOfDay;
    char earliest[ld::TimeOfDay::kSize];
    char latest[ld::TimeOfDay::kSize];
    timeOfDay.Format(before - 1000, earliest);
    timeOfDay.Format(after + 1000, latest);
    const std::string shown = lines[0].substr(0, ld::TimeOfDay::kSize);
    EXPECT_GE(shown, std::string(earliest, sizeof earliest));
    EXPECT_LE(shown, std::string(latest, sizeof latest));
    EXPECT_EQ(lines[0].substr(ld::TimeOfDay::kSize), "|now");
}

// ---- Delivery ----

TEST_F(log_test, TwoThreadsAreMergedInStampOrder) {
    const std::size_t queuesBefore = ld::TheLogger().QueueCount();
    constexpr int kRounds = 300;
    std::atomic<int> turn{0};
    // The threads take turns, so stamps alternate A0 B0 A1 B1 ... whatever order the
    // pass scans the two queues in.
    const auto worker = [&](int me, char tag) {
        for (int i = 0; i < kRounds; ++i) {
            while (turn.load(std::memory_order_acquire) != 2 * i + me) {
            }
            // A call's stamp is not ordered after the thread's earlier loads (log_stamp.h):
            // the ordered read keeps this one after the hand-over.
            (void)ld::ReadStampOrdered();
            logi("{}{}", tag, i);
            turn.store(2 * i + me + 1, std::memory_order_release);
        }
    };
    std::thread b(worker, 1, 'B');
    std::thread a(worker, 0, 'A');
    a.join();
    b.join();
    EXPECT_EQ(ld::TheLogger().QueueCount(), queuesBefore + 2);  // kept until drained

    const std::vector<std::string> lines = Lines(Drain());
    ASSERT_EQ(lines.size(), 2u * kRounds);
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(lines[2 * i], fmt::format("A{}", i));
        ASSERT_EQ(lines[2 * i + 1], fmt::format("B{}", i));
    }
    EXPECT_EQ(ld::TheLogger().QueueCount(), queuesBefore);  // released once drained
}

TEST_F(log_test, MessagesStampedAfterThePassBeganWaitForTheNext) {
    logi("before");
    std::int64_t cutoff = 0;
    std::thread([&] {
        logi("other thread before");
        cutoff = ld::ReadStamp();
        logi("other thread after");
    }).join();
    logi("after");
    ld::TheLogger().Pass(true, cutoff, MonotonicNanos());
    EXPECT_EQ(ReadFile(path_), "before\nother thread before\n");
    EXPECT_EQ(Drain(), "before\nother thread before\nother thread after\nafter\n");
}

TEST_F(log_test, FullQueueDropsWithoutBlockingAndTheCountIsReported) {
    const std::string big(4000, 'q');
    constexpr int kCalls = 1000;  // about four times what 1 MiB holds
    for (int i = 0; i < kCalls; ++i) logi("{} {}", i, big);
    const std::vector<std::string> lines = Lines(Drain());
    ASSERT_GE(lines.size(), 250u);
    ASSERT_LE(lines.size(), 262u);
    const int kept = static_cast<int>(lines.size()) - 1;
    for (int i = 0; i < kept; ++i) ASSERT_EQ(lines[i], fmt::format("{} {}", i, big));
    EXPECT_EQ(lines.back(), fmt::format("Log queue full, {} messages dropped", kCalls - kept));

    // The space is free again once drained.
    logi("after the drop");
    EXPECT_EQ(Lines(Drain()).back(), "after the drop");
}

TEST_F(log_test, QueueWrapsAroundWithoutLoss) {
    // Messages of odd sizes cross the end of the ring several times.
    std::uint64_t expected = 0;
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 300; ++i) {
            logi("{} {}", i, std::string(static_cast<std::size_t>(i * 7 % 301), 'w'));
            expected += static_cast<std::uint64_t>(i * 7 % 301);
        }
        log::Poll(false);
    }
    std::uint64_t total = 0;
    int count = 0;
    for (const std::string& line : Lines(Drain())) {
        total += line.size() - line.find(' ') - 1;
        ++count;
    }
    EXPECT_EQ(count, 40 * 300);
    EXPECT_EQ(total, expected);
}

TEST_F(log_test, ProducersRacingThePollingThreadLoseNothingSilently) {
    const std::size_t queuesBefore = ld::TheLogger().QueueCount();
    log::StartPollingThread(1'000'000);
    constexpr int kThreads = 2;
    constexpr int kPerThread = 100'000;  // several times round each ring
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) logi("{} {}", t, i);
        });
    }
    for (std::thread& thread : threads) thread.join();
    log::StopPollingThread();

    // Each thread's lines in call order, none twice; whatever is missing was reported.
    std::vector<int> last(kThreads, -1);
    long written = 0;
    long dropped = 0;
    for (const std::string& line : Lines(ReadFile(path_))) {
        int t = 0;
        int i = 0;
        long n = 0;
        if (std::sscanf(line.c_str(), "Log queue full, %ld messages dropped", &n) == 1) {
            dropped += n;
        } else {
            ASSERT_EQ(std::sscanf(line.c_str(), "%d %d", &t, &i), 2) << line;
            ASSERT_GT(i, last[t]);
            last[t] = i;
            ++written;
        }
    }
    EXPECT_EQ(written + dropped, long{kThreads} * kPerThread);
    EXPECT_EQ(ld::TheLogger().QueueCount(), queuesBefore);
}

// ---- Output ----

TEST_F(log_test, FileTextWaitsThreeSecondsUnlessForced) {
    const std::int64_t t0 = MonotonicNanos();
    logi("one");
    PassAt(t0);
    logi("two");
    PassAt(t0 + 2'999'999'999);
    EXPECT_EQ(ReadFile(path_), "");
    PassAt(t0 + 3'000'000'000);  // three seconds since "one" became pending
    EXPECT_EQ(ReadFile(path_), "one\ntwo\n");

    logi("three");
    PassAt(t0 + 3'000'000'001);  // the delay starts again with new text
    PassAt(t0 + 5'000'000'000);
    EXPECT_EQ(ReadFile(path_), "one\ntwo\n");
    log::Poll(true);
    EXPECT_EQ(ReadFile(path_), "one\ntwo\nthree\n");
}

TEST_F(log_test, FileTextIsWrittenOnceItReaches8192Bytes) {
    const std::int64_t t0 = MonotonicNanos();
    for (int i = 0; i < 81; ++i) logi("{}", std::string(99, 'x'));  // 8100 bytes
    logi("{}", std::string(90, 'y'));                               // 8191 bytes
    PassAt(t0);
    EXPECT_EQ(ReadFile(path_), "");
    logi("z");  // 8193 bytes
    PassAt(t0);
    EXPECT_EQ(ReadFile(path_).size(), 8193u);
}

TEST_F(log_test, ExistingFileIsAppendedAndSwitchingWritesPendingTextToTheOldFile) {
    const std::string second = TempPath("second");
    WriteFile(second, "existing line\n");
    logi("to the first file");
    log::Poll(false);  // pending: a file waits
    EXPECT_EQ(ReadFile(path_), "");
    logi("queued across the switch");  // still in the queue: rendered for the new file
    log::SetLogFile(second);
    EXPECT_EQ(ReadFile(path_), "to the first file\n");
    logi("to the second file");
    log::Poll(true);
    EXPECT_EQ(ReadFile(second), "existing line\nqueued across the switch\nto the second file\n");
    log::SetLogFile(path_);  // reopened, still appending
    logi("back");
    EXPECT_EQ(Drain(), "to the first file\nback\n");
    std::remove(second.c_str());
}

TEST_F(log_test, UnopenableFileThrowsAndKeepsTheOutput) {
    logi("pending before");
    log::Poll(false);
    const std::string bad = "/nonexistent-orvalis-dir/engine.log";
    try {
        log::SetLogFile(bad);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(
            e.what(),
            "Unable to open file: /nonexistent-orvalis-dir/engine.log: No such file or directory");
    }
    EXPECT_THROW(log::SetHeaderPattern("{HMSf} {unknown} "), fmt::format_error);
    logi("after");
    EXPECT_EQ(Drain(), "pending before\nafter\n");  // same file, same empty pattern
}

TEST_F(log_test, TextOfAnyKindStaysOnItsLine) {
    logi("{} | {}", "forged\n00:00:00.000000, ERR[     1], fake", std::string("\r\x1b[2J"));
    logi("next");
    EXPECT_EQ(Drain(), "forged\\n00:00:00.000000, ERR[     1], fake | \\r\\x1b[2J\nnext\n");
}

// Writes beyond a file-size limit fail (EFBIG, with SIGXFSZ ignored): a write that straddles
// it fails part way, the next ones entirely, until the limit is lifted. (The limit holds for
// every file, the one that captures standard error too: hence the long first line.)
TEST_F(log_test, LinesAFailedWriteLostAreToldOnStandardErrorThenInTheLog) {
    const std::string before(4000, 'b');
    logi("{}", before);
    EXPECT_EQ(Drain(), before + "\n");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldAction = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = before.size() + 1 + 3;  // three more bytes
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    testing::internal::CaptureStderr();
    logi("lost one");
    logi("lost two");
    log::Poll(true);  // "los" written, the rest lost: two lines
    logi("lost three");
    log::Poll(true);  // nothing written: one more, and no second word on standard error
    const std::string told = testing::internal::GetCapturedStderr();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, oldAction);
    EXPECT_EQ(told, fmt::format("Orvalis log: cannot write to {}: {}; log lines are lost until "
                                "writing works again\n",
                                path_, std::strerror(EFBIG)));
    logi("after");
    // The cut line is ended first; the loss is told right after the first text written again.
    EXPECT_EQ(Drain(), fmt::format("{}\nlos\nafter\nLog output {}: 3 lines lost, writing "
                                   "failed: {}\n",
                                   before, path_, std::strerror(EFBIG)));
    logi("later");
    EXPECT_EQ(Lines(Drain()).back(), "later") << "told once";
}

TEST_F(log_test, PollingThreadWritesAndRunsAForcedPassWhenStopped) {
    log::StopPollingThread();  // none runs: nothing happens
    log::StartPollingThread(1'000'000);
    log::StartPollingThread(2'000'000);  // stops the first, starts anew
    const std::string big(8200, 'b');
    logi("{}", big);  // past 8192 bytes: written by the pass that renders it
    const std::int64_t deadline = MonotonicNanos() + 10'000'000'000;
    while (ReadFile(path_).size() < big.size() + 1 && MonotonicNanos() < deadline) SleepMillis(1);
    EXPECT_EQ(ReadFile(path_), big + "\n");

    logi("small");
    log::StopPollingThread();
    EXPECT_EQ(ReadFile(path_), big + "\nsmall\n");
}

// ---- Process exit ----

// Run in a child process: logs from every place that runs at exit, then exits.
void LogUpToExit(const std::string& path) {
    log::SetLogFile(path);
    log::SetHeaderPattern("");
    log::StartPollingThread(50'000'000);
    logi("queued");
    std::thread([] { logi("from an ended thread"); }).join();
    std::atexit([] { logi("from an at-exit handler"); });
    gLogsWhenDestroyed.Armed = true;
    std::exit(0);
}

// Run in a child process: logs with the logger as loaded, standard output sent to `path`.
void LogWithoutSetUp(const std::string& path) {
    if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::exit(2);
    logw("before any set-up {}", 1);
    std::exit(0);
}

// Run in a child process: logs to an output that can never be written, then exits.
void LogToFullDevice(bool file) {
    if (file) {
        log::SetLogFile("/dev/full");
    } else if (std::freopen("/dev/full", "w", stdout) == nullptr) {
        std::exit(2);
    }
    log::SetHeaderPattern("");
    logi("one");
    logi("two");
    std::exit(0);
}

TEST(log_exit_test, LinesNeverWrittenAreToldOnStandardErrorAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const std::string full = std::strerror(ENOSPC);
    EXPECT_EXIT(LogToFullDevice(true), testing::ExitedWithCode(0),
                "^Orvalis log: cannot write to /dev/full: " + full +
                    "; log lines are lost until writing works again\n"
                    "Orvalis log: 2 lines lost, never written to /dev/full: " +
                    full + "\n$");
    EXPECT_EXIT(LogToFullDevice(false), testing::ExitedWithCode(0),
                "^Orvalis log: cannot write to standard output: " + full +
                    "; log lines are lost until writing works again\n"
                    "Orvalis log: 2 lines lost, never written to standard output: " +
                    full + "\n$");
}

TEST(log_exit_test, ExitDrainsQueuedLinesIncludingThoseOfStaticsAndAtExitHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = SharedPath("EXIT");
    EXPECT_EXIT(LogUpToExit(path), testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(path),
              "queued\nfrom an ended thread\nfrom an at-exit handler\nfrom a static destructor\n");
    std::remove(path.c_str());
}

TEST(log_exit_test, WithoutSetUpLinesReachStandardOutputAtExitUnderTheDefaultPattern) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = SharedPath("STDOUT");
    EXPECT_EXIT(LogWithoutSetUp(path), testing::ExitedWithCode(0), "");
    const std::string text = ReadFile(path);
    EXPECT_TRUE(std::regex_match(
        text,
        std::regex(
            R"(\d\d:\d\d:\d\d\.\d{6} log_test\.cpp:\d+ +WRN\[\d+ *\] before any set-up 1\n)")))
        << text;
    std::remove(path.c_str());
}

}  // namespace
