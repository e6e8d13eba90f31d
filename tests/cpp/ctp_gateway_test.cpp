// CTPGateway against the simulated front: the start-up chain and every field it sends, its
// failures, the contract and position loads, disconnection, the standing order requests and
// the execution reports that become events.
#include "ctp_gateway.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine_test_support.h"

namespace orvalis {
namespace {

using namespace testing_support;
using ctpsim::RequestKind;

// ---- The start-up chain ----------------------------------------------------------------------

class GatewayStart : public GatewayFixture {};

TEST_F(GatewayStart, sends_the_chain_in_order_with_every_field) {
    // One long position is set up so the chain reaches the position answer and logs its record and
    // entry.
    ctpsim::SetPosition("", "", {kDce1, 4, 1, 0, 0});
    Start();

    const std::vector<ctpsim::RequestRecord> requests = ctpsim::Requests();
    // ASSERT rather than EXPECT: the checks below index requests[0] to requests[5], which would
    // run off the end if fewer went out.
    ASSERT_EQ(RequestKinds(), (std::vector<RequestKind>{
                                  RequestKind::Authenticate, RequestKind::UserLogin,
                                  RequestKind::SettlementInfoConfirm, RequestKind::QryInstrument,
                                  RequestKind::QryTrade, RequestKind::QryInvestorPosition}));
    // RequestIDs count up from 0 in send order, one per request, over all six.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].RequestID, static_cast<int>(i)) << "request " << i;
    }

    // Each expected body starts zero-initialized and only the configured texts are put in, so any
    // other field the gateway fills makes the byte comparison fail.
    CThostFtdcReqAuthenticateField auth{};
    Put(auth.BrokerID, config.BrokerID);
    Put(auth.UserID, config.UserID);
    Put(auth.AuthCode, config.AuthCode);
    Put(auth.AppID, config.AppID);
    EXPECT_TRUE(SameBytes(std::get<CThostFtdcReqAuthenticateField>(requests[0].Body), auth));

    CThostFtdcReqUserLoginField login{};
    Put(login.BrokerID, config.BrokerID);
    Put(login.UserID, config.UserID);
    Put(login.Password, config.Password);
    EXPECT_TRUE(SameBytes(std::get<CThostFtdcReqUserLoginField>(requests[1].Body), login));

    CThostFtdcSettlementInfoConfirmField confirm{};
    Put(confirm.BrokerID, config.BrokerID);
    // The settlement confirmation's InvestorID is filled from the configured UserID.
    Put(confirm.InvestorID, config.UserID);
    EXPECT_TRUE(
        SameBytes(std::get<CThostFtdcSettlementInfoConfirmField>(requests[2].Body), confirm));

    // Every field empty: the whole instrument list.
    EXPECT_TRUE(SameBytes(std::get<CThostFtdcQryInstrumentField>(requests[3].Body),
                          CThostFtdcQryInstrumentField{}));

    // The day's fills so far, which the position answer holds.
    CThostFtdcQryTradeField trades{};
    // The trade query is bounded to the broker and investor, with every other field left empty.
    Put(trades.BrokerID, config.BrokerID);
    Put(trades.InvestorID, config.UserID);
    EXPECT_TRUE(SameBytes(std::get<CThostFtdcQryTradeField>(requests[4].Body), trades));

    CThostFtdcQryInvestorPositionField positions{};
    Put(positions.BrokerID, config.BrokerID);
    Put(positions.InvestorID, config.UserID);
    EXPECT_TRUE(
        SameBytes(std::get<CThostFtdcQryInvestorPositionField>(requests[5].Body), positions));

    // The instrument answer came back at once; the next query waited half a second.
    EXPECT_GE(requests[4].EnteredNanos - requests[3].EnteredNanos, 500'000'000);

    // The login's FrontID and SessionID end up in the standing cancel request, which names orders
    // by session.
    const ctpsim::SessionInfo session = TraderSession();
    EXPECT_EQ(gateway->ActionRequest().FrontID, session.FrontID);
    EXPECT_EQ(gateway->ActionRequest().SessionID, session.SessionID);
    // Header holds this session's trading day and API version, the pair the cache file's header is
    // checked against.
    EXPECT_EQ(std::string(gateway->Header().TradingDayText), ctpsim::GetTradingDay());
    EXPECT_EQ(std::string(gateway->Header().ApiVersion), ctpsim::kDefaultApiVersion);
    EXPECT_TRUE(gateway->IsReady());

    // Exact log of a clean start, in order and with nothing in between; the position lines show
    // the simulator's record and then the entry it became.
    const std::vector<LogLine> lines = log.Lines();
    EXPECT_EQ(
        Texts(lines),
        (std::vector<std::string>{
            "Authenticate ...",
            "CTPGateway Login ...",
            fmt::format("TradingDay:{}, UserID:{}, FrontID:{}, SessionID:{}",
                        ctpsim::GetTradingDay(), config.UserID, session.FrontID, session.SessionID),
            "OnRspSettlementInfoConfirm",
            "QryInstrument ...",
            "9 Contracts initialized",
            "OnRspQryInvestorPosition, xc2601, PosiDirection:2, Position:4, TodayPosition:1",
            "PositionEntry: Code:xc2601, Long:4, LongToday:1, Short:0, ShortToday:0",
        }));
    // A clean start writes no warning or error line.
    for (const LogLine& l : lines) EXPECT_EQ(l.Level, "INF") << l.Text;
}

// Slot i + 1 holds the i-th answered instrument, with each attribute copied from the answer and
// the code found again by LookupContract.
TEST_F(GatewayStart, registers_every_instrument_in_answer_order) {
    Start();
    const std::vector<CThostFtdcInstrumentField> instruments = TestInstruments();
    ASSERT_EQ(ContractCount(), static_cast<std::int32_t>(instruments.size()));
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        const Contract c{static_cast<std::int32_t>(i + 1)};
        EXPECT_EQ(c.Code(), instruments[i].InstrumentID);
        EXPECT_EQ(c.Exchange(), ParseMarket(instruments[i].ExchangeID));
        EXPECT_EQ(c.PriceTick(), instruments[i].PriceTick);
        EXPECT_EQ(c.Multiplier(), instruments[i].VolumeMultiple);
        EXPECT_EQ(LookupContract(instruments[i].InstrumentID), c);
    }
}

TEST_F(GatewayStart, cuts_each_text_to_its_field) {
    // Each configured text is a few bytes longer than its field can hold, so every field must be
    // cut to exactly its size less the terminator.
    config.BrokerID = "B1234567890123";         // BrokerID holds 10
    config.UserID = "U12345678901234567890";    // UserID 15, InvestorID 12
    config.AuthCode = "A12345678901234567890";  // 16
    config.AppID = std::string(40, 'p');        // 32
    config.Password = std::string(45, 'w');     // 40
    Start();
    // The same texts must be cut the same way in each request they appear in.
    const auto auth =
        std::get<CThostFtdcReqAuthenticateField>(RequestsOf(RequestKind::Authenticate)[0].Body);
    EXPECT_EQ(std::string(auth.BrokerID), "B123456789");
    EXPECT_EQ(std::string(auth.UserID), "U12345678901234");
    EXPECT_EQ(std::string(auth.AuthCode), "A123456789012345");
    EXPECT_EQ(std::string(auth.AppID), std::string(32, 'p'));
    const auto login =
        std::get<CThostFtdcReqUserLoginField>(RequestsOf(RequestKind::UserLogin)[0].Body);
    EXPECT_EQ(std::string(login.Password), std::string(40, 'w'));
    EXPECT_EQ(std::string(login.UserID), "U12345678901234");
    const auto confirm = std::get<CThostFtdcSettlementInfoConfirmField>(
        RequestsOf(RequestKind::SettlementInfoConfirm)[0].Body);
    // InvestorID is filled from the same UserID but holds only 12 bytes, so it is cut shorter than
    // UserID.
    EXPECT_EQ(std::string(confirm.InvestorID), "U12345678901");
    const auto query = std::get<CThostFtdcQryInvestorPositionField>(
        RequestsOf(RequestKind::QryInvestorPosition)[0].Body);
    EXPECT_EQ(std::string(query.BrokerID), "B123456789");
    EXPECT_EQ(std::string(query.InvestorID), "U12345678901");
    // The standing requests are cut too, not only the start-up ones.
    EXPECT_EQ(std::string(gateway->OrderRequest().InvestorID), "U12345678901");
    EXPECT_EQ(std::string(gateway->ActionRequest().BrokerID), "B123456789");
}

TEST_F(GatewayStart, fills_the_standing_requests_once_ready) {
    Start();
    // Expected standing order: broker, investor and the fields that stay the same for every order,
    // with the character codes compared exactly as they are written here.
    CThostFtdcInputOrderField order{};
    Put(order.BrokerID, config.BrokerID);
    Put(order.InvestorID, config.UserID);
    order.OrderPriceType = '2';
    order.CombHedgeFlag[0] = '1';
    order.MinVolume = 1;
    order.ContingentCondition = '1';
    order.ForceCloseReason = '0';
    EXPECT_TRUE(SameBytes(gateway->OrderRequest(), order));

    // The standing cancel request additionally carries this session's FrontID and SessionID.
    const ctpsim::SessionInfo session = TraderSession();
    CThostFtdcInputOrderActionField action{};
    Put(action.BrokerID, config.BrokerID);
    Put(action.InvestorID, config.UserID);
    action.ActionFlag = '0';
    action.FrontID = session.FrontID;
    action.SessionID = session.SessionID;
    EXPECT_TRUE(SameBytes(gateway->ActionRequest(), action));
}

// ---- Start-up failures -------------------------------------------------------------------------

struct StartFailure {
    // Name becomes the instance name; Arrange sets the simulator's failure before the start.
    const char* Name;
    std::function<void()> Arrange;
    std::string Error;              // what Start (and so InitEngine) throws
    std::vector<RequestKind> Sent;  // the requests that went out
    int Text = 0;                   // the ErrorID whose front text fills {} in Error

    // With Text nonzero the front's text for that ErrorID fills the {}; for example Text 63 gives
    // "...ErrorID:63, ErrorMsg:" followed by SimErrorText(63). Text 0 leaves Error as it is.
    std::string Expected() const {
        return Text == 0 ? Error : fmt::format(fmt::runtime(Error), SimErrorText(Text));
    }
};

// The start-up chain through `last`, for example ChainUpTo(UserLogin) = {Authenticate, UserLogin};
// a kind not in the chain yields the whole chain.
std::vector<RequestKind> ChainUpTo(RequestKind last) {
    const std::vector<RequestKind> chain = {
        RequestKind::Authenticate,  RequestKind::UserLogin, RequestKind::SettlementInfoConfirm,
        RequestKind::QryInstrument, RequestKind::QryTrade,  RequestKind::QryInvestorPosition};
    std::vector<RequestKind> out;
    for (RequestKind k : chain) {
        out.push_back(k);
        if (k == last) break;
    }
    return out;
}

class GatewayStartFailure : public GatewayFixture,
                            public ::testing::WithParamInterface<StartFailure> {};

TEST_P(GatewayStartFailure, fails_with_the_step_and_its_code_and_ends_the_session) {
    const StartFailure& c = GetParam();
    // The failure is set before Start, so it hits the first request of that kind.
    c.Arrange();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(StartError(), c.Expected());
    // Under ten seconds shows the failure was seen from the front's answer, not by waiting out the
    // start-up time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10))
        << "failed at once, not by the time-out";
    // Nothing after the failing step is sent.
    EXPECT_EQ(RequestKinds(), c.Sent);
    // Nothing of the failed session runs on: its API is released, its thread joined.
    EXPECT_FALSE(gateway->Running());
    EXPECT_TRUE(ctpsim::Sessions().empty());
    // State back at 0, not left at failure, so the same gateway can be started again.
    EXPECT_EQ(gateway->State.load(), 0) << "ready for a fresh start";
}

// Each step fails in up to three ways: the request call itself returns an error, the answer
// carries an ErrorID, or OnRspError answers in its place. In the OnRspError cases RequestID is the
// failing request's place in the chain, counted from 0: 0 for Authenticate, 1 for UserLogin, 5 for
// the position query.
INSTANTIATE_TEST_SUITE_P(
    EachStep, GatewayStartFailure,
    ::testing::Values(
        StartFailure{"authenticate_request",
                     [] { ctpsim::FailNextRequest(RequestKind::Authenticate, -2); },
                     "ReqAuthenticate error:-2", ChainUpTo(RequestKind::Authenticate)},
        StartFailure{
            "authenticate_answer", [] { ctpsim::RejectNextAnswer(RequestKind::Authenticate, 63); },
            "CTPGateway::OnRspAuthenticate, ErrorID:63, ErrorMsg:{}",
            ChainUpTo(RequestKind::Authenticate), 63},
        StartFailure{"login_request", [] { ctpsim::FailNextRequest(RequestKind::UserLogin, -2); },
                     "ReqUserLogin error:-2", ChainUpTo(RequestKind::UserLogin)},
        StartFailure{"login_answer", [] { ctpsim::RejectNextAnswer(RequestKind::UserLogin, 3); },
                     "CTPGateway::OnRspUserLogin, ErrorID:3, ErrorMsg:{}",
                     ChainUpTo(RequestKind::UserLogin), 3},
        // OnRspError answers a request instead of its own callback.
        StartFailure{"authenticate_error",
                     [] { ctpsim::RspErrorNextRequest(RequestKind::Authenticate, 63); },
                     "CTPGateway::OnRspError, ErrorID:63, ErrorMsg:{}, RequestID:0",
                     ChainUpTo(RequestKind::Authenticate), 63},
        StartFailure{"login_error", [] { ctpsim::RspErrorNextRequest(RequestKind::UserLogin, 3); },
                     "CTPGateway::OnRspError, ErrorID:3, ErrorMsg:{}, RequestID:1",
                     ChainUpTo(RequestKind::UserLogin), 3},
        StartFailure{"position_error",
                     [] { ctpsim::RspErrorNextRequest(RequestKind::QryInvestorPosition, 90); },
                     "CTPGateway::OnRspError, ErrorID:90, ErrorMsg:{}, RequestID:5",
                     ChainUpTo(RequestKind::QryInvestorPosition), 90},
        StartFailure{"settlement_request",
                     [] { ctpsim::FailNextRequest(RequestKind::SettlementInfoConfirm, -3); },
                     "ReqSettlementInfoConfirm error:-3",
                     ChainUpTo(RequestKind::SettlementInfoConfirm)},
        StartFailure{"settlement_answer",
                     [] { ctpsim::RejectNextAnswer(RequestKind::SettlementInfoConfirm, 42); },
                     "CTPGateway::OnRspSettlementInfoConfirm, ErrorID:42, ErrorMsg:{}",
                     ChainUpTo(RequestKind::SettlementInfoConfirm), 42},
        StartFailure{"instrument_request",
                     [] { ctpsim::FailNextRequest(RequestKind::QryInstrument, -1); },
                     "ReqQryInstrument error:-1", ChainUpTo(RequestKind::QryInstrument)},
        StartFailure{
            "instrument_answer", [] { ctpsim::RejectNextAnswer(RequestKind::QryInstrument, 6); },
            "CTPGateway::OnRspQryInstrument, ErrorID:6, ErrorMsg:{}",
            ChainUpTo(RequestKind::QryInstrument), 6},
        StartFailure{"position_request",
                     [] { ctpsim::FailNextRequest(RequestKind::QryInvestorPosition, -1); },
                     "ReqQryInvestorPosition error:-1",
                     ChainUpTo(RequestKind::QryInvestorPosition)},
        StartFailure{"position_answer",
                     [] { ctpsim::RejectNextAnswer(RequestKind::QryInvestorPosition, 91); },
                     "CTPGateway::OnRspQryInvestorPosition, ErrorID:91, ErrorMsg:{}",
                     ChainUpTo(RequestKind::QryInvestorPosition), 91}),
    [](const ::testing::TestParamInfo<StartFailure>& info) {
        // Instance names are taken from the case's Name.
        return std::string(info.param.Name);
    });

// A front that never answers names itself: what was last heard is in the error and the log.
TEST_F(GatewayStart, time_out_names_what_was_last_heard) {
    struct Case {
        std::function<void()> Arrange;
        std::string Error;
    };
    const Case cases[] = {
        {[] { ctpsim::SetFrontReachable(kFront, false); },
         fmt::format("CTPGateway init timeout: no connection to {}", kFront)},
        {[] { ctpsim::IgnoreNextRequest(RequestKind::Authenticate); },
         fmt::format("CTPGateway init timeout: connected to {}, no answer to ReqAuthenticate",
                     kFront)},
        {[] { ctpsim::IgnoreNextRequest(RequestKind::UserLogin); },
         fmt::format("CTPGateway init timeout: connected to {}, no answer to ReqUserLogin",
                     kFront)},
        {[] { ctpsim::IgnoreNextRequest(RequestKind::QryInvestorPosition); },
         fmt::format(
             "CTPGateway init timeout: connected to {}, no answer to ReqQryInvestorPosition",
             kFront)},
    };
    // Each case resets the simulator and the table and marks the log, so one case's time-out
    // leaves nothing behind for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Error);
        ResetSimulator();
        ResetContractTableForTest();
        log.Mark();
        c.Arrange();
        // Long enough for the whole chain (its 500 ms pause included) on a loaded machine.
        EXPECT_EQ(StartError(false, 3'000'000'000), c.Error);
        // The time-out writes one error line, the same text that Start throws.
        EXPECT_EQ(Select(log.Lines(), "ERR"), std::vector<std::string>{c.Error});
        EXPECT_FALSE(gateway->Running());
        EXPECT_TRUE(ctpsim::Sessions().empty());
    }
}

TEST_F(GatewayStart, failed_start_up_is_retried_afresh) {
    // Only the first login is rejected; the retry below goes through.
    ctpsim::RejectNextAnswer(RequestKind::UserLogin, 3);
    EXPECT_EQ(StartError(),
              "CTPGateway::OnRspUserLogin, ErrorID:3, ErrorMsg:" + SimErrorText(3));
    // A second Start on the same gateway runs the whole chain again.
    Start();  // logs in again, on a new session
    EXPECT_TRUE(gateway->IsReady());
    // One refused and one accepted login.
    EXPECT_EQ(RequestsOf(RequestKind::UserLogin).size(), 2u);
    // The standing request follows the new login's SessionID, not the failed attempt's.
    EXPECT_EQ(gateway->ActionRequest().SessionID, TraderSession().SessionID);
    EXPECT_EQ(ContractCount(), 9);
}

// Flow control refuses start-up queries now and then (-2, -3, or ErrorID 90 in the answer):
// they are sent again after a pause, and the start goes on.
struct PacedQuery {
    // Sent counts every request of that kind, refused ones included.
    const char* Name;
    std::function<void()> Arrange;
    RequestKind Kind;
    std::size_t Sent;  // requests of that kind, the refused ones included
};

class GatewayPacedStart : public GatewayFixture,
                          public ::testing::WithParamInterface<PacedQuery> {};

TEST_P(GatewayPacedStart, retries_refused_queries_after_a_pause) {
    // Flow control is on unless Arrange turns it off, so that Sent counts only the retries the
    // case causes.
    ctpsim::SetQueryFlowControl(true);
    const PacedQuery& c = GetParam();
    c.Arrange();
    ctpsim::SetPosition("", "", {kDce1, 4, 1, 0, 0});
    // An empty error means the start succeeded.
    EXPECT_EQ(StartError(), "");
    EXPECT_TRUE(gateway->IsReady());
    EXPECT_EQ(RequestsOf(c.Kind).size(), c.Sent);
    // The last attempt is the one the front took.
    EXPECT_EQ(RequestsOf(c.Kind).back().Result, 0);
    // The start went on to load positions after its retries.
    EXPECT_EQ(PositionOf(C(kDce1)), P(4, 1, 0, 0));
}

// Two refused sends then one that goes through make 3 instrument queries; one rejected answer
// makes 2; two rejected position answers make 3.
INSTANTIATE_TEST_SUITE_P(
    FlowControl, GatewayPacedStart,
    ::testing::Values(PacedQuery{"instrument_request_refused",
                                 [] {
                                     ctpsim::FailNextRequest(RequestKind::QryInstrument, -2);
                                     ctpsim::FailNextRequest(RequestKind::QryInstrument, -3);
                                 },
                                 RequestKind::QryInstrument, 3},
                      PacedQuery{"instrument_answer_asks_to_retry",
                                 [] {
                                     ctpsim::SetQueryFlowControl(false);  // counts the retry alone
                                     ctpsim::RejectNextAnswer(RequestKind::QryInstrument, 90);
                                 },
                                 RequestKind::QryInstrument, 2},
                      PacedQuery{"position_answer_asks_to_retry",
                                 [] {
                                     ctpsim::SetQueryFlowControl(false);
                                     ctpsim::RejectNextAnswer(RequestKind::QryInvestorPosition, 90);
                                     // Both rejections are queued, so the first two position
                                     // answers carry ErrorID 90 and the third succeeds.
                                     ctpsim::RejectNextAnswer(RequestKind::QryInvestorPosition, 90);
                                 },
                                 RequestKind::QryInvestorPosition, 3}),
    [](const ::testing::TestParamInfo<PacedQuery>& info) { return std::string(info.param.Name); });

TEST_F(GatewayStart, the_fronts_own_pacing_delays_the_position_query) {
    // With the front's own pacing on, a query sent too soon after the previous one is refused with
    // kTooManyPerSecond.
    ctpsim::SetQueryFlowControl(true);  // one query a second, as on a real front
    EXPECT_EQ(StartError(), "");
    // It follows the instrument answer within a second: refused at first, then sent.
    const std::vector<ctpsim::RequestRecord> sent = RequestsOf(RequestKind::QryInvestorPosition);
    // At least one refused try and one accepted one.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.front().Result, ctpsim::kTooManyPerSecond);
    EXPECT_EQ(sent.back().Result, 0);
    // The accepted position query went out a full second or more after the instrument query.
    EXPECT_GE(sent.back().EnteredNanos - RequestsOf(RequestKind::QryInstrument)[0].EnteredNanos,
              1'000'000'000);
}

TEST_F(GatewayStart, a_front_that_keeps_refusing_a_query_fails_the_start) {
    // Forty refusals are queued; the start is expected to give up on the last of them and fail
    // with its code.
    for (int i = 0; i < 40; ++i) ctpsim::FailNextRequest(RequestKind::QryInvestorPosition, -3);
    EXPECT_EQ(StartError(), "ReqQryInvestorPosition error:-3");
    // Every try is counted: exactly 40 went out, none after the last refusal.
    EXPECT_EQ(RequestsOf(RequestKind::QryInvestorPosition).size(), 40u);
    // Each refusal is logged at INF as a retry, not as an error.
    EXPECT_TRUE(log.Has("INF",
                        "ReqQryInvestorPosition refused by flow control (-3), sent again "
                        "shortly"));
}

TEST_F(GatewayStart, full_contract_table_fails_the_start_with_its_message) {
    // 39,995 contracts already: the fifth of the nine answered instruments does not fit.
    for (int i = 0; ContractCount() < kContractSlots - 5; ++i) {
        AddContract(fmt::format("filler{}", i), Market::SHFE, 1.0, 1);
    }
    // Four of the nine answered instruments take slots 39,996 to 39,999, and the fifth overflows
    // the table, which fails the start with the table's own message.
    EXPECT_EQ(StartError(), "too many contracts");
    // The table is left full, holding kContractSlots - 1 contracts.
    EXPECT_EQ(ContractCount(), kContractSlots - 1);
    // Nothing after the instrument answer is sent once the start has failed.
    EXPECT_TRUE(RequestsOf(RequestKind::QryInvestorPosition).empty());
}

// ---- Exchanges ---------------------------------------------------------------------------------

TEST(ParseMarket, matches_exchange_ids_exactly) {
    // Only the exact upper-case names map to a market; case, trailing blanks, a prefix, an empty
    // text and unknown exchanges give OTHER, and so does "OTHER" itself.
    const std::pair<const char*, Market> table[] = {
        {"OTHER", Market::OTHER}, {"CFFEX", Market::CFFEX}, {"CZCE", Market::CZCE},
        {"DCE", Market::DCE},     {"GFEX", Market::GFEX},   {"INE", Market::INE},
        {"SHFE", Market::SHFE},   {"shfe", Market::OTHER},  {"SHFE ", Market::OTHER},
        {"SHF", Market::OTHER},   {"", Market::OTHER},      {"NYMEX", Market::OTHER},
    };
    for (const auto& [text, market] : table)
        EXPECT_EQ(ParseMarket(text), market) << '"' << text << '"';
}

TEST_F(GatewayStart, skips_unknown_exchanges_with_an_error_line_and_keeps_options) {
    std::vector<CThostFtdcInstrumentField> list = TestInstruments();
    // Made as SHFE, then its exchange is overwritten, so only the ExchangeID differs from a valid
    // instrument.
    CThostFtdcInstrumentField other = ctpsim::MakeInstrument({"zz2601", "SHFE", 1.0, 1});
    Put(other.ExchangeID, "OTHER");
    CThostFtdcInstrumentField foreign = ctpsim::MakeInstrument({"CL2601", "SHFE", 0.01, 1000});
    Put(foreign.ExchangeID, "NYMEX");
    CThostFtdcInstrumentField option = ctpsim::MakeInstrument({"xc2601-C-1000", "DCE", 0.5, 10});
    // An instrument with another ProductClass on a known exchange must still be registered.
    option.ProductClass = '2';
    // Placed inside the answer, so a skipped instrument must not stop the ones after it from
    // registering.
    list.insert(list.begin() + 2, other);
    list.push_back(foreign);
    list.push_back(option);
    ctpsim::SetInstruments(list);

    Start();
    // Nine plus the option make 10; the two unknown-exchange instruments are skipped and get no
    // slot.
    EXPECT_EQ(ContractCount(), 10);
    EXPECT_EQ(LookupContract("zz2601"), Contract{});
    EXPECT_EQ(LookupContract("CL2601"), Contract{});
    EXPECT_EQ(LookupContract("xc2601-C-1000").Exchange(), Market::DCE);
    // One error line per skipped instrument, in answer order, naming the exchange and then the
    // code.
    EXPECT_EQ(Select(log.Lines(), "ERR"),
              (std::vector<std::string>{"Unknown Exchange OTHER, zz2601",
                                        "Unknown Exchange NYMEX, CL2601"}));
    EXPECT_TRUE(log.Has("INF", "10 Contracts initialized"));
}

// ---- Positions ---------------------------------------------------------------------------------

TEST_F(GatewayStart, loads_positions_of_both_broker_shapes) {
    // SHFE and INE answer today's and older lots as two records per direction.
    ctpsim::SetPosition("", "", {kShfe1, 5, 2, 3, 3});
    // Short-only, older lots only.
    ctpsim::SetPosition("", "", {kIne, 0, 0, 2, 0});
    ctpsim::SetPosition("", "", {kDce1, 4, 1, 0, 0});
    Start();

    // Each contract's position equals what the simulator holds; a contract with no record stays
    // flat.
    EXPECT_EQ(PositionOf(C(kShfe1)), P(5, 2, 3, 3));
    EXPECT_EQ(PositionOf(C(kIne)), P(0, 0, 2, 0));
    EXPECT_EQ(PositionOf(C(kDce1)), P(4, 1, 0, 0));
    EXPECT_EQ(PositionOf(C(kShfe2)), P(0, 0, 0, 0));
    for (const char* code : {kShfe1, kIne, kDce1}) {
        EXPECT_EQ(PositionOf(C(code)), SimPosition(code)) << code;
    }

    const std::vector<LogLine> lines = log.Lines();
    // Sorted, since the test does not depend on the order the records arrive in. kShfe1 comes back
    // as three records: two long ones (3 older and 2 of today) and one short.
    std::vector<std::string> records = Select(lines, "INF", "OnRspQryInvestorPosition, ");
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records,
              (std::vector<std::string>{
                  "OnRspQryInvestorPosition, xa2601, PosiDirection:2, Position:2, TodayPosition:2",
                  "OnRspQryInvestorPosition, xa2601, PosiDirection:2, Position:3, TodayPosition:0",
                  "OnRspQryInvestorPosition, xa2601, PosiDirection:3, Position:3, TodayPosition:3",
                  "OnRspQryInvestorPosition, xb2601, PosiDirection:3, Position:2, TodayPosition:0",
                  "OnRspQryInvestorPosition, xc2601, PosiDirection:2, Position:4, TodayPosition:1",
              }));
    // One entry per contract with a position, after the records are summed.
    std::vector<std::string> entries = Select(lines, "INF", "PositionEntry: ");
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{
                           "PositionEntry: Code:xa2601, Long:5, LongToday:2, Short:3, ShortToday:3",
                           "PositionEntry: Code:xb2601, Long:0, LongToday:0, Short:2, ShortToday:0",
                           "PositionEntry: Code:xc2601, Long:4, LongToday:1, Short:0, ShortToday:0",
                       }));
}

// The position callback driven directly, on a gateway that was never started.
class PositionAnswer : public ::testing::Test {
  protected:
    // Two known contracts are enough for the callback to map codes to slots.
    void SetUp() override {
        ResetContractTableForTest();
        AddContract(kShfe1, Market::SHFE, 1.0, 10);
        AddContract(kDce1, Market::DCE, 1.0, 10);
    }
    void TearDown() override { ResetContractTableForTest(); }

    // Builds one broker position record with only the fields the callback reads.
    static CThostFtdcInvestorPositionField Record(const char* code, char direction, char date,
                                                  int position, int today) {
        CThostFtdcInvestorPositionField r{};
        Put(r.InstrumentID, code);
        r.PosiDirection = direction;
        r.PositionDate = date;
        r.Position = position;
        r.TodayPosition = today;
        return r;
    }

    // Every record carries RequestID 4 and only the last one is flagged as last.
    void Answer(std::vector<CThostFtdcInvestorPositionField> records) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            gateway.OnRspQryInvestorPosition(&records[i], nullptr, 4, i + 1 == records.size());
        }
    }

    CTPGateway gateway;
    // Each test writes to its own fresh log file.
    LogReader log = UseFreshLogFile("positions.log");
};

TEST_F(PositionAnswer, sums_the_records_of_one_contract_and_direction) {
    SetEnginePosition(C(kShfe1), 9, 9, 1, 1);  // whatever the slot held before is replaced
    // kShfe1 long: Position 2 + 3 = 5, TodayPosition 2 + 0 = 2; short: 4 and 0. kDce1 long: 4 and
    // 1. The sums replace whatever the slots held before.
    Answer({Record(kShfe1, '2', '1', 2, 2), Record(kShfe1, '2', '2', 3, 0),
            Record(kShfe1, '3', '2', 4, 0), Record(kDce1, '2', '1', 4, 1)});
    EXPECT_EQ(PositionOf(C(kShfe1)), P(5, 2, 4, 0));
    EXPECT_EQ(PositionOf(C(kDce1)), P(4, 1, 0, 0));
    // The last record made the gateway ready.
    EXPECT_EQ(gateway.State.load(), 1);

    // The next answer (after a reconnection) leaves the positions to the main thread: it
    // hands the broker's figures over, summed per contract, and closes them.
    gateway.RecordLoginForTest(1, 7);
    // The broker's figures this time are kShfe1 long 1 + 2 = 3 with today 0 + 2 = 2, and kDce1
    // long 2 (today 2) and short 1 (today 1).
    Answer({Record(kShfe1, '2', '2', 1, 0), Record(kShfe1, '2', '1', 2, 2),
            Record(kDce1, '2', '1', 2, 2), Record(kDce1, '3', '1', 1, 1)});
    // The table still holds the first answer's figures: after readiness the callback no longer
    // writes positions.
    EXPECT_EQ(PositionOf(C(kShfe1)), P(5, 2, 4, 0));
    EXPECT_EQ(PositionOf(C(kDce1)), P(4, 1, 0, 0));
    std::vector<std::string> events;
    // The new figures arrive as events instead, one per contract and then an end event carrying
    // the login's SessionID.
    gateway.Drain([&](const Event& e) {
        if (const auto* b = std::get_if<BrokerPosition>(&e)) {
            events.push_back(fmt::format("{} {}", b->Instrument, b->Figure));
        } else if (const auto* end = std::get_if<BrokerPositionsEnd>(&e)) {
            events.push_back(fmt::format("end {}", end->SessionID));
        }
    });
    EXPECT_EQ(events, (std::vector<std::string>{"xa2601 " + P(3, 2, 0, 0),
                                                "xc2601 " + P(2, 2, 1, 1), "end 7"}));
    EXPECT_TRUE(gateway.TradingUp());
}

TEST_F(PositionAnswer, ignores_net_direction_and_puts_unknown_codes_in_slot_zero) {
    // PosiDirection '1' is skipped entirely; a code not in the table lands on the null contract's
    // slot.
    Answer({Record(kShfe1, '1', '1', 7, 7), Record("nosuch", '2', '1', 3, 1)});
    EXPECT_EQ(PositionOf(C(kShfe1)), P(0, 0, 0, 0));
    EXPECT_EQ(PositionOf(Contract{}), P(3, 1, 0, 0));
    // The null slot is cleared again.
    ZeroPosition(Contract{});
}

TEST_F(PositionAnswer, is_ready_on_the_last_record_with_or_without_one) {
    CThostFtdcInvestorPositionField r = Record(kDce1, '2', '1', 1, 1);
    // Not the last record: the position is applied but the gateway is not ready yet.
    gateway.OnRspQryInvestorPosition(&r, nullptr, 4, false);
    EXPECT_EQ(gateway.State.load(), 0);
    // A last callback with no record still completes the load; only the call that had a record
    // logs a line.
    gateway.OnRspQryInvestorPosition(nullptr, nullptr, 4, true);
    EXPECT_EQ(gateway.State.load(), 1);
    EXPECT_EQ(Select(log.Lines(), "INF", "OnRspQryInvestorPosition").size(), 1u);

    CTPGateway empty;
    // An answer with no record at all makes a fresh gateway ready too.
    empty.OnRspQryInvestorPosition(nullptr, nullptr, 4, true);
    EXPECT_EQ(empty.State.load(), 1);
}

TEST_F(PositionAnswer, fails_the_start_on_an_empty_table_or_an_error) {
    ResetContractTableForTest();
    CThostFtdcInvestorPositionField r = Record(kDce1, '2', '1', 1, 1);
    // On an empty table the lookup fails; the callback turns that into a failed start instead of
    // letting it escape.
    gateway.OnRspQryInvestorPosition(&r, nullptr, 4, true);  // must not throw
    EXPECT_EQ(gateway.State.load(), -1);
    // The failure message is the lookup's own text.
    EXPECT_EQ(gateway.Message(), "Contracts uninitialized");

    // A later record that loads does not turn the failed start-up ready.
    AddContract(kDce1, Market::DCE, 1.0, 10);
    CThostFtdcInvestorPositionField last = Record(kDce1, '2', '1', 1, 1);
    // The failed state is sticky: even a record that now loads cannot turn it into readiness.
    gateway.OnRspQryInvestorPosition(&last, nullptr, 4, true);
    EXPECT_EQ(gateway.State.load(), -1);

    CTPGateway rejected;
    CThostFtdcRspInfoField info{};
    info.ErrorID = 7;
    Put(info.ErrorMsg, "CTP:\xB2\xE9\xD1\xAF");  // 查询 in GB18030
    // An ErrorID on the answer fails the start too.
    rejected.OnRspQryInvestorPosition(nullptr, &info, 4, true);
    EXPECT_EQ(rejected.State.load(), -1);
    // The message carries the front's text converted to UTF-8.
    EXPECT_EQ(rejected.Message(),
              "CTPGateway::OnRspQryInvestorPosition, ErrorID:7, ErrorMsg:CTP:查询");
}

TEST(InstrumentAnswer, full_table_fails_the_start_without_throwing) {
    ResetContractTableForTest();
    // Fills the table until it is full at kContractSlots - 1 contracts.
    for (int i = 0; ContractCount() < kContractSlots - 1; ++i) {
        AddContract(fmt::format("filler{}", i), Market::SHFE, 1.0, 1);
    }
    CTPGateway gateway;
    CThostFtdcInstrumentField r = ctpsim::MakeInstrument({"xa2601", "SHFE", 1.0, 10});
    // Not the last record, yet the overflow fails the start at once without throwing into the
    // caller's thread.
    gateway.OnRspQryInstrument(&r, nullptr, 3, false);
    EXPECT_EQ(gateway.State.load(), -1);
    EXPECT_EQ(gateway.Message(), "too many contracts");
    // The full table is cleared so that later tests start empty.
    ResetContractTableForTest();
}

// ---- Disconnection -----------------------------------------------------------------------------

TEST_F(GatewayStart, disconnection_logs_the_reason_and_raises_the_stop_flag) {
    Start();
    ASSERT_FALSE(StopRequested());
    // Disconnect returns the number of sessions cut: the one trader session.
    EXPECT_EQ(ctpsim::Disconnect(ctpsim::SessionKind::Trader, ctpsim::kReasonHeartbeatTimeout), 1);
    // The callback runs on the API's thread, so the flag is polled rather than read once.
    EXPECT_TRUE(WaitUntil([] { return StopRequested(); }));
    // The reason appears in the log as its number.
    EXPECT_TRUE(log.Has("ERR", "CTPGateway::OnFrontDisconnected, Reason:8193"));
}

// A start-up cut short by the front or by Ctrl+C fails with its cause, at once.
TEST_F(GatewayStart, start_up_cut_short_fails_with_its_cause) {
    struct Case {
        std::function<void()> Cut;
        std::string Error;
        bool Stopped;  // StopFlag set afterwards
    };
    const Case cases[] = {
        {[] { ctpsim::Disconnect(ctpsim::SessionKind::Trader, ctpsim::kReasonReadFailure); },
         "CTPGateway::OnFrontDisconnected, Reason:4097", false},
        {[] { RequestStop(StopCause::Interrupt); }, "CTPGateway start-up interrupted by Ctrl+C",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Error);
        ResetSimulator();
        // The Ctrl+C case sets the stop flag, so it is cleared before each case.
        ResetStopFlagForTest();
        // The login gets no answer, so the start waits until the cut arrives.
        ctpsim::IgnoreNextRequest(RequestKind::UserLogin);  // the chain stalls after the login
        std::optional<std::string> error;
        // StartError runs on another thread with a 60-second time-out, so only the cut can end it
        // quickly.
        std::thread starter([&] { error = StartError(false, 60'000'000'000); });
        // Waiting for the login request makes the cut land while the start is waiting for its
        // answer.
        ASSERT_TRUE(WaitUntil([&] { return !RequestsOf(RequestKind::UserLogin).empty(); }));
        const auto cut = std::chrono::steady_clock::now();
        c.Cut();
        starter.join();
        // Done within five seconds of the cut, far less than the time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - cut, std::chrono::seconds(5));
        EXPECT_EQ(error, c.Error);
        // Only Ctrl+C leaves the stop flag set; a disconnection during start-up fails the start
        // without raising it.
        EXPECT_EQ(StopRequested(), c.Stopped);
        EXPECT_FALSE(gateway->Running());
        EXPECT_TRUE(ctpsim::Sessions().empty());
    }
    // Both causes were logged as errors.
    EXPECT_TRUE(log.Has("ERR", "CTPGateway::OnFrontDisconnected, Reason:4097"));
    EXPECT_TRUE(log.Has("ERR", "CTPGateway start-up interrupted by Ctrl+C"));
}

TEST_F(GatewayStart, reconnection_logs_in_again_and_leaves_engine_state_to_the_main_thread) {
    ctpsim::SetPosition("", "", {kShfe1, 5, 2, 0, 0});
    Start();
    const ctpsim::SessionInfo first = TraderSession();
    // Copied so the standing cancel request after recovery can be compared with what it was
    // before.
    const CThostFtdcInputOrderActionField identity = gateway->ActionRequest();
    // From readiness on the positions are the main thread's: no recovery writes them.
    SetEnginePosition(C(kShfe1), 4, 1, 0, 0);
    // The contract count from the first start, which recovery must not change.
    const std::int32_t contracts = ContractCount();
    // Start-up events are drained, so the events read below come from the recovery alone.
    TakeEvents(*gateway);
    ctpsim::ClearRequests();
    ctpsim::Disconnect(ctpsim::SessionKind::Trader, ctpsim::kReasonReadFailure);
    ASSERT_TRUE(WaitUntil([] { return StopRequested(); }));
    // While the session is down the gateway does not report trading as up.
    EXPECT_FALSE(gateway->TradingUp());
    EXPECT_EQ(ctpsim::Reconnect(ctpsim::SessionKind::Trader), 1);
    ASSERT_TRUE(WaitUntil([&] { return gateway->TradingUp(); }));
    // The recovery chain repeats authentication, login and confirmation, then queries orders,
    // trades and positions; no instrument query, since the table is kept.
    EXPECT_EQ(RequestKinds(),
              (std::vector<RequestKind>{RequestKind::Authenticate, RequestKind::UserLogin,
                                        RequestKind::SettlementInfoConfirm, RequestKind::QryOrder,
                                        RequestKind::QryTrade, RequestKind::QryInvestorPosition}));
    // A new login is a new session; the standing requests stay as the main thread has them.
    EXPECT_NE(TraderSession().SessionID, first.SessionID);
    // CurrentSessionId follows the new session.
    EXPECT_EQ(gateway->CurrentSessionId().SessionID, TraderSession().SessionID);
    // The standing cancel request is left as it was, with the first session's identity still in
    // it.
    EXPECT_TRUE(SameBytes(gateway->ActionRequest(), identity));
    EXPECT_EQ(ContractCount(), contracts);
    // The position the main thread set stays as set.
    EXPECT_EQ(PositionOf(C(kShfe1)), P(4, 1, 0, 0));
    // The broker's figures travel to the main thread on the ring.
    std::vector<std::string> figures;
    // The broker's position for kShfe1 arrives as an event followed by an end marker.
    for (const Event& e : TakeEvents(*gateway)) {
        if (const auto* b = std::get_if<BrokerPosition>(&e)) {
            figures.push_back(fmt::format("{} {}", b->Instrument, b->Figure));
        } else if (std::holds_alternative<BrokerPositionsEnd>(e)) {
            figures.push_back("end");
        }
    }
    EXPECT_EQ(figures, (std::vector<std::string>{"xa2601 " + P(5, 2, 0, 0), "end"}));
    // The recovery line names the old FrontID and the new SessionID.
    EXPECT_TRUE(log.Has("INF", fmt::format("CTPGateway recovered, FrontID:{}, SessionID:{}",
                                           first.FrontID, TraderSession().SessionID)));
}

// A login refused after a reconnection: for a cause that does not pass by itself, the
// session ends for good and no login is tried again (fronts lock an account after repeated
// failures); any other cause leaves the next reconnection to log in again.
struct ReloginRefusal {
    // Kind is the request refused on relogin; Error is the ErrorID put in its answer.
    const char* Name;
    RequestKind Kind;
    int Error;
    bool AsRspError;      // answered by OnRspError instead of the request's own callback
    const char* Gb18030;  // the front's text
    const char* Utf8;     // the same, as logged
    const char* Logged;   // "{}" for the text
    // Whether this refusal must end the session with no further login.
    bool ForGood;
};

class GatewayRelogin : public GatewayFixture,
                       public ::testing::WithParamInterface<ReloginRefusal> {};

TEST_P(GatewayRelogin, ends_the_session_for_good_only_when_the_refusal_stays) {
    const ReloginRefusal& c = GetParam();
    ctpsim::SetReconnectDelay(0);  // only this test reconnects
    Start();
    // The front's text for this ErrorID, as the rejection will carry it.
    ctpsim::SetErrorText(c.Error, c.Gb18030);
    ctpsim::Disconnect(ctpsim::SessionKind::Trader, ctpsim::kReasonReadFailure);
    ASSERT_TRUE(WaitUntil([] { return StopRequested(); }));
    // The refusal is armed only after the disconnection, so that it hits the relogin and not the
    // first start.
    if (c.AsRspError) {
        ctpsim::RspErrorNextRequest(c.Kind, c.Error);
    } else {
        ctpsim::RejectNextAnswer(c.Kind, c.Error);
    }
    ctpsim::ClearRequests();
    // Requests and log are reset, so the checks below see the relogin attempt alone.
    log.Mark();
    ASSERT_EQ(ctpsim::Reconnect(ctpsim::SessionKind::Trader), 1);
    // The expected cause: Logged with the UTF-8 text in place of {}.
    const std::string cause = fmt::format(fmt::runtime(c.Logged), c.Utf8);
    if (!c.ForGood) {
        // A passing cause logs a recovery failure but keeps the session, and the next reconnection
        // logs in.
        ASSERT_TRUE(WaitUntil(
            [&] { return !Select(log.Lines(), "ERR", "CTPGateway recovery failed").empty(); }));
        EXPECT_FALSE(gateway->SessionEnded());
        ctpsim::Disconnect(ctpsim::SessionKind::Trader, ctpsim::kReasonReadFailure);
        ASSERT_EQ(ctpsim::Reconnect(ctpsim::SessionKind::Trader), 1);
        EXPECT_TRUE(WaitUntil([&] { return gateway->TradingUp(); })) << "logged in again";
        return;
    }
    ASSERT_TRUE(WaitUntil([&] { return gateway->SessionEnded(); }));
    const std::string ended = fmt::format(
        "CTPGateway: the login after a reconnection was refused ({}); no further login is "
        "attempted, as a front locks an account after repeated failed logins: correct the "
        "configuration and start a new process",
        cause);
    EXPECT_EQ(gateway->EndReason(), ended);
    EXPECT_TRUE(log.Has("ERR", ended));
    EXPECT_FALSE(gateway->TradingUp());
    // Everything sent up to the refused request, which must stay the last one sent.
    const std::vector<RequestKind> refusedLogin = RequestKinds();

    // The front comes back, again and again: no further login goes out.
    for (int i = 0; i < 2; ++i) {
        // The front reconnects twice more, and each time the gateway declines to log in.
        ctpsim::Disconnect(ctpsim::SessionKind::Trader, ctpsim::kReasonReadFailure);
        ASSERT_EQ(ctpsim::Reconnect(ctpsim::SessionKind::Trader), 1);
    }
    // One warning per reconnection.
    ASSERT_TRUE(WaitUntil([&] {
        return Select(log.Lines(), "WRN", "CTPGateway::OnFrontConnected: no login").size() == 2;
    }));
    // Not a single request after the refused one.
    EXPECT_EQ(RequestKinds(), refusedLogin);
    EXPECT_EQ(refusedLogin.back(), c.Kind);
    // A second InitEngine keeps the running session: it raises the same cause at once.
    EXPECT_EQ(StartError(), ended);
}

// Every refusal ends the session for good except ErrorID 8. In the OnRspError case RequestID 7
// follows from the count: 0 to 5 went to the first start's chain, 6 to the relogin's
// authentication, 7 to its login.
INSTANTIATE_TEST_SUITE_P(
    EachCause, GatewayRelogin,
    ::testing::Values(
        ReloginRefusal{"wrong_password", RequestKind::UserLogin, 3, false,
                       "CTP:\xB2\xBB\xBA\xCF\xB7\xA8\xB5\xC4\xB5\xC7\xC2\xBC",
                       "CTP:不合法的登录", "CTPGateway::OnRspUserLogin, ErrorID:3, ErrorMsg:{}",
                       true},
        ReloginRefusal{"wrong_investor", RequestKind::UserLogin, 48, false,
                       "CTP:\xCE\xDE\xD0\xA7\xB5\xC4\xCD\xB6\xD7\xCA\xD5\xDF\xBB\xF2"
                       "\xD5\xDF\xC3\xDC\xC2\xEB",
                       "CTP:无效的投资者或者密码",
                       "CTPGateway::OnRspUserLogin, ErrorID:48, ErrorMsg:{}", true},
        ReloginRefusal{"authentication", RequestKind::Authenticate, 63, false,
                       "CTP:\xBF\xCD\xBB\xA7\xB6\xCB\xC8\xCF\xD6\xA4\xCA\xA7\xB0\xDC",
                       "CTP:客户端认证失败",
                       "CTPGateway::OnRspAuthenticate, ErrorID:63, ErrorMsg:{}", true},
        ReloginRefusal{"logins_forbidden", RequestKind::UserLogin, 75, false,
                       "CTP:\xC1\xAC\xD0\xF8\xB5\xC7\xC2\xBC\xCA\xA7\xB0\xDC\xB4\xCE"
                       "\xCA\xFD\xB3\xAC\xCF\xDE\xA3\xAC\xB5\xC7\xC2\xBC\xB1\xBB\xBD"
                       "\xFB\xD6\xB9",
                       "CTP:连续登录失败次数超限，登录被禁止",
                       "CTPGateway::OnRspUserLogin, ErrorID:75, ErrorMsg:{}", true},
        ReloginRefusal{"wrong_password_by_rsp_error", RequestKind::UserLogin, 3, true,
                       "CTP:bad login", "CTP:bad login",
                       "CTPGateway::OnRspError, ErrorID:3, ErrorMsg:{}, RequestID:7", true},
        // A front not active yet (8) comes back by itself: the next reconnection logs in.
        ReloginRefusal{"front_not_active", RequestKind::UserLogin, 8, false, "CTP:not active",
                       "CTP:not active", "CTPGateway::OnRspUserLogin, ErrorID:8, ErrorMsg:{}",
                       false}),
    [](const ::testing::TestParamInfo<ReloginRefusal>& info) {
        return std::string(info.param.Name);
    });

// ---- Orders and cancels ------------------------------------------------------------------------

struct OrderCase {
    // Type, Flag, Size and Ref are the inputs; the four characters, Volume and RefText are what
    // the sent request must hold.
    OrderType Type;
    TradeFlag Flag;
    std::int32_t Size;
    std::int32_t Ref;
    char Direction;
    char Offset;
    char TimeCondition;
    char VolumeCondition;
    int Volume;
    const char* RefText;
};

TEST_F(GatewayStart, send_order_fills_the_standing_request_per_order) {
    Start();
    ctpsim::SetAutoMatching(false);
    // Only the orders below are compared.
    ctpsim::ClearRequests();
    // A negative Size becomes the other Direction with its absolute value as the volume: -3 goes
    // as Direction '1' and Volume 3, and -2147483647 as 2147483647. Size 0 goes out as Volume 0,
    // and the reference goes out as its decimal text.
    const OrderCase cases[] = {
        {OrderType::GFD, TradeFlag::Open, 2, 1, '0', '0', '3', '1', 2, "1"},
        {OrderType::FAK, TradeFlag::CloseToday, -3, 2, '1', '3', '1', '1', 3, "2"},
        {OrderType::FOK, TradeFlag::Close, 1, 3, '0', '1', '1', '3', 1, "3"},
        {OrderType::GFD, TradeFlag::CloseYesterday, -1, 4, '1', '4', '3', '1', 1, "4"},
        {OrderType::FAK, TradeFlag::Open, 0, 5, '1', '0', '1', '1', 0, "5"},
        {OrderType::FOK, TradeFlag::Open, 5, 2147483647, '0', '0', '1', '3', 5, "2147483647"},
        {OrderType::GFD, TradeFlag::Open, -2147483647, -12, '1', '0', '3', '1', 2147483647, "-12"},
        // The lowest int32 has no size to send; it goes out as it is, for the broker to refuse.
        {OrderType::GFD, TradeFlag::Open, INT32_MIN, INT32_MIN, '1', '0', '3', '1', INT32_MIN,
         "-2147483648"},
        {OrderType::GFD, TradeFlag::Open, 1, 0, '0', '0', '3', '1', 1, "0"},
    };
    // The expected body starts from the standing request, so every field SendOrder does not set
    // for an order must keep its standing value.
    CThostFtdcInputOrderField expected = gateway->OrderRequest();
    for (const OrderCase& c : cases) {
        NewOrder r;
        r.Instrument = C(kShfe1);
        r.Size = c.Size;
        r.Price = 1001.0;
        r.Type = c.Type;
        r.Flag = TradeFlag::Auto;  // the flag sent is the argument, never the request's
        // SendOrder returns 0 for each order.
        EXPECT_EQ(gateway->SendOrder(r, c.Flag, c.Ref), 0);
    }
    const std::vector<ctpsim::RequestRecord> sent = RequestsOf(RequestKind::OrderInsert);
    ASSERT_EQ(sent.size(), std::size(cases));
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const OrderCase& c = cases[i];
        // Every per-order field is written again on each pass, so nothing of the previous case
        // carries over into the expected body.
        Put(expected.InstrumentID, kShfe1);
        Put(expected.ExchangeID, "SHFE");
        expected.Direction = c.Direction;
        expected.CombOffsetFlag[0] = c.Offset;
        expected.LimitPrice = 1001.0;
        expected.VolumeTotalOriginal = c.Volume;
        expected.TimeCondition = c.TimeCondition;
        expected.VolumeCondition = c.VolumeCondition;
        Put(expected.OrderRef, c.RefText);
        EXPECT_TRUE(SameBytes(std::get<CThostFtdcInputOrderField>(sent[i].Body), expected))
            << "case " << i;
        // RequestIDs 0 to 5 went to the start-up chain, so the orders take 6 onward, one each.
        EXPECT_EQ(sent[i].RequestID, 6 + static_cast<int>(i)) << "one request id per request";
    }
}

// Each order and cancel names its contract's exchange, as fronts from 6.5.1 on require; the
// simulated front refuses one without (147) and one naming another exchange.
TEST_F(GatewayStart, orders_and_cancels_name_the_exchange_of_their_contract) {
    Start();
    ctpsim::SetAutoMatching(false);
    ctpsim::ClearRequests();
    const std::vector<CThostFtdcInstrumentField> instruments = TestInstruments();
    std::int32_t ref = 0;
    for (const CThostFtdcInstrumentField& i : instruments) {
        NewOrder r;
        r.Instrument = C(i.InstrumentID);
        r.Size = 1;
        // 1000 ticks keeps the price on the contract's tick grid.
        r.Price = 1000 * r.Instrument.PriceTick();
        // References count up from 1, one per order, and each cancel names the order just sent.
        ASSERT_EQ(gateway->SendOrder(r, TradeFlag::Open, ++ref), 0);
        Order o;
        o.Instrument = r.Instrument;
        o.Ref = ref;
        ASSERT_EQ(gateway->SendCancel(o), 0);
    }
    const std::vector<ctpsim::RequestRecord> orders = RequestsOf(RequestKind::OrderInsert);
    const std::vector<ctpsim::RequestRecord> cancels = RequestsOf(RequestKind::OrderAction);
    ASSERT_EQ(orders.size(), instruments.size());
    ASSERT_EQ(cancels.size(), instruments.size());
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        SCOPED_TRACE(instruments[i].InstrumentID);
        const auto& order = std::get<CThostFtdcInputOrderField>(orders[i].Body);
        const auto& cancel = std::get<CThostFtdcInputOrderActionField>(cancels[i].Body);
        // Both the order and its cancel carry the answered ExchangeID.
        EXPECT_TRUE(SameBytes(order.ExchangeID, instruments[i].ExchangeID));
        EXPECT_TRUE(SameBytes(cancel.ExchangeID, instruments[i].ExchangeID));
    }
    // Every order was taken and every cancel found its order: each named the right exchange.
    std::vector<Event> events;
    // Events arrive on the API's thread, so they are gathered across polls until there is one
    // canceled report per instrument.
    ASSERT_TRUE(WaitUntil([&] {
        for (const Event& e : TakeEvents(*gateway)) events.push_back(e);
        return std::count_if(events.begin(), events.end(), [](const Event& e) {
                   const auto* r = std::get_if<Report>(&e);
                   return r != nullptr && r->Status == OrderStatus::Canceled;
               }) == static_cast<std::ptrdiff_t>(instruments.size());
    }));
    for (const Event& e : events) {
        // No cancel was refused.
        EXPECT_FALSE(std::holds_alternative<CancelReject>(e));
        if (const auto* r = std::get_if<Report>(&e)) {
            EXPECT_EQ(r->Error, 0);
        }
    }

    // The null contract names no exchange: the front refuses the order for it.
    ctpsim::ClearRequests();
    // Instrument is left unset, so the order is for the null contract, as the comment above
    // describes.
    NewOrder none;
    none.Size = 1;
    none.Price = 1;
    ASSERT_EQ(gateway->SendOrder(none, TradeFlag::Open, ++ref), 0);
    const auto inserts = RequestsOf(RequestKind::OrderInsert);
    ASSERT_EQ(inserts.size(), 1u);
    // The null contract gives an empty ExchangeID.
    EXPECT_EQ(std::string(std::get<CThostFtdcInputOrderField>(inserts[0].Body).ExchangeID), "");
    const std::vector<Event> refused = TakeEvents(*gateway, 1);
    ASSERT_EQ(refused.size(), 1u);
    // The front answers with ErrorID 147, which arrives as a report on the order.
    EXPECT_EQ(std::get<Report>(refused[0]).Error, 147);
}

TEST_F(GatewayStart, send_cancel_names_the_order_by_session_and_reference) {
    Start();
    ctpsim::ClearRequests();
    Order o;
    o.Instrument = C(kDce2);
    o.Ref = 42;
    EXPECT_EQ(gateway->SendCancel(o), 0);
    const std::vector<ctpsim::RequestRecord> sent = RequestsOf(RequestKind::OrderAction);
    ASSERT_EQ(sent.size(), 1u);
    // The expected body is the standing cancel request plus the contract's code and exchange and
    // the order's reference; OrderSysID stays empty, so the order is named by session and
    // reference alone.
    CThostFtdcInputOrderActionField expected = gateway->ActionRequest();
    Put(expected.InstrumentID, kDce2);
    Put(expected.ExchangeID, "DCE");
    Put(expected.OrderRef, "42");
    EXPECT_TRUE(SameBytes(std::get<CThostFtdcInputOrderActionField>(sent[0].Body), expected));
    EXPECT_EQ(std::string(expected.OrderSysID), "");
    // The first request after the start-up chain's six takes RequestID 6.
    EXPECT_EQ(sent[0].RequestID, 6);
}

// ---- Execution reports -------------------------------------------------------------------------

CThostFtdcOrderField OrderReturn(const char* code, const char* exchange, const char* ref,
                                 const char* sysId, char status, char direction, int traded,
                                 int front, int session) {
    // VolumeTotalOriginal is always 3 and VolumeTotal is 3 - traded, for example traded 2 leaves
    // 1, as the log check below expects.
    CThostFtdcOrderField o{};
    Put(o.BrokerID, ctpsim::kDefaultBrokerID);
    Put(o.InvestorID, ctpsim::kDefaultUserID);
    Put(o.InstrumentID, code);
    Put(o.ExchangeID, exchange);
    Put(o.OrderRef, ref);
    Put(o.OrderSysID, sysId);
    o.OrderStatus = status;
    o.Direction = direction;
    o.VolumeTotalOriginal = 3;
    o.VolumeTraded = traded;
    o.VolumeTotal = 3 - traded;
    o.FrontID = front;
    o.SessionID = session;
    return o;
}

CThostFtdcTradeField TradeReturn(const char* code, const char* exchange, const char* ref,
                                 const char* sysId, char direction, char offset, double price,
                                 int volume, const char* tradeId = nullptr) {
    CThostFtdcTradeField t{};
    Put(t.BrokerID, ctpsim::kDefaultBrokerID);
    Put(t.InvestorID, ctpsim::kDefaultUserID);
    Put(t.InstrumentID, code);
    Put(t.ExchangeID, exchange);
    Put(t.OrderRef, ref);
    Put(t.OrderSysID, sysId);
    // Each fill its own exchange number: fills are applied once per number.
    static int tradeNumber = 0;
    Put(t.TradeID, tradeId != nullptr ? tradeId : std::to_string(++tradeNumber));
    t.Direction = direction;
    t.OffsetFlag = offset;
    t.Price = price;
    t.Volume = volume;
    return t;
}

// One text per kind of event; the final branch takes CancelReject.
std::string Describe(const Event& e) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Report>) {
                // {:+} prints the sign, so a buy's fill shows as +2 and a sell's as -2.
                return fmt::format("Report Ref:{} Error:{} Filled:{:+} {}", v.OrderRef, v.Error,
                                   v.FilledSize, v.Status);
            } else if constexpr (std::is_same_v<T, Trade>) {
                return fmt::format("Trade {}", v);
            } else if constexpr (std::is_same_v<T, LateFill>) {
                return fmt::format("LateFill {}", v.Fill);
            } else if constexpr (std::is_same_v<T, BrokerPosition>) {
                return fmt::format("BrokerPosition {}, {}", v.Instrument, v.Figure);
            } else if constexpr (std::is_same_v<T, BrokerPositionsEnd>) {
                return fmt::format("BrokerPositionsEnd SessionID:{}", v.SessionID);
            } else {
                return fmt::format("CancelReject Ref:{}{}", v.OrderRef,
                                   v.ByFront ? " ByFront" : "");
            }
        },
        e);
}

std::vector<std::string> Describe(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(Describe(e));
    return out;
}

class GatewayReports : public GatewayFixture {
  protected:
    // Every test begins on a ready gateway with its start-up events drained and its own FrontID
    // and SessionID at hand.
    void SetUp() override {
        GatewayFixture::SetUp();
        Start();
        TakeEvents(*gateway);
        front = gateway->ActionRequest().FrontID;
        session = gateway->ActionRequest().SessionID;
    }

    void Inject(const CThostFtdcOrderField& o) {
        // Exactly one session receives the injected return.
        ASSERT_EQ(ctpsim::InjectOrderReturn(o, front, session), 1);
    }
    void Inject(const CThostFtdcTradeField& t) {
        ASSERT_EQ(ctpsim::InjectTradeReturn(t, front, session), 1);
    }

    // Injects a last, known own order return and takes every event up to its report.
    std::vector<std::string> EventsUpToMarker() {
        Inject(OrderReturn(kDce2, "DCE", "999", "", '3', '0', 0, front, session));
        std::vector<std::string> seen;
        const std::string marker = "Report Ref:999 Error:0 Filled:+0 Queuing";
        // Returns are handled on the API's thread, so events are collected over several polls
        // until the marker report, injected last, comes last.
        EXPECT_TRUE(WaitUntil([&] {
            for (const std::string& e : Describe(TakeEvents(*gateway))) seen.push_back(e);
            return !seen.empty() && seen.back() == marker;
        }));
        // The marker is removed, so callers compare only what their own injections caused.
        if (!seen.empty() && seen.back() == marker) seen.pop_back();
        return seen;
    }

    int front = 0;
    int session = 0;
};

TEST_F(GatewayReports, own_order_returns_become_reports_by_status) {
    // Each OrderStatus character and the report status it maps to; 'a' maps to nothing, so it adds
    // no expected report.
    const std::pair<char, const char*> table[] = {
        {'0', "Filled"}, {'1', "Queuing"}, {'3', "Queuing"}, {'2', "Canceled"}, {'5', "Canceled"},
        {'a', nullptr},  {'4', "Other"},   {'b', "Other"},   {'c', "Other"},
    };
    std::vector<std::string> expected;
    for (const auto& [status, name] : table) {
        // Ref 7 buys and ref 8 sells with 2 traded, hence +2 and -2.
        Inject(OrderReturn(kShfe1, "SHFE", "7", "", status, '0', 2, front, session));
        Inject(OrderReturn(kShfe1, "SHFE", "8", "", status, '1', 2, front, session));
        if (name != nullptr) {
            expected.push_back(fmt::format("Report Ref:7 Error:0 Filled:+2 {}", name));
            expected.push_back(fmt::format("Report Ref:8 Error:0 Filled:-2 {}", name));
        }
    }
    // Another session's orders and unknown-status ones give nothing.
    Inject(OrderReturn(kShfe1, "SHFE", "7", "", '0', '0', 3, front + 1, session));
    // A different FrontID or a different SessionID alone is enough to make the order someone
    // else's.
    Inject(OrderReturn(kShfe1, "SHFE", "7", "", '0', '0', 3, front, session + 1));
    EXPECT_EQ(EventsUpToMarker(), expected);
}

TEST_F(GatewayReports, logs_every_order_and_trade_return) {
    // Another session's order is still logged, though it gives no report.
    Inject(OrderReturn(kShfe1, "SHFE", "7", "      123456", '1', '0', 2, front + 1, session));
    Inject(TradeReturn(kShfe1, "SHFE", "7", "      123456", '1', '3', 1001.5, 4, "T1"));
    EventsUpToMarker();
    const std::vector<LogLine> lines = log.Lines();
    // The log keeps OrderSysID with its leading blanks.
    EXPECT_EQ(Select(lines, "INF", "OnRtnOrder, xa2601"),
              std::vector<std::string>{fmt::format(
                  "OnRtnOrder, xa2601, OrderRef:7, OrderSysID:      123456, VolumeTotalOriginal:3, "
                  "VolumeTraded:2, VolumeTotal:1, OrderStatus:1, FrontID:{}, SessionID:{}",
                  front + 1, session)});
    EXPECT_EQ(
        Select(lines, "INF", "OnRtnTrade, "),
        std::vector<std::string>{
            "OnRtnTrade, xa2601, Direction:1, Price:1001.50, Volume:4, OffsetFlag:3, OrderRef:7, "
            "OrderSysID:      123456, TradeID:T1"});
}

TEST_F(GatewayReports, trades_belong_to_own_orders_by_exchange_and_number) {
    // Own orders: number 12345 at SHFE (blank padded, as exchanges send it) and at DCE.
    Inject(OrderReturn(kShfe1, "SHFE", "9", "       12345", '3', '0', 0, front, session));
    // The same number at another exchange is a separate key.
    Inject(OrderReturn(kDce1, "DCE", "10", "12345", '3', '1', 0, front, session));
    // Another session's order 555 at SHFE stores no key.
    Inject(OrderReturn(kShfe1, "SHFE", "11", "555", '3', '0', 0, front + 1, session));
    // "12345" and "   12345" both match the SHFE order stored with leading blanks; the CZCE trade,
    // the other session's 555 and the unseen 54321 match nothing and carry OrderRef -1.
    Inject(TradeReturn(kShfe1, "SHFE", "9", "12345", '0', '0', 1001, 1));
    Inject(TradeReturn(kShfe1, "SHFE", "9", "   12345", '0', '0', 1001, 1));
    Inject(TradeReturn(kDce1, "DCE", "10", "12345", '1', '0', 999, 2));
    Inject(TradeReturn(kShfe1, "CZCE", "9", "12345", '0', '0', 1001, 1));  // other exchange
    Inject(TradeReturn(kShfe1, "SHFE", "11", "555", '0', '0', 1001, 1));
    Inject(TradeReturn(kShfe1, "SHFE", "9", "54321", '0', '0', 1001, 1));  // never seen
    EXPECT_EQ(EventsUpToMarker(), (std::vector<std::string>{
                                      "Report Ref:9 Error:0 Filled:+0 Queuing",
                                      "Report Ref:10 Error:0 Filled:+0 Queuing",
                                      "Trade xa2601, Size:+1, Price:1001, Flag:Open, OrderRef:9",
                                      "Trade xa2601, Size:+1, Price:1001, Flag:Open, OrderRef:9",
                                      "Trade xc2601, Size:-2, Price:999, Flag:Open, OrderRef:10",
                                      "Trade xa2601, Size:+1, Price:1001, Flag:Open, OrderRef:-1",
                                      "Trade xa2601, Size:+1, Price:1001, Flag:Open, OrderRef:-1",
                                      "Trade xa2601, Size:+1, Price:1001, Flag:Open, OrderRef:-1",
                                  }));
}

TEST(OrderSysKey, reads_the_number_like_atoll_and_adds_the_exchange) {
    const auto key = [](const char* id, const char* exchange) {
        return OrderSysKey(id, std::strlen(id), exchange, std::strlen(exchange));
    };
    // The key is the number times 100 plus an exchange code: SHFE adds 6 and DCE 3, so "
    // 12345" at SHFE gives 1234506.
    EXPECT_EQ(key("       12345", "SHFE"), 12345 * 100 + 6);
    EXPECT_EQ(key("12345", "SHFE"), key("   12345", "SHFE"));
    EXPECT_NE(key("12345", "SHFE"), key("12345", "DCE"));
    EXPECT_EQ(key("12345", "DCE"), 12345 * 100 + 3);
    // An empty id reads as 0, leaving only the exchange code: 0 * 100 + 6 = 6.
    EXPECT_EQ(key("", "SHFE"), 6);
    // Digits are read until the first non-digit, and an unknown exchange adds 0: 42 * 100 + 0 =
    // 4200.
    EXPECT_EQ(key("42abc", "XYZ"), 4200);
    // Leading blanks are skipped and a sign is taken; a leading non-digit gives 0, and a value
    // past the int32 range is clamped to 2147483647.
    EXPECT_EQ(ReadInt32(" -17x", 5), -17);
    EXPECT_EQ(ReadInt32("+8", 2), 8);
    EXPECT_EQ(ReadInt32("x8", 2), 0);
    EXPECT_EQ(ReadInt32("99999999999", 11), 2147483647);
}

TEST(TradeKey, tells_fills_apart_by_number_text_exchange_and_direction) {
    const auto key = [](const char* id, const char* exchange, char direction) {
        CThostFtdcTradeField t{};
        Put(t.TradeID, id);
        Put(t.ExchangeID, exchange);
        t.Direction = direction;
        return TradeKey(t);
    };
    // Blanks before or after the number do not change the key.
    EXPECT_EQ(key("      1234", "SHFE", '0'), key("1234", "SHFE", '0'));
    EXPECT_EQ(key("1234  ", "SHFE", '0'), key("1234", "SHFE", '0'));
    EXPECT_NE(key("1234", "SHFE", '0'), key("1234", "SHFE", '1')) << "a self-match";
    EXPECT_NE(key("1234", "SHFE", '0'), key("1234", "DCE", '0'));
    EXPECT_NE(key("1234", "SHFE", '0'), key("12345", "SHFE", '0'));
    EXPECT_NE(key("T1", "SHFE", '0'), key("T2", "SHFE", '0')) << "not a number";
    // Id and exchange are not simply run together, or "1"+"23" would equal "12"+"3".
    EXPECT_NE(key("1", "23", '0'), key("12", "3", '0'));
}

TEST_F(GatewayReports, trade_flags_sizes_and_contracts) {
    // The order's own return adds its Queuing report at the head of the expected events.
    Inject(OrderReturn(kShfe1, "SHFE", "4", "77", '3', '0', 0, front, session));
    // Each OffsetFlag character and the TradeFlag the fill carries.
    const std::pair<char, const char*> offsets[] = {
        {'0', "Open"},           {'1', "Close"}, {'2', "Close"}, {'3', "CloseToday"},
        {'4', "CloseYesterday"}, {'5', "Close"}, {'6', "Close"},
    };
    std::vector<std::string> expected = {"Report Ref:4 Error:0 Filled:+0 Queuing"};
    for (const auto& [offset, flag] : offsets) {
        // Each fill is a sale of 3, hence Size -3.
        Inject(TradeReturn(kShfe1, "SHFE", "4", "77", '1', offset, 1002, 3));
        expected.push_back(
            fmt::format("Trade xa2601, Size:-3, Price:1002, Flag:{}, OrderRef:4", flag));
    }
    // An unknown code goes on the null contract, yet the fill still belongs to order 4 by its
    // exchange and number.
    Inject(TradeReturn("nosuch", "SHFE", "4", "77", '0', '0', 5, 1));
    expected.push_back("Trade NULL, Size:+1, Price:5, Flag:Open, OrderRef:4");
    EXPECT_EQ(EventsUpToMarker(), expected);
}

TEST_F(GatewayReports, broker_refusals_through_the_simulator) {
    // The front's text as a real front sends it: "CTP:资金不足" in GB18030.
    ctpsim::SetErrorText(31, "CTP:\xD7\xCA\xBD\xF0\xB2\xBB\xD7\xE3");
    ctpsim::RejectNextAnswer(RequestKind::OrderInsert, 31);
    NewOrder r;
    r.Instrument = C(kShfe1);
    r.Size = 1;
    r.Price = 1000;
    // SendOrder returns 0; the refusal comes back later as an event.
    ASSERT_EQ(gateway->SendOrder(r, TradeFlag::Open, 5), 0);
    Order unknown;
    unknown.Instrument = C(kShfe1);
    // Reference 6 was never sent, so the cancel finds no order.
    unknown.Ref = 6;
    ASSERT_EQ(gateway->SendCancel(unknown), 0);
    // The rejected order gives one report with its ErrorID; the refused cancel gives two
    // CancelRejects, first the front's answer and then the error return.
    EXPECT_EQ(EventsUpToMarker(), (std::vector<std::string>{
                                      "Report Ref:5 Error:31 Filled:+0 Rejected",
                                      // the front's answer to the sender: never at the exchange
                                      "CancelReject Ref:6 ByFront",
                                      "CancelReject Ref:6",  // the account's error return
                                  }));
    const std::vector<LogLine> lines = log.Lines();
    // Only the insert answer is an error line; the error return and both cancel refusals are
    // logged at INF.
    EXPECT_EQ(Select(lines, "ERR"),
              std::vector<std::string>{"CTPGateway::OnRspOrderInsert, xa2601, OrderRef:5, "
                                       "ErrorID:31, ErrorMsg:CTP:资金不足"});
    EXPECT_EQ(Select(lines, "INF", "CTPGateway::OnErrRtnOrderInsert"),
              std::vector<std::string>{"CTPGateway::OnErrRtnOrderInsert, xa2601, OrderRef:5, "
                                       "ErrorID:31, ErrorMsg:CTP:资金不足"});
    EXPECT_EQ(Select(lines, "INF", "CTPGateway::OnRspOrderAction"),
              std::vector<std::string>{fmt::format(
                  "CTPGateway::OnRspOrderAction, xa2601, OrderRef:6, OrderSysID:, ErrorID:{}, "
                  "ErrorMsg:{}",
                  ctpsim::kErrOrderNotFound, SimErrorText(ctpsim::kErrOrderNotFound))});
    EXPECT_EQ(Select(lines, "INF", "CTPGateway::OnErrRtnOrderAction"),
              std::vector<std::string>{fmt::format(
                  "CTPGateway::OnErrRtnOrderAction, xa2601, OrderRef:6, ErrorID:{}, ErrorMsg:{}, "
                  "FrontID:{}, SessionID:{}",
                  ctpsim::kErrOrderNotFound, SimErrorText(ctpsim::kErrOrderNotFound), front,
                  session)});
    // The refusal's text went ahead of its report, for the main thread.
    gateway->Refusals().Collect();
    EXPECT_EQ(gateway->Refusals().Of(5), "CTP:资金不足");
    EXPECT_EQ(gateway->Refusals().Of(6), "") << "a refused cancel refuses no order";
}

TEST_F(GatewayReports, exchange_refusals_are_rejected_with_error_91) {
    NewOrder r;
    r.Instrument = C(kShfe1);
    r.Size = 1;
    // One above the upper limit, so the simulated exchange refuses the order.
    r.Price = ctpsim::GetMarket(kShfe1).UpperLimitPrice + 1;
    ASSERT_EQ(gateway->SendOrder(r, TradeFlag::Open, 5), 0);
    // A real front's reason, in GB18030: "已撤单报单被拒绝" and the exchange's words.
    CThostFtdcOrderField refused =
        OrderReturn(kShfe1, "SHFE", "7", "", THOST_FTDC_OST_Canceled, '0', 0, front, session);
    refused.OrderSubmitStatus = THOST_FTDC_OSS_InsertRejected;
    Put(refused.StatusMsg, "\xD2\xD1\xB3\xB7\xB5\xA5\xB1\xA8\xB5\xA5\xB1\xBB\xBE\xDC\xBE\xF8 x");
    Inject(refused);
    // Both refusals become Rejected reports with ErrorID 91.
    EXPECT_EQ(EventsUpToMarker(), (std::vector<std::string>{
                                      "Report Ref:5 Error:91 Filled:+0 Rejected",
                                      "Report Ref:7 Error:91 Filled:+0 Rejected",
                                  }));
    EXPECT_EQ(Select(log.Lines(), "ERR"),
              (std::vector<std::string>{
                  "CTPGateway::OnRtnOrder, xa2601, OrderRef:5, refused by the exchange: "
                  "已撤单报单被拒绝SHFE:报单价格超出涨跌停板",
                  "CTPGateway::OnRtnOrder, xa2601, OrderRef:7, refused by the exchange: "
                  "已撤单报单被拒绝 x"}));
    gateway->Refusals().Collect();
    // The refusal text recorded per order reference is the same one that was logged.
    EXPECT_EQ(gateway->Refusals().Of(5), "已撤单报单被拒绝SHFE:报单价格超出涨跌停板");
    EXPECT_EQ(gateway->Refusals().Of(7), "已撤单报单被拒绝 x");
}

TEST_F(GatewayReports, a_fill_before_its_orders_report_is_handed_over_once) {
    // The trade moves the position at once (no order known); the order's first numbered
    // report hands it to the order; later reports and other sessions' orders do not.
    Inject(TradeReturn(kShfe1, "SHFE", "9", "  777", '0', '0', 1001, 2));
    Inject(TradeReturn(kShfe1, "SHFE", "3", "888", '0', '0', 1001, 1));  // never ours
    // The first report of 777 stores the key and hands the earlier fill to order 9 as a LateFill;
    // the second report hands over nothing more.
    Inject(OrderReturn(kShfe1, "SHFE", "9", "777", '1', '0', 2, front, session));
    Inject(OrderReturn(kShfe1, "SHFE", "9", "777", '1', '0', 2, front, session));
    // Another session's order 888 stores no key, so the fill for it stays unowned.
    Inject(OrderReturn(kShfe1, "SHFE", "3", "888", '0', '0', 1, front + 1, session));
    // Now the key is known, so this fill belongs to order 9 at once.
    Inject(TradeReturn(kShfe1, "SHFE", "9", "777", '0', '0', 1002, 1));
    // The first two fills carry OrderRef -1 because no key was known when they came.
    EXPECT_EQ(EventsUpToMarker(), (std::vector<std::string>{
                                      "Trade xa2601, Size:+2, Price:1001, Flag:Open, OrderRef:-1",
                                      "Trade xa2601, Size:+1, Price:1001, Flag:Open, OrderRef:-1",
                                      "Report Ref:9 Error:0 Filled:+2 Queuing",
                                      "LateFill xa2601, Size:+2, Price:1001, Flag:Open, OrderRef:9",
                                      "Report Ref:9 Error:0 Filled:+2 Queuing",
                                      "Trade xa2601, Size:+1, Price:1002, Flag:Open, OrderRef:9",
                                  }));
}

// The order callbacks driven directly, on a gateway that was never started: its own session
// is FrontID 0, SessionID 0.
class DirectCallbacks : public ::testing::Test {
  protected:
    // Drains the gateway's events as text, leaving it empty for the next call.
    std::vector<std::string> Events() {
        std::vector<std::string> out;
        gateway.Drain([&](const Event& e) { out.push_back(Describe(e)); });
        return out;
    }

    // A login of FrontID 0, SessionID 0: the records below of that session are its own.
    DirectCallbacks() { gateway.RecordLoginForTest(0, 0); }

    // Each test gets a gateway that was never started.
    CTPGateway gateway;
    LogReader log = UseFreshLogFile("callbacks.log");
};

TEST_F(DirectCallbacks, answers_without_error_push_nothing) {
    CThostFtdcInputOrderField input{};
    Put(input.OrderRef, "3");
    CThostFtdcInputOrderActionField inputAction{};
    Put(inputAction.OrderRef, "3");
    CThostFtdcOrderActionField action{};
    Put(action.OrderRef, "3");
    action.FrontID = 1;  // another session
    CThostFtdcRspInfoField ok{};
    // A null info and an info with ErrorID 0 count alike as no error.
    gateway.OnRspOrderInsert(&input, nullptr, 1, true);
    gateway.OnRspOrderInsert(&input, &ok, 1, true);
    gateway.OnErrRtnOrderInsert(&input, &ok);
    gateway.OnRspOrderAction(&inputAction, &ok, 1, true);
    // Null records are accepted and produce nothing, neither an event nor a log line.
    gateway.OnErrRtnOrderAction(&action, nullptr);
    gateway.OnErrRtnOrderAction(nullptr, nullptr);
    gateway.OnRtnOrder(nullptr);
    gateway.OnRtnTrade(nullptr);
    // Nothing pushed and nothing logged.
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(DirectCallbacks, own_cancel_error_returns_reject_with_or_without_info) {
    CThostFtdcOrderActionField action{};
    Put(action.InstrumentID, "xa2601");
    Put(action.OrderRef, "12");
    CThostFtdcRspInfoField info{};
    info.ErrorID = 26;
    Put(info.ErrorMsg, "CTP:\xB3\xB7\xB5\xA5\xFF");  // "CTP:撤单" and a stray byte
    gateway.OnErrRtnOrderAction(&action, &info);
    // With no info the own cancel is still rejected.
    gateway.OnErrRtnOrderAction(&action, nullptr);
    action.SessionID = 9;  // another session: logged only
    gateway.OnErrRtnOrderAction(&action, &info);
    // Only the two own-session returns became events; the third is only logged.
    EXPECT_EQ(Events(), (std::vector<std::string>{"CancelReject Ref:12", "CancelReject Ref:12"}));
    // A byte that is not valid GB18030 is logged as U+FFFD.
    EXPECT_EQ(Select(log.Lines(), "INF"),
              (std::vector<std::string>{
                  "CTPGateway::OnErrRtnOrderAction, xa2601, OrderRef:12, ErrorID:26, "
                  "ErrorMsg:CTP:撤单\uFFFD, FrontID:0, SessionID:0",
                  "CTPGateway::OnErrRtnOrderAction, xa2601, OrderRef:12, ErrorID:26, "
                  "ErrorMsg:CTP:撤单\uFFFD, FrontID:0, SessionID:9",
              }));
}

TEST(OrderKeySet, holds_half_its_slots_and_refuses_beyond) {
    OrderKeySet keys;
    keys.Reserve(0);
    // Reserve(0) still yields room for 512 keys.
    ASSERT_EQ(keys.Capacity(), 512u);
    for (std::int64_t i = 0; i < 512; ++i) EXPECT_TRUE(keys.Insert(i * 100 + 6)) << i;
    // A key already held is accepted even when the set is full.
    EXPECT_TRUE(keys.Insert(6)) << "a key already held";
    // A 513th distinct key is refused and the size stays at 512.
    EXPECT_FALSE(keys.Insert(512 * 100 + 6));
    EXPECT_EQ(keys.Size(), 512u);
    EXPECT_TRUE(keys.Contains(511 * 100 + 6));
    EXPECT_FALSE(keys.Contains(512 * 100 + 6));
    EXPECT_FALSE(keys.Contains(-1));
    // Growing keeps every key held; room for 1000 becomes 1024.
    keys.Reserve(1000);  // keeps what it holds
    EXPECT_EQ(keys.Capacity(), 1024u);
    for (std::int64_t i = 0; i < 512; ++i) EXPECT_TRUE(keys.Contains(i * 100 + 6)) << i;
    EXPECT_TRUE(keys.Insert(512 * 100 + 6));
    // INT64_MIN is an ordinary key.
    EXPECT_TRUE(keys.Insert(INT64_MIN));
    EXPECT_TRUE(keys.Contains(INT64_MIN));
}

// The main thread grows the set while the trading thread keeps inserting (a second
// InitEngine during a session): no key is lost, and ThreadSanitizer checks the handover.
TEST(OrderKeySet, grows_while_another_thread_inserts) {
    OrderKeySet keys;
    // Starts at 512 keys, so the inserting thread fills the set long before it is done.
    keys.Reserve(0);
    constexpr std::int64_t kKeys = 20'000;
    std::atomic<std::int64_t> inserted{0};
    std::thread trading([&] {
        for (std::int64_t i = 0; i < kKeys; ++i) {
            // Refused only while the set is full and the larger table not yet published.
            while (!keys.Insert(i * 100 + 3)) std::this_thread::yield();
            inserted.store(i + 1, std::memory_order_release);
        }
    });
    // Room 1000, 2000, 4000, 8000, 16000 and 32000; 64000 passes 2 * kKeys = 40000 and stops the
    // loop. Each Reserve waits until a quarter of its room is taken, so it grows the set while
    // inserts are still running.
    for (std::size_t room = 1000; room <= 2 * kKeys; room *= 2) {
        while (inserted.load(std::memory_order_acquire) < static_cast<std::int64_t>(room) / 4) {
            std::this_thread::yield();
        }
        keys.Reserve(room);
    }
    trading.join();
    // Every key was inserted exactly once and none was lost across the growths.
    EXPECT_EQ(keys.Size(), static_cast<std::size_t>(kKeys));
    for (std::int64_t i = 0; i < kKeys; ++i) ASSERT_TRUE(keys.Contains(i * 100 + 3)) << i;
    EXPECT_GE(keys.Capacity(), static_cast<std::size_t>(kKeys));
}

TEST_F(DirectCallbacks, own_order_keys_beyond_capacity_are_logged_and_not_kept) {
    ResetContractTableForTest();
    AddContract(kShfe1, Market::SHFE, 1.0, 10);
    // Ready is called first, since the gateway drops trades that come before readiness.
    gateway.Ready();
    const std::size_t capacity = gateway.OrderKeys().Capacity();
    // Capacity + 1 own orders with distinct OrderSysIDs: the last one does not fit.
    for (std::size_t i = 1; i <= capacity + 1; ++i) {
        CThostFtdcOrderField o =
            OrderReturn(kShfe1, "SHFE", "1", std::to_string(i).c_str(), '3', '0', 0, 0, 0);
        gateway.OnRtnOrder(&o);
    }
    EXPECT_EQ(gateway.OrderKeys().Size(), capacity);
    // The key that does not fit is logged as an error with the capacity, and not stored.
    EXPECT_EQ(
        Select(log.Lines(), "ERR"),
        std::vector<std::string>{fmt::format(
            "CTPGateway::OnRtnOrder, xa2601, OrderSysID:{}: own order keys full ({}), key not kept",
            capacity + 1, capacity)});
    // The orders' reports are drained, so the next check sees only the two fills.
    Events();
    CThostFtdcTradeField kept =
        TradeReturn(kShfe1, "SHFE", "1", std::to_string(capacity).c_str(), '0', '0', 1, 1);
    CThostFtdcTradeField lost =
        TradeReturn(kShfe1, "SHFE", "1", std::to_string(capacity + 1).c_str(), '0', '0', 1, 1);
    gateway.OnRtnTrade(&kept);
    gateway.OnRtnTrade(&lost);
    // The fill for the kept key belongs to order 1; the one whose key was not kept carries
    // OrderRef -1.
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"Trade xa2601, Size:+1, Price:1, Flag:Open, OrderRef:1",
                                        "Trade xa2601, Size:+1, Price:1, Flag:Open, OrderRef:-1"}));
    ResetContractTableForTest();
}

TEST_F(GatewayStart, order_keys_are_sized_from_the_order_limit) {
    config.MaxOrderCount = 5000;
    Start();
    // A limit of 5000 orders gives room for at least 5001 keys.
    EXPECT_GE(gateway->OrderKeys().Capacity(), 5001u);
}

TEST_F(DirectCallbacks, trades_before_readiness_are_logged_and_dropped) {
    ResetContractTableForTest();
    AddContract(kShfe1, Market::SHFE, 1.0, 10);
    CThostFtdcTradeField t = TradeReturn(kShfe1, "SHFE", "1", "5", '0', '0', 1000, 1);
    // The gateway is not ready, so the fill is logged and no event is pushed.
    gateway.OnRtnTrade(&t);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(Select(log.Lines(), "INF", "OnRtnTrade, ").size(), 1u);
    ResetContractTableForTest();
}

TEST_F(DirectCallbacks, trade_on_an_empty_table_is_kept_on_the_null_contract) {
    ResetContractTableForTest();
    gateway.Ready();
    CThostFtdcTradeField t = TradeReturn(kShfe1, "SHFE", "1", "5", '1', '1', 1000, 2);
    gateway.OnRtnTrade(&t);  // must not throw into the vendor thread
    // The fill is not lost: it is kept on the null contract as a sale of 2, with an error line.
    EXPECT_EQ(Events(),
              std::vector<std::string>{"Trade NULL, Size:-2, Price:1000, Flag:Close, OrderRef:-1"});
    EXPECT_EQ(
        Select(log.Lines(), "ERR"),
        std::vector<std::string>{
            "CTPGateway::OnRtnTrade, xa2601, Contracts uninitialized: kept on the null contract"});
}

// A fill always has a positive volume: anything else is refused with an error line, and a
// negative traded volume on an order return is taken as none.
TEST_F(DirectCallbacks, non_positive_volumes_are_refused_with_an_error_line) {
    ResetContractTableForTest();
    AddContract(kShfe1, Market::SHFE, 1.0, 10);
    gateway.Ready();
    // Zero, negative and the lowest int fills are each refused with one error line and give no
    // event.
    for (const int volume : {0, -1, INT_MIN}) {
        CThostFtdcTradeField t =
            TradeReturn(kShfe1, "SHFE", "1", "5", '1', '0', 1000, volume, "T1");
        gateway.OnRtnTrade(&t);
    }
    // INT_MAX is accepted; a sale of it becomes Size -2147483647, and negating INT_MAX stays in
    // range.
    CThostFtdcTradeField good = TradeReturn(kShfe1, "SHFE", "1", "5", '1', '0', 1000, INT_MAX);
    gateway.OnRtnTrade(&good);
    CThostFtdcOrderField o = OrderReturn(kShfe1, "SHFE", "2", "", '1', '1', 0, 0, 0);
    // A negative traded volume on an order return is logged and read as 0, so the report shows
    // Filled +0.
    o.VolumeTraded = INT_MIN;
    gateway.OnRtnOrder(&o);
    EXPECT_EQ(Events(), (std::vector<std::string>{
                            "Trade xa2601, Size:-2147483647, Price:1000, Flag:Open, OrderRef:-1",
                            "Report Ref:2 Error:0 Filled:+0 Queuing",
                        }));
    EXPECT_EQ(Select(log.Lines(), "ERR"),
              (std::vector<std::string>{
                  "CTPGateway::OnRtnTrade, xa2601, OrderRef:1, TradeID:T1, Volume:0: not a "
                  "positive volume, ignored",
                  "CTPGateway::OnRtnTrade, xa2601, OrderRef:1, TradeID:T1, Volume:-1: not a "
                  "positive volume, ignored",
                  "CTPGateway::OnRtnTrade, xa2601, OrderRef:1, TradeID:T1, Volume:-2147483648: "
                  "not a positive volume, ignored",
                  "CTPGateway::OnRtnOrder, xa2601, OrderRef:2, VolumeTraded:-2147483648: "
                  "negative, taken as 0",
              }));
    // The table is cleared so the next test starts empty.
    ResetContractTableForTest();
}

}  // namespace
}  // namespace orvalis
