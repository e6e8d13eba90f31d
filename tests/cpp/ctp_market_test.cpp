// CTPMarket against the simulated front: login, the one subscription, quote capture.
#include "ctp_market.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "clock.h"
#include "contract_table.h"
#include "ctpsim.h"
#include "stop_flag.h"

namespace orvalis {
namespace {

// Polls the condition once a millisecond until it holds, and returns false once the deadline has
// passed. The condition is tried before the clock is read, so a condition that already holds
// returns true at once, even with a zero timeout.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Each call copies the matching records out of a fresh ctpsim::Requests() snapshot, in recorded
// order. A wait that calls it again therefore sees the requests made since the last call.
std::vector<ctpsim::RequestRecord> RequestsOf(ctpsim::RequestKind kind) {
    std::vector<ctpsim::RequestRecord> out;
    for (auto& r : ctpsim::Requests()) {
        if (r.Kind == kind) out.push_back(r);
    }
    return out;
}

template <std::size_t N>
void Set(char (&field)[N], std::string_view text) {
    // Leaves room for the terminator: a text of N bytes or more is cut to its first N-1. Bytes
    // after the terminator are left as they were, so Record zeroes the whole record before its
    // fields are set.
    const std::size_t n = text.size() < N ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

class CTPMarketTest : public ::testing::Test {
protected:
    // The stop flag, the contract table and the simulator are process-wide, so each test starts
    // from their reset state. Automatic quotes stay off so that only the snapshots a test pushes
    // arrive, and each volume a test waits for comes from exactly one push.
    void SetUp() override {
        ResetStopFlagForTest();
        ResetContractTableForTest();
        ctpsim::Reset();
        ctpsim::SetAutoQuotes(false);
        // The same two codes, with the same ticks and multipliers, go into the simulator and into
        // the local contract table. Subscriptions and quote lookups then resolve to the contracts
        // the tests check.
        ctpsim::SetInstruments({ctpsim::MakeInstrument({"rb2605", "SHFE", 1.0, 10}),
                                ctpsim::MakeInstrument({"IF2601", "CFFEX", 0.2, 300})});
        AddContract("rb2605", Market::SHFE, 1.0, 10);
        AddContract("IF2601", Market::CFFEX, 0.2, 300);
    }

    // A record with every captured field distinct.
    static CThostFtdcDepthMarketDataField Record(const char* code, int volume) {
        // Value-initialised, so every field not set below is zero.
        CThostFtdcDepthMarketDataField d{};
        Set(d.InstrumentID, code);
        Set(d.ExchangeID, "SHFE");
        // Volume is the field the tests wait on to know that a push was captured; every other
        // value is fixed and distinct, so a field copied into the wrong place would show.
        d.Volume = volume;
        d.LastPrice = 3501;
        d.BidVolume1 = 11;
        d.AskVolume1 = 12;
        d.BidPrice1 = 3500;
        d.AskPrice1 = 3502;
        d.Turnover = 1.5e9;
        d.OpenInterest = 123456;
        d.UpperLimitPrice = 3745;
        d.LowerLimitPrice = 3256;
        Set(d.UpdateTime, "10:15:30");
        d.UpdateMillisec = 500;
        return d;
    }

    std::vector<Quote> DrainAll() {
        std::vector<Quote> quotes;
        // Each entry's Snapshot is copied out. What Drain hands over, and whether it empties what
        // it drains, is up to CTPMarket.
        market.Drain([&](const QuoteEntry& entry) { quotes.push_back(entry.Snapshot); });
        return quotes;
    }

    CTPMarket market;
};

// Start returns already ready, before the subscription request is recorded, so the test waits for
// that request before it counts logins and subscriptions.
TEST_F(CTPMarketTest, LogsInWithAnEmptyRecordThenSubscribesOnceInCodeOrder) {
    market.Start("tcp://sim-md", {"rb2605", "IF2601"});
    EXPECT_EQ(market.State.load(), 1);
    ASSERT_TRUE(WaitUntil([] { return !RequestsOf(ctpsim::RequestKind::SubscribeMarketData).empty(); }));
    const auto logins = RequestsOf(ctpsim::RequestKind::MdUserLogin);
    ASSERT_EQ(logins.size(), 1u);
    // Comparing with memcmp against a value-initialised record proves that every byte sent was
    // zero, padding included, not just the named fields.
    const auto& login = std::get<CThostFtdcReqUserLoginField>(logins[0].Body);
    const CThostFtdcReqUserLoginField zero{};
    EXPECT_EQ(std::memcmp(&login, &zero, sizeof zero), 0) << "no broker, user or password is sent";
    EXPECT_EQ(logins[0].RequestID, 0);
    const auto subscriptions = RequestsOf(ctpsim::RequestKind::SubscribeMarketData);
    // Exactly one subscription request carries both codes, although Start was given them as two.
    ASSERT_EQ(subscriptions.size(), 1u);
    // The set orders the codes by their bytes: upper case before lower case.
    EXPECT_EQ(std::get<std::vector<std::string>>(subscriptions[0].Body),
              (std::vector<std::string>{"IF2601", "rb2605"}));
}

// The first push only fills the per-contract quote that GetQuote reads; Drain hands over nothing
// until the second push arrives.
TEST_F(CTPMarketTest, CapturesEveryFieldAndAnnouncesFromTheSecondSnapshotOn) {
    market.Start("tcp://sim-md", {"rb2605"});
    const Contract rb = LookupContract("rb2605");
    const TimePoint before = BeijingNow();
    ctpsim::PushQuoteRecord(Record("rb2605", 100));
    // GetQuote is polled because the capture happens on the API's callback thread, not on the
    // test's thread.
    ASSERT_TRUE(WaitUntil([&] { return GetQuote(rb).Volume == 100; }));
    EXPECT_TRUE(DrainAll().empty()) << "the first snapshot reaches no OnQuote";

    ctpsim::PushQuoteRecord(Record("rb2605", 101));
    ASSERT_TRUE(WaitUntil([&] { return GetQuote(rb).Volume == 101; }));
    // before and after bracket the capture, so ReceiveTime must fall between them.
    const TimePoint after = BeijingNow();
    const std::vector<Quote> quotes = DrainAll();
    ASSERT_EQ(quotes.size(), 1u);
    const Quote& q = quotes[0];
    EXPECT_EQ(q.Instrument, rb);
    EXPECT_EQ(q.Volume, 101);
    EXPECT_EQ(q.Price, 3501);
    EXPECT_EQ(q.BidSize1, 11);
    EXPECT_EQ(q.AskSize1, 12);
    EXPECT_EQ(q.BidPrice1, 3500);
    EXPECT_EQ(q.AskPrice1, 3502);
    EXPECT_EQ(q.Turnover, 1.5e9);
    EXPECT_EQ(q.OpenInterest, 123456);
    EXPECT_EQ(q.UpperLimitPrice, 3745);
    EXPECT_EQ(q.LowerLimitPrice, 3256);
    EXPECT_GE(q.ReceiveTime, before);
    EXPECT_LE(q.ReceiveTime, after);
    // 10:15:30.500 on the receive day, or the day next to it when that is nearer.
    const TimePoint sameDay = DayIndex(q.ReceiveTime) * kDay + (10 * 3600 + 15 * 60 + 30) * kSecond +
                              500 * kMillisecond;
    // ahead is how far the stamp placed on the receive day lies after the receive time. More than
    // twelve hours ahead puts it on the day before; more than twelve hours behind, on the day
    // after. For a receive at 23:00, 10:15:30.500 is about 12.7 hours behind, so the next day's is
    // expected.
    const std::int64_t ahead = sameDay - q.ReceiveTime;
    EXPECT_EQ(q.MarketTime, ahead > 12 * 3600 * kSecond    ? sameDay - kDay
                            : ahead < -12 * 3600 * kSecond ? sameDay + kDay
                                                           : sameDay);
}

// The exchange stamp is placed on the day nearest the receive time: literal cases around
// midnight and the twelve-hour edge.
TEST_F(CTPMarketTest, CaptureDatesTheStampByItsReceiveTime) {
    // 2026-12-14 00:00:00 Beijing time.
    constexpr TimePoint kDec14 = 20'801 * kDay;
    // One hour in TimePoint units, used to write the cases' times.
    constexpr TimePoint kH = 3600 * kSecond;
    struct Case {
        const char* stamp;
        int millis;
        TimePoint receive;
        TimePoint expected;
    };
    // Traces: 23:59:59.500 received one second after midnight lies almost 24 hours ahead on Dec
    // 14, so it moves to Dec 13, half a second before midnight. 21:00 received at 08:59 is 12 h 1
    // min ahead, so it is the evening before, three hours before midnight. 10:15:30 received one
    // second later stays on the same day, at 10 h plus 930 s. 22:00:00 received at 10:00 is
    // exactly twelve hours ahead and stays; one millisecond more tips it to the day before.
    const Case cases[] = {
        {"23:59:59", 500, kDec14 + kSecond, kDec14 - kSecond + 500 * kMillisecond},   // Dec 13
        {"00:00:01", 0, kDec14 - kSecond, kDec14 + kSecond},                         // Dec 14
        {"21:00:00", 0, kDec14 + 8 * kH + 59 * 60 * kSecond, kDec14 - 3 * kH},       // night session
        {"10:15:30", 0, kDec14 + 10 * kH + 15 * 60 * kSecond + 31 * kSecond, kDec14 + 10 * kH + 930 * kSecond},
        {"22:00:00", 0, kDec14 + 10 * kH, kDec14 + 22 * kH},  // exactly 12 h: left alone
        {"22:00:00", 1, kDec14 + 10 * kH, kDec14 - 2 * kH + 10'000},
    };
    for (const Case& c : cases) {
        CThostFtdcDepthMarketDataField d = Record("rb2605", 1);
        Set(d.UpdateTime, c.stamp);
        d.UpdateMillisec = c.millis;
        // CaptureQuote is called directly with a given receive time, so the cases need no front
        // and no clock.
        const Quote q = CaptureQuote(d, LookupContract("rb2605"), c.receive);
        EXPECT_EQ(q.MarketTime, c.expected) << c.stamp << " received " << c.receive;
        EXPECT_EQ(q.ReceiveTime, c.receive);
    }
}

// An unknown code is captured under the default-constructed Contract. Like any contract, its first
// snapshot is not announced, so only the second push, volume 2, comes out of Drain.
TEST_F(CTPMarketTest, UnknownCodesLandInTheNullContract) {
    market.Start("tcp://sim-md", {"rb2605"});
    for (int volume : {1, 2}) {
        ctpsim::PushQuoteRecord(Record("zz9999", volume));
        // Each push is waited for by its own volume, so the second wait cannot be met by the first
        // snapshot.
        ASSERT_TRUE(WaitUntil([&] { return GetQuote(Contract()).Volume == volume; }));
    }
    const std::vector<Quote> quotes = DrainAll();
    ASSERT_EQ(quotes.size(), 1u);
    EXPECT_EQ(quotes[0].Instrument, Contract());
    EXPECT_EQ(quotes[0].Volume, 2);
}

// One failure case. inject arms a one-shot fault in the simulator before Start runs, and message
// is the exact what() that Start must throw.
struct LoginFailure {
    const char* name;
    std::function<void()> inject;
    std::string message;
};

TEST_F(CTPMarketTest, LoginFailuresCarryTheirTexts) {
    const LoginFailure cases[] = {
        {"answer refused",
         [] {
             // "CTP:不合法的登录", as a real front sends it (GB18030).
             ctpsim::SetErrorText(3, "CTP:\xB2\xBB\xBA\xCF\xB7\xA8\xB5\xC4\xB5\xC7\xC2\xBC");
             ctpsim::RejectNextAnswer(ctpsim::RequestKind::MdUserLogin, 3);
         },
         "CTPMarket::OnRspUserLogin, ErrorID:3, ErrorMsg:CTP:不合法的登录"},
        {"request not sent", [] { ctpsim::FailNextRequest(ctpsim::RequestKind::MdUserLogin, -2); },
         "ReqUserLogin error:-2"},
    };
    // Faults are armed per case, so the simulator is reset and a fresh CTPMarket is started each
    // time; the fixture's market is not used here.
    for (const LoginFailure& c : cases) {
        ctpsim::Reset();
        c.inject();
        CTPMarket session;
        try {
            session.Start("tcp://sim-md", {"rb2605"});
            ADD_FAILURE() << c.name << ": Start returned";
        } catch (const std::runtime_error& e) {
            // The GB18030 bytes injected come back in the message as the UTF-8 text of the
            // expected string, so the front's text is converted before it is reported.
            EXPECT_EQ(e.what(), c.message) << c.name;
        }
    }
}

// A failed subscription cannot make Start throw, because Start has already returned ready. The
// failure shows afterwards, as State -1 and the message.
TEST_F(CTPMarketTest, AFailedSubscriptionStaysInTheWaiter) {
    ctpsim::FailNextRequest(ctpsim::RequestKind::SubscribeMarketData, -3);
    market.Start("tcp://sim-md", {"rb2605"});  // ready before the subscription is sent
    ASSERT_TRUE(WaitUntil([&] { return market.State.load() == -1; }));
    EXPECT_EQ(market.Message(), "SubscribeMarketData error:-3");
}

// After a heartbeat-timeout disconnection and a Reconnect, the logins and the subscriptions each
// reach a count of 2. That shows CTPMarket repeats both by itself, and a pushed quote then reaches
// GetQuote again.
TEST_F(CTPMarketTest, AReconnectionLogsInAndSubscribesAgain) {
    market.Start("tcp://sim-md", {"rb2605"});
    ASSERT_TRUE(WaitUntil([] { return RequestsOf(ctpsim::RequestKind::SubscribeMarketData).size() == 1; }));
    EXPECT_EQ(ctpsim::Disconnect(ctpsim::SessionKind::Md, ctpsim::kReasonHeartbeatTimeout), 1);
    EXPECT_EQ(ctpsim::Reconnect(ctpsim::SessionKind::Md), 1);
    ASSERT_TRUE(WaitUntil([] { return RequestsOf(ctpsim::RequestKind::SubscribeMarketData).size() == 2; }));
    EXPECT_EQ(RequestsOf(ctpsim::RequestKind::MdUserLogin).size(), 2u);
    const Contract rb = LookupContract("rb2605");
    ctpsim::PushQuoteRecord(Record("rb2605", 7));
    EXPECT_TRUE(WaitUntil([&] { return GetQuote(rb).Volume == 7; })) << "quotes resume";
}

// OnRspError is called directly, without Start. Before Ready it fails the start-up with State -1
// and a message holding the UTF-8 text, the ErrorID and the request id. After Ready the same
// answer leaves State at 1.
TEST_F(CTPMarketTest, AnErrorAnswerFailsTheStartUpOnlyBeforeReadiness) {
    CThostFtdcRspInfoField info{};
    info.ErrorID = 8;
    std::strcpy(info.ErrorMsg, "CTP:\xC7\xB0\xD6\xC3");  // "CTP:前置" in GB18030
    market.OnRspError(&info, 0, true);
    EXPECT_EQ(market.State.load(), -1);
    EXPECT_EQ(market.Message(),
              "CTPMarket::OnRspError, ErrorID:8, ErrorMsg:CTP:前置, RequestID:0");
    CTPMarket ready;
    ready.Ready();
    ready.OnRspError(&info, 3, true);  // only logged
    EXPECT_EQ(ready.State.load(), 1);
}

TEST_F(CTPMarketTest, AStopRequestEndsTheWaitOfAnUnreachableFront) {
    ctpsim::SetFrontReachable("tcp://nowhere", false);
    // The stopper thread calls RequestStop after 50 ms, while Start is still waiting for the
    // unreachable front. Start must then return, leaving State 0, and the thread is joined
    // afterwards.
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        RequestStop();
    });
    market.Start("tcp://nowhere", {"rb2605"});
    stopper.join();
    EXPECT_EQ(market.State.load(), 0);
}

}  // namespace
}  // namespace orvalis
