// Test support for the gateway and engine suites: temporary files, reading the engine log
// back, waiting for a condition, a small set of simulated instruments, the shared engine
// fixture and scenarios run in a child process.
//
// Child scenarios. The engine is process-wide and keeps state no test can undo (the trading
// session starts once, StopFlag and the at-exit banners). A scenario that needs a fresh
// process registers itself with ORVALIS_CHILD_SCENARIO(name) { ... } and a test runs it with
// RunChild("name"): the test binary is started again with the scenario's name in
// ORVALIS_SCENARIO, which registers the one test that runs it (see the end of this file);
// its output goes to a file. GoogleTest assertions inside the scenario decide the child's
// exit status. ChildLogPath() names a fresh log file for the child, which the parent reads
// after the child has exited.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "clock.h"
#include "contract_table.h"
#include "ctp_gateway.h"
#include "ctp_market.h"
#include "ctpsim.h"
#include "delay_tasks.h"
#include "engine.h"
#include "gb18030_decoder.h"
#include "log.h"
#include "orvalis.h"
#include "record_format.h"
#include "stop_flag.h"

extern char** environ;

namespace orvalis::testing_support {

// ---- Files ----------------------------------------------------------------------------------

inline std::string TempPath(const std::string& name) {
    static int counter = 0;
    return fmt::format("{}orvalis_{}_{}_{}", ::testing::TempDir(), ::getpid(), counter++, name);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// ---- Waiting --------------------------------------------------------------------------------

// Polls `condition` every millisecond until it holds (true) or `timeoutMs` pass (false).
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10'000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ---- The log --------------------------------------------------------------------------------

struct LogLine {
    std::string Level;  // DBG, INF, WRN, ERR
    std::string Text;   // the message after the header
};

// Splits log text written with the engine's header "{HMSf}, {l}[{t:>6}], ". A line that does
// not have that header comes back with level "?" and the whole line as its text.
inline std::vector<LogLine> ParseLog(const std::string& text) {
    const auto digits = [](std::string_view s) {
        return !s.empty() &&
               std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    std::vector<LogLine> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        const std::string_view v(l);
        // "HH:MM:SS.ffffff, " is 17 characters, the level 3, then "[", the thread, "], ".
        const std::size_t close = v.find("], ", 17);
        const bool header = v.size() >= 22 && digits(v.substr(0, 2)) && v[2] == ':' &&
                            digits(v.substr(3, 2)) && v[5] == ':' && digits(v.substr(6, 2)) &&
                            v[8] == '.' && digits(v.substr(9, 6)) && v.substr(15, 2) == ", " &&
                            v[20] == '[' && close != std::string_view::npos;
        const std::string_view level = header ? v.substr(17, 3) : std::string_view();
        std::string_view thread = header ? v.substr(21, close - 21) : std::string_view();
        while (!thread.empty() && thread.front() == ' ') thread.remove_prefix(1);
        if (header && (level == "DBG" || level == "INF" || level == "WRN" || level == "ERR") &&
            digits(thread)) {
            lines.push_back({std::string(level), std::string(v.substr(close + 3))});
        } else {
            lines.push_back({"?", l});
        }
    }
    return lines;
}

// Texts of the lines at `level` whose text starts with `prefix`.
inline std::vector<std::string> Select(const std::vector<LogLine>& lines, const std::string& level,
                                       const std::string& prefix = "") {
    std::vector<std::string> out;
    for (const LogLine& l : lines) {
        if (l.Level == level && l.Text.starts_with(prefix)) out.push_back(l.Text);
    }
    return out;
}

inline std::vector<std::string> Texts(const std::vector<LogLine>& lines) {
    std::vector<std::string> out;
    for (const LogLine& l : lines) out.push_back(l.Text);
    return out;
}

// Reads the engine log file from where it stood when the reader was made (or last Mark()ed).
class LogReader {
  public:
    explicit LogReader(std::string path) : path_(std::move(path)) { Mark(); }

    void Mark() {
        log::Poll(true);
        offset_ = Size();
    }

    // Everything logged since the mark: a forced pass first, so every line stamped so far
    // is in the file.
    std::vector<LogLine> Lines() const {
        log::Poll(true);
        const std::string all = ReadFile(path_);
        return ParseLog(offset_ <= all.size() ? all.substr(offset_) : std::string());
    }

    bool Has(const std::string& level, const std::string& text) const {
        for (const LogLine& l : Lines()) {
            if (l.Level == level && l.Text == text) return true;
        }
        return false;
    }

    const std::string& Path() const noexcept { return path_; }

  private:
    std::size_t Size() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(path_, error);
        return error ? 0 : static_cast<std::size_t>(size);
    }

    std::string path_;
    std::size_t offset_ = 0;
};

// Makes a fresh file the log output with the engine's header (gateway tests, which do not
// run InitEngine).
inline LogReader UseFreshLogFile(const std::string& name) {
    const std::string path = TempPath(name);
    log::SetLogFile(path);
    log::SetHeaderPattern("{HMSf}, {l}[{t:>6}], ");
    return LogReader(path);
}

// ---- The simulated world --------------------------------------------------------------------

inline constexpr const char* kFront = "tcp://sim:10130";
inline constexpr const char* kMdFront = "tcp://sim:10131";

// Made-up codes, so that every market starts at 1,000 ticks (bid 1000 ticks, ask 1001).
inline constexpr const char* kShfe1 = "xa2601";  // SHFE, tick 1, multiplier 10
inline constexpr const char* kShfe2 = "xa2602";
inline constexpr const char* kShfe3 = "xa2603";
inline constexpr const char* kIne = "xb2601";   // INE, tick 0.1, multiplier 1000
inline constexpr const char* kDce1 = "xc2601";  // DCE, tick 1, multiplier 10
inline constexpr const char* kDce2 = "xc2602";
inline constexpr const char* kCffex = "XF2601";  // CFFEX, tick 0.2, multiplier 300
inline constexpr const char* kCzce = "XZ601";    // CZCE, tick 1, multiplier 5
inline constexpr const char* kGfex = "xg2601";   // GFEX, tick 5, multiplier 1

inline std::vector<CThostFtdcInstrumentField> TestInstruments() {
    const ctpsim::InstrumentSpec specs[] = {
        {kShfe1, "SHFE", 1.0, 10},   {kShfe2, "SHFE", 1.0, 10}, {kShfe3, "SHFE", 1.0, 10},
        {kIne, "INE", 0.1, 1000},    {kDce1, "DCE", 1.0, 10},   {kDce2, "DCE", 1.0, 10},
        {kCffex, "CFFEX", 0.2, 300}, {kCzce, "CZCE", 1.0, 5},   {kGfex, "GFEX", 5.0, 1},
    };
    std::vector<CThostFtdcInstrumentField> list;
    for (const auto& spec : specs) list.push_back(ctpsim::MakeInstrument(spec));
    return list;
}

// The simulator back to a quiet, known state: our instruments, no automatic quotes.
inline void ResetSimulator() {
    ctpsim::Reset();
    ctpsim::SetAutoQuotes(false);
    ctpsim::SetInstruments(TestInstruments());
    ctpsim::ClearRequests();
}

// A hand-made snapshot of `code`; the market's own values for everything not given.
inline ctpsim::QuoteUpdate QuoteOf(const char* code, std::optional<double> last = std::nullopt) {
    ctpsim::QuoteUpdate q;
    q.InstrumentID = code;
    q.LastPrice = last;
    return q;
}

inline Config SimConfig() {
    Config c;
    c.BrokerID = ctpsim::kDefaultBrokerID;
    c.UserID = ctpsim::kDefaultUserID;
    c.Password = "secret";
    c.AppID = "orvalis_test";
    c.AuthCode = "0000000000000000";
    c.TradeFront = kFront;
    c.MarketFront = kMdFront;
    return c;
}

// The simulator's text for an ErrorID as the engine logs it (UTF-8).
inline std::string SimErrorText(int errorId) {
    Gb18030Decoder decoder;
    char utf8[256];
    return std::string(utf8, decoder.Decode(ctpsim::ErrorText(errorId), utf8, sizeof utf8));
}

// Requests of one kind from the simulator's record, in order.
inline std::vector<ctpsim::RequestRecord> RequestsOf(ctpsim::RequestKind kind) {
    std::vector<ctpsim::RequestRecord> out;
    for (const ctpsim::RequestRecord& r : ctpsim::Requests()) {
        if (r.Kind == kind) out.push_back(r);
    }
    return out;
}

inline std::vector<ctpsim::RequestKind> RequestKinds() {
    std::vector<ctpsim::RequestKind> out;
    for (const ctpsim::RequestRecord& r : ctpsim::Requests()) out.push_back(r.Kind);
    return out;
}

// Copies text into a vendor field the way the engine must: cut to the size minus one.
template <std::size_t N>
void Put(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Byte comparison of two vendor records, naming the first differing offset.
template <class T>
::testing::AssertionResult SameBytes(const T& actual, const T& expected) {
    const auto* a = reinterpret_cast<const unsigned char*>(&actual);
    const auto* e = reinterpret_cast<const unsigned char*>(&expected);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        if (a[i] != e[i]) {
            return ::testing::AssertionFailure() << "records differ at byte " << i << ": "
                                                 << int(a[i]) << " instead of " << int(e[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

// ---- A gateway of the test's own ----------------------------------------------------------

// Each test gets a fresh CTPGateway (and so a fresh trading session of the simulator), an
// empty contract table, a clear StopFlag and a log file of its own.
class GatewayFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSimulator();
        ctpsim::SetQueryFlowControl(false);  // on in the tests of the paced start-up
        ResetContractTableForTest();
        ResetStopFlagForTest();
        config = SimConfig();
        gateway = std::make_unique<CTPGateway>();
    }

    void TearDown() override {
        gateway.reset();  // releases the API: no callback runs after this
        ResetStopFlagForTest();
    }

    static constexpr std::int64_t kStartTimeout = 20'000'000'000;

    void Start(bool makeCache = false) { gateway->Start(config, makeCache, kStartTimeout); }

    // The text Start fails with, or "" when it succeeds.
    std::string StartError(bool makeCache = false, std::int64_t timeout = kStartTimeout) {
        try {
            gateway->Start(config, makeCache, timeout);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }

    // The simulator's record of our trading session.
    static ctpsim::SessionInfo TraderSession() {
        for (const ctpsim::SessionInfo& s : ctpsim::Sessions()) {
            if (s.Kind == ctpsim::SessionKind::Trader) return s;
        }
        ADD_FAILURE() << "no trading session";
        return {};
    }

    // Everything on the EventRing that was not yet taken.
    std::vector<Event> TakeEvents(CTPGateway& g) {
        std::vector<Event> events;
        g.Drain([&](const Event& e) { events.push_back(e); });
        return events;
    }

    // Waits until `n` more events than already taken are on the ring, then takes them all.
    std::vector<Event> TakeEvents(CTPGateway& g, std::size_t n) {
        const std::uint64_t want = g.ReadIndex() + n;
        EXPECT_TRUE(WaitUntil([&] { return g.Count() >= want; }))
            << "waited for " << n << " events";
        return TakeEvents(g);
    }

    Config config;
    std::unique_ptr<CTPGateway> gateway;
    LogReader log = UseFreshLogFile("gateway.log");
};

// ---- The engine, started once per process ---------------------------------------------------

// Records every callback as one line of text and lets a test act inside each callback.
class ScriptedStrategy : public Strategy {
  public:
    std::vector<std::string> Calls;
    std::function<void()> StartHook;
    std::function<void(const Quote&)> QuoteHook;
    std::function<void(const Order&)> OrderHook;
    std::function<void(const Trade&, const Order&)> TradeHook;

    void OnStart() override {
        Calls.push_back("OnStart");
        if (StartHook) StartHook();
    }
    void OnQuote(const Quote& q) override {
        Calls.push_back(fmt::format("OnQuote {} {}", q.Instrument, q.Price));
        if (QuoteHook) QuoteHook(q);
    }
    void OnOrder(const Order& o) override {
        Calls.push_back(fmt::format("OnOrder Ref:{} {} Filled:{:+} Canceling:{}", o.Ref, o.Status,
                                    o.FilledSize, o.Canceling));
        if (OrderHook) OrderHook(o);
    }
    void OnTrade(const Trade& t, const Order& o) override {
        Calls.push_back(fmt::format("OnTrade Ref:{} Size:{:+} Price:{} Traded:{:+}", t.OrderRef,
                                    t.Size, t.Price, o.TradedSize));
        if (TradeHook) TradeHook(t, o);
    }
};

// Runs the main loop until `done()` holds (looked at every millisecond by a delay task) or
// `timeoutMs` pass; true when `done()` held. Clears StopFlag first, unless `resume` (Run
// called again as it stands, after the trading front was lost), and the delay-task queue
// afterwards (its looker refers to this frame).
inline bool RunUntil(Strategy& strategy, const std::function<bool()>& done,
                     int timeoutMs = 10'000, bool resume = false) {
    if (!resume) ResetStopFlagForTest();
    const std::int64_t deadline = MonotonicNanos() + std::int64_t{timeoutMs} * 1'000'000;
    bool met = false;
    std::function<void()> look;
    look = [&] {
        if (done()) {
            met = true;
            RequestStop();
        } else if (MonotonicNanos() > deadline) {
            RequestStop();
        } else {
            DelayTask(1, look);
        }
    };
    DelayTask(1, look);
    Run(strategy);
    DelayTasks().Clear();
    return met;
}

inline void RunFor(Strategy& strategy, int ms) {
    RunUntil(
        strategy, [] { return false; }, ms);
}

inline Contract C(const char* code) {
    return LookupContract(code);
}

inline void ZeroPosition(Contract c) {
    MutablePosition(c) = Position{};
}

// The price `ticks` ticks above (below, when negative) the market's starting 1,000 ticks.
inline double Px(const char* code, int ticks) {
    return (1000 + ticks) * C(code).PriceTick();
}

inline NewOrder Request(const char* code, std::int32_t size, double price,
                        OrderType type = OrderType::GFD, TradeFlag flag = TradeFlag::Open) {
    NewOrder r;
    r.Instrument = C(code);
    r.Size = size;
    r.Price = price;
    r.Type = type;
    r.Flag = flag;
    return r;
}

// Positions are compared in their text form, which names every count.
inline std::string P(std::int32_t l, std::int32_t lt, std::int32_t s, std::int32_t st) {
    return fmt::format("Long:{}, LongToday:{}, Short:{}, ShortToday:{}", l, lt, s, st);
}
inline std::string PositionText(const Position& p) {
    return fmt::format("{}", p);
}
inline std::string PositionOf(Contract c) {
    return PositionText(GetPosition(c));
}

inline void SetEnginePosition(Contract c, std::int32_t l, std::int32_t lt, std::int32_t s,
                              std::int32_t st) {
    Position& p = MutablePosition(c);
    p.Long = l;
    p.LongToday = lt;
    p.Short = s;
    p.ShortToday = st;
}

// The simulator's account lots of one instrument, in the same text form.
inline std::string SimPosition(const std::string& code) {
    for (const ctpsim::AccountPosition& p : ctpsim::GetPositions()) {
        if (p.InstrumentID == code) return P(p.Long, p.LongToday, p.Short, p.ShortToday);
    }
    return P(0, 0, 0, 0);
}

inline const std::string& SharedEngineLog() {
    static const std::string path = TempPath("engine.log");
    return path;
}

// InitEngine once in this process, with every test instrument subscribed, so that the
// first Run starts the market-data session with all of them.
inline void StartSharedEngine() {
    static bool started = false;
    if (started) return;
    ResetSimulator();
    Config c = SimConfig();
    c.LogPath = SharedEngineLog();
    c.MaxOrderCount = 100'000;
    InitEngine(c);
    started = true;
    for (const CThostFtdcInstrumentField& i : TestInstruments()) Subscribe(C(i.InstrumentID));
    // The first Run starts the market-data session; it is usable once the subscription is in.
    Strategy idle;
    const bool subscribed = RunUntil(
        idle, [] { return !RequestsOf(ctpsim::RequestKind::SubscribeMarketData).empty(); });
    if (!subscribed) throw std::runtime_error("the market-data session did not subscribe");
}

// Tests on the one engine of the process. Each starts from a quiet simulator, no delay task,
// no leftover event, zero positions on both sides and a log read from the test's start.
class EngineFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { StartSharedEngine(); }

    void SetUp() override {
        ResetSimulator();
        DelayTasks().Clear();
        Strategy idle;
        RunFor(idle, 30);  // takes what earlier tests left on the rings
        for (const CThostFtdcInstrumentField& i : TestInstruments())
            ZeroPosition(C(i.InstrumentID));
        ZeroPosition(Contract{});
        ctpsim::ClearRequests();
        log.Mark();
    }

    void TearDown() override {
        DelayTasks().Clear();
        ResetStopFlagForTest();
    }

    // The own session's identity, for injected returns.
    static int OwnFront() { return Gateway().ActionRequest().FrontID; }
    static int OwnSession() { return Gateway().ActionRequest().SessionID; }

    LogReader log{SharedEngineLog()};
};

// ---- Child scenarios ------------------------------------------------------------------------

inline std::map<std::string, std::function<void()>>& ChildScenarios() {
    static std::map<std::string, std::function<void()>> scenarios;
    return scenarios;
}

struct ChildScenarioRegistration {
    ChildScenarioRegistration(const char* name, std::function<void()> body) {
        ChildScenarios().emplace(name, std::move(body));
    }
};

#define ORVALIS_CHILD_SCENARIO(name)                                                          \
    static void ChildScenario_##name();                                                       \
    static const ::orvalis::testing_support::ChildScenarioRegistration kChildScenario_##name{ \
        #name, &ChildScenario_##name};                                                        \
    static void ChildScenario_##name()

// The log file a child scenario should use (set by the parent).
inline std::string ChildLogPath() {
    const char* path = std::getenv("ORVALIS_CHILD_LOG");
    return path != nullptr ? path : "";
}

// What a child prints once its scenario has run to the end without a failure.
inline std::string ChildPassedLine(const std::string& scenario) {
    return "child scenario " + scenario + " passed\n";
}

// A child process running one scenario of this test binary.
class ChildProcess {
  public:
    explicit ChildProcess(const std::string& scenario)
        : output_(TempPath(scenario + ".out")), log_(TempPath(scenario + ".log")) {
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) throw std::runtime_error("cannot find the test binary");
        self[n] = '\0';
        std::vector<std::string> args = {self, "--gtest_filter=ChildScenario.Run"};
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (!std::string_view(*e).starts_with("ORVALIS_")) env.emplace_back(*e);
        }
        env.push_back("ORVALIS_SCENARIO=" + scenario);
        env.push_back("ORVALIS_CHILD_LOG=" + log_);
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int rc = ::posix_spawn(&pid_, self, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) throw std::runtime_error(fmt::format("posix_spawn: {}", std::strerror(rc)));
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t Pid() const noexcept { return pid_; }

    // Waits for the child's end; kills it after `timeoutMs`. The wait status, or -1 when it
    // had to be killed.
    int Wait(int timeoutMs = 60'000) {
        int status = 0;
        const bool ended = WaitUntil(
            [&] {
                const pid_t r = ::waitpid(pid_, &status, WNOHANG);
                return r == pid_;
            },
            timeoutMs);
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
            return -1;
        }
        pid_ = 0;
        return status;
    }

    std::string Output() const { return ReadFile(output_); }
    std::string Log() const { return ReadFile(log_); }
    const std::string& LogPath() const noexcept { return log_; }

  private:
    std::string output_;
    std::string log_;
    pid_t pid_ = 0;
};

struct ChildResult {
    int Status = -1;
    std::string Output;  // standard output and error
    std::string Log;     // the file ChildLogPath() named
    std::string Scenario;
    // Exit status 0 alone could also mean that the scenario never ran: the child's entry
    // prints a line naming it once its body has returned without a failure.
    bool Passed() const {
        return Status != -1 && WIFEXITED(Status) && WEXITSTATUS(Status) == 0 &&
               Output.find(ChildPassedLine(Scenario)) != std::string::npos;
    }
};

inline ChildResult RunChild(const std::string& scenario, int timeoutMs = 60'000) {
    ChildProcess child(scenario);
    ChildResult r;
    r.Scenario = scenario;
    r.Status = child.Wait(timeoutMs);
    r.Output = child.Output();
    r.Log = child.Log();
    return r;
}

}  // namespace orvalis::testing_support

// The entry of every child scenario. It is registered as a test only in a child (when
// ORVALIS_SCENARIO is set), so test discovery never sees it.
#define ORVALIS_CHILD_SCENARIO_ENTRY()                                                         \
    namespace {                                                                                \
    class ChildScenarioEntry : public ::testing::Test {                                        \
      public:                                                                                  \
        void TestBody() override {                                                             \
            const char* name = std::getenv("ORVALIS_SCENARIO");                                \
            auto& scenarios = ::orvalis::testing_support::ChildScenarios();                    \
            const auto found = scenarios.find(name);                                           \
            ASSERT_NE(found, scenarios.end()) << "no child scenario " << name;                 \
            found->second();                                                                   \
            if (!HasFailure()) {                                                               \
                std::fputs(::orvalis::testing_support::ChildPassedLine(name).c_str(), stdout); \
                std::fflush(stdout);                                                           \
            }                                                                                  \
        }                                                                                      \
    };                                                                                         \
    const bool kChildScenarioEntry =                                                           \
        std::getenv("ORVALIS_SCENARIO") != nullptr &&                                          \
        (::testing::RegisterTest("ChildScenario", "Run", nullptr, nullptr, __FILE__, __LINE__, \
                                 []() -> ::testing::Test* { return new ChildScenarioEntry; }), \
         true);                                                                                \
    }
