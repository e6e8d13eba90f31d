// The requests of the vendor's API that the simulated front does not model: each is
// answered as a front that refuses it, never by a crash.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ThostFtdcMdApi.h"
#include "ThostFtdcTraderApi.h"
#include "ctpsim.h"

namespace {

// A mutable array, because RegisterNameServer and RegisterFront take char*, not const char*.
char kFront[] = "tcp://127.0.0.1:41205";

// Counts the answers; waits for them with a deadline.
class Answers {
  public:
    // Each notifier makes its change under the mutex through Note, which wakes every waiter after
    // unlocking.
    void Connected() {
        Note([&] { connected = true; });
    }
    void LoggedIn() {
        Note([&] { loggedIn = true; });
    }
    // A null info pointer is recorded as ErrorID -1.
    void Error(CThostFtdcRspInfoField* info, int requestID, bool last) {
        Note([&] { errors.push_back({info ? info->ErrorID : -1, requestID, last}); });
    }
    // The predicate runs with the mutex held, so it may read the public fields directly. Gives up
    // after ten seconds and returns the predicate's last value.
    bool WaitFor(const std::function<bool()>& done) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), done);
    }
    struct Refusal {
        int ErrorID, RequestID;
        bool Last;
    };
    // Public so that WaitFor predicates can read them; they are only read safely under this mutex.
    std::mutex mutex;
    bool connected = false, loggedIn = false;
    std::vector<Refusal> errors;

  private:
    // The lock is released before notify_all, so woken waiters do not block on it straight away.
    template <class F>
    void Note(F f) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            f();
        }
        changed.notify_all();
    }
    std::condition_variable changed;
};

// Forwards the three trading callbacks the tests count; every other callback keeps the base
// class's behaviour.
class TraderSpi : public CThostFtdcTraderSpi {
  public:
    explicit TraderSpi(Answers& a) : answers(a) {}
    void OnFrontConnected() override { answers.Connected(); }
    void OnRspUserLogin(CThostFtdcRspUserLoginField*, CThostFtdcRspInfoField*, int, bool) override {
        answers.LoggedIn();
    }
    void OnRspError(CThostFtdcRspInfoField* info, int requestID, bool last) override {
        answers.Error(info, requestID, last);
    }
    Answers& answers;
};

class MdSpi : public CThostFtdcMdSpi {
  public:
    explicit MdSpi(Answers& a) : answers(a) {}
    void OnFrontConnected() override { answers.Connected(); }
    void OnRspError(CThostFtdcRspInfoField* info, int requestID, bool last) override {
        answers.Error(info, requestID, last);
    }
    Answers& answers;
};

using TraderCall = std::function<int(CThostFtdcTraderApi&, int)>;

// Requests of every kind the front does not model: logins of other kinds, orders of other
// kinds, queries, transfers; the records are never read, so none is needed.
const std::vector<std::pair<std::string, TraderCall>> kTraderRequests = {
    {"ReqUserLogout", [](CThostFtdcTraderApi& a, int id) { return a.ReqUserLogout(nullptr, id); }},
    {"ReqUserPasswordUpdate",
     [](CThostFtdcTraderApi& a, int id) { return a.ReqUserPasswordUpdate(nullptr, id); }},
    {"ReqUserLoginWithCaptcha",
     [](CThostFtdcTraderApi& a, int id) { return a.ReqUserLoginWithCaptcha(nullptr, id); }},
    {"ReqParkedOrderInsert",
     [](CThostFtdcTraderApi& a, int id) { return a.ReqParkedOrderInsert(nullptr, id); }},
    {"ReqQuoteInsert",
     [](CThostFtdcTraderApi& a, int id) { return a.ReqQuoteInsert(nullptr, id); }},
    {"ReqBatchOrderAction",
     [](CThostFtdcTraderApi& a, int id) { return a.ReqBatchOrderAction(nullptr, id); }},
    {"ReqQryExchange",
     [](CThostFtdcTraderApi& a, int id) { return a.ReqQryExchange(nullptr, id); }},
    {"ReqQryNotice", [](CThostFtdcTraderApi& a, int id) { return a.ReqQryNotice(nullptr, id); }},
    {"ReqFromBankToFutureByFuture",
     [](CThostFtdcTraderApi& a, int id) { return a.ReqFromBankToFutureByFuture(nullptr, id); }},
    {"ReqQryRiskSettleProductStatus",
     [](CThostFtdcTraderApi& a, int id) { return a.ReqQryRiskSettleProductStatus(nullptr, id); }},
};

class Refusals : public ::testing::Test {
  protected:
    void SetUp() override { ctpsim::Reset(); }
};

// Before Init every request returns kNotConnected without reaching the front. Once connected, each
// is accepted with 0 and later refused by an OnRspError carrying kErrUnsupportedFunction.
TEST_F(Refusals, unmodelled_trading_requests_get_an_error_answer_and_local_calls_are_harmless) {
    Answers answers;
    TraderSpi spi(answers);
    CThostFtdcTraderApi* api = CThostFtdcTraderApi::CreateFtdcTraderApi("", true);
    api->RegisterSpi(&spi);
    // Local settings of the real library: accepted and ignored, before and after Init.
    api->RegisterNameServer(kFront);
    api->RegisterFensUserInfo(nullptr);
    api->GetFrontInfo(nullptr);
    // Not sent before a connection, as on a real front.
    for (const auto& [name, call] : kTraderRequests) {
        EXPECT_EQ(call(*api, 1), ctpsim::kNotConnected) << name;
    }
    EXPECT_EQ(api->RegisterUserSystemInfo(nullptr), ctpsim::kNotConnected);
    EXPECT_EQ(api->SubmitUserSystemInfo(nullptr), ctpsim::kNotConnected);
    EXPECT_EQ(api->RegisterWechatUserSystemInfo(nullptr), ctpsim::kNotConnected);
    EXPECT_EQ(api->SubmitWechatUserSystemInfo(nullptr), ctpsim::kNotConnected);

    api->RegisterFront(kFront);
    api->Init();
    ASSERT_TRUE(answers.WaitFor([&] { return answers.connected; }));
    int id = 100;
    // ++id makes the first request id 101, so the i-th refusal must carry 101 + i. Ids matching in
    // that order show the refusals come back in the order the requests were sent.
    for (const auto& [name, call] : kTraderRequests) {
        EXPECT_EQ(call(*api, ++id), 0) << name;
    }
    // Waits for one refusal per request. Each must also be flagged last, since a refusal is a
    // single answer.
    ASSERT_TRUE(answers.WaitFor([&] { return answers.errors.size() == kTraderRequests.size(); }));
    for (std::size_t i = 0; i < answers.errors.size(); ++i) {
        EXPECT_EQ(answers.errors[i].ErrorID, ctpsim::kErrUnsupportedFunction);
        EXPECT_EQ(answers.errors[i].RequestID, 101 + static_cast<int>(i)) << "answered in order";
        EXPECT_TRUE(answers.errors[i].Last);
    }
    // GetFrontInfo is called again on the connected object, before Release, to show local calls
    // stay harmless after Init too.
    api->GetFrontInfo(nullptr);
    api->Release();
}

// The market-data object gets the same treatment. SubscribeForQuoteRsp and UnSubscribeForQuoteRsp
// take no request id, so their refusals carry 0, while the logout and the multicast query keep 7
// and 8.
TEST_F(Refusals, unmodelled_market_data_requests_get_an_error_answer) {
    Answers answers;
    MdSpi spi(answers);
    CThostFtdcMdApi* api = CThostFtdcMdApi::CreateFtdcMdApi("", false, false, true);
    api->RegisterSpi(&spi);
    api->RegisterNameServer(kFront);
    api->RegisterFensUserInfo(nullptr);
    char code[] = "rb2605";
    char* codes[] = {code};
    // Refused before the connection, like the trading requests.
    EXPECT_EQ(api->SubscribeForQuoteRsp(codes, 1), ctpsim::kNotConnected);
    api->RegisterFront(kFront);
    api->Init();
    ASSERT_TRUE(answers.WaitFor([&] { return answers.connected; }));
    EXPECT_EQ(api->SubscribeForQuoteRsp(codes, 1), 0);
    EXPECT_EQ(api->UnSubscribeForQuoteRsp(codes, 1), 0);
    EXPECT_EQ(api->ReqUserLogout(nullptr, 7), 0);
    EXPECT_EQ(api->ReqQryMulticastInstrument(nullptr, 8), 0);
    ASSERT_TRUE(answers.WaitFor([&] { return answers.errors.size() == 4; }));
    const int ids[] = {0, 0, 7, 8};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(answers.errors[i].ErrorID, ctpsim::kErrUnsupportedFunction);
        EXPECT_EQ(answers.errors[i].RequestID, ids[i]);
    }
    api->Release();
}

}  // namespace
