// Control surface of the simulated CTP front: set up the simulated world, inject faults and
// returns, push quotes, and read back what the API objects sent.
//
// One world per process, shared by every trading and market-data API object and by every
// module that links the library (the engine and the Python control module see the same
// world). Every function here may be called from any thread, also from inside an API
// callback; each takes the world's lock briefly and never calls a callback itself: whatever
// it produces for an API object is queued to that object's callback thread.
//
// Errors in arguments (an unknown instrument where one is required, inconsistent lots)
// throw std::invalid_argument naming the bad value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ThostFtdcUserApiStruct.h"
#include "fill_model.h"

namespace ctpsim {

// The account that SetPosition and GetPositions mean when given an empty broker and user.
inline constexpr const char* kDefaultBrokerID = "9999";
inline constexpr const char* kDefaultUserID = "simuser";

// Default text of GetApiVersion.
inline constexpr const char* kDefaultApiVersion = "ctpsim 2.0";

// Request results besides 0 (the vendor's codes).
inline constexpr int kNotConnected = -1;      // no connection, or the request needs a login
inline constexpr int kTooManyWaiting = -2;    // a query while another is unanswered
inline constexpr int kTooManyPerSecond = -3;  // more queries a second than allowed

// ErrorIDs of refusals, carried in CThostFtdcRspInfoField: the vendor's error table.
inline constexpr int kErrInvalidLogin = 3;    // wrong user or password
inline constexpr int kErrBadOrderField = 15;  // volume, flags, price type, conditions, tick
inline constexpr int kErrPriceOffTick = kErrBadOrderField;  // refused by the broker's checks
inline constexpr int kErrInstrumentNotFound = 16;
inline constexpr int kErrInstrumentNotTrading = 17;
inline constexpr int kErrDuplicateOrder = 22;        // OrderRef not above the session's largest
inline constexpr int kErrBadActionField = 23;        // a field of a cancel
inline constexpr int kErrOrderNotFound = 25;         // cancel of an unknown order
inline constexpr int kErrOrderFinished = 26;         // cancel of a filled or canceled order
inline constexpr int kErrUnsupportedFunction = 27;   // a request the simulated front refuses
inline constexpr int kErrCloseExceedsPosition = 30;  // close beyond the open lots
inline constexpr int kErrInsufficientMoney = 31;     // margin and fees beyond available funds
inline constexpr int kErrSettlementNotConfirmed = 42;
inline constexpr int kErrCloseTodayExceeds = 50;      // SHFE/INE close-today beyond today's lots
inline constexpr int kErrInvalidInvestorOrPassword = 48;
inline constexpr int kErrCloseYesterdayExceeds = 51;  // SHFE/INE close(-yesterday) beyond older
inline constexpr int kErrAuthFailed = 63;             // authentication refused
inline constexpr int kErrNotAuthenticated = 64;       // trading login before authentication
inline constexpr int kErrLoginForbidden = 75;         // too many failed logins in a row
inline constexpr int kErrNeedRetry = 90;              // query cannot be answered yet
inline constexpr int kErrExchangeReturnedError = 91;
inline constexpr int kErrExchangeIDMissing = 147;  // an order or cancel without ExchangeID

// Disconnect reasons (the vendor's codes).
inline constexpr int kReasonReadFailure = 0x1001;
inline constexpr int kReasonWriteFailure = 0x1002;
inline constexpr int kReasonHeartbeatTimeout = 0x2001;

// The kinds of request, for fault injection and the request record.
enum class RequestKind : int {
    Authenticate,
    UserLogin,  // trading login
    SettlementInfoConfirm,
    QryInstrument,
    QryInvestorPosition,
    OrderInsert,
    OrderAction,
    MdUserLogin,
    SubscribeMarketData,
    UnSubscribeMarketData,
    QryOrder,
    QryTrade,
    QryTradingAccount,
    QryDepthMarketData,
    QryInstrumentMarginRate,
    QryInstrumentCommissionRate,
    QryInvestorPositionDetail,
    QrySettlementInfo,
};
inline constexpr int kRequestKindCount = 18;

enum class SessionKind : int { Trader, Md, Any };

// ---- World set-up ----------------------------------------------------------------------

// Back to the defaults: the default instruments and their markets, empty accounts, no
// orders, no pending faults, reachable fronts, automatic quotes every 500 ms, automatic
// matching, random shown sizes, the current trading day, the default version text, an empty
// request record, stamps off, the default random seed, query flow control on, ExchangeID
// required, the vendor's error prompts, trading hours off, funds of 10,000,000 (no
// settlement statement yet) and the instruments' margin ratios, cancel-submitted returns on,
// trade-first returns and stale first snapshots off, reconnection after 3000 ms (pending
// automatic reconnections are cancelled), no trades. API objects that exist stay as they
// are (connected, logged in, subscribed, same FrontID and SessionID); their resting orders
// are forgotten without any return. Exchange order and trade numbers keep counting, so they
// never repeat within a process (StartTradingDay alone starts them again).
void Reset();

// The trading day given to logins and snapshots ("yyyyMMdd"; default: the engine's
// trading-day rule applied to the current Beijing time).
void SetTradingDay(const std::string& day);
std::string GetTradingDay();

// The front settles its trading day and opens `day` ("yyyyMMdd", another day), as real
// fronts do overnight. Settlement: each instrument settles at the price given for it in
// `settlementPrices` (rounded to ticks) or else at its last price; every account's lots are
// marked to it, the day's statement is written (GetSettlementStatement), the balance
// (previous balance + deposits - withdrawals + close profit + position profit - commission)
// becomes the new day's previous balance, and today's lots become older lots costing the
// settlement price. Each market starts its new day from its settlement price (limits, bid at
// it, ask one tick above, no volume). Every connected API object is dropped
// (kReasonReadFailure) and connects again after the reconnect delay (or at Reconnect), its
// next login answering the new day and needing a new settlement confirmation. The old
// day's working orders end without a return and its trades are forgotten; exchange order
// numbers, trade numbers and the broker's order numbers start again from 1, so the new day
// repeats the old day's numbers; order references start afresh. Instruments, fees and
// pending faults stay. Throws, changing nothing, on a bad day or a settlement price of an
// unknown instrument or not above 0.
void StartTradingDay(const std::string& day,
                     const std::map<std::string, double>& settlementPrices = {});

// The text of GetApiVersion (at most 63 characters). Set it before API objects are created:
// the returned text is read without the world's lock.
void SetApiVersion(const std::string& version);

// A full instrument record from a few facts (futures, listed and trading, the exchange's
// usual position rules; SHFE and INE keep today's lots apart).
struct InstrumentSpec {
    std::string InstrumentID;
    std::string ExchangeID;
    double PriceTick = 1.0;
    int VolumeMultiple = 1;
};
CThostFtdcInstrumentField MakeInstrument(const InstrumentSpec& spec);

// The built-in list: about 250 futures of CFFEX, CZCE, DCE, GFEX, INE and SHFE, several
// delivery months each counted from the current trading day.
std::vector<CThostFtdcInstrumentField> DefaultInstruments();

// Replaces the instrument list (and the instrument query's answer, in this order). Each
// market starts from its product's usual price when the product is a built-in one (found by
// ExchangeID and ProductID, or by the code's letters), else from 1000 ticks. Accounts keep
// their positions; resting orders are forgotten without returns. An empty list is allowed.
// Throws, changing nothing, on an empty or repeated InstrumentID or a PriceTick <= 0.
void SetInstruments(const std::vector<CThostFtdcInstrumentField>& instruments);
std::vector<CThostFtdcInstrumentField> GetInstruments();

// One instrument's market. Prices are whole ticks; the best ask is one tick above the best
// bid unless set otherwise.
struct MarketState {
    std::string InstrumentID;
    double PreSettlementPrice = 0;
    double LastPrice = 0;
    double BidPrice1 = 0;
    double AskPrice1 = 0;
    int BidVolume1 = 0;
    int AskVolume1 = 0;
    double UpperLimitPrice = 0;
    double LowerLimitPrice = 0;
    double OpenPrice = 0;
    double HighestPrice = 0;
    double LowestPrice = 0;
    int Volume = 0;
    double Turnover = 0;
    double OpenInterest = 0;
};
MarketState GetMarket(const std::string& instrumentID);

// Restarts the instrument's day from this pre-settlement price: limits at the instrument's
// limit ratio rounded inwards to ticks, best bid at the price, ask one tick above, no volume.
void SetPreSettlementPrice(const std::string& instrumentID, double price);

// Sets the market as given (prices rounded to ticks); resting orders it crosses fill.
void SetMarket(const MarketState& state);

// Seed of the quote random walk and the random shown sizes.
void SetRandomSeed(std::uint64_t seed);

// ---- Accounts --------------------------------------------------------------------------

// One instrument's lots in an account; LongToday and ShortToday are the parts opened today.
struct AccountPosition {
    std::string InstrumentID;
    int Long = 0;
    int LongToday = 0;
    int Short = 0;
    int ShortToday = 0;
};

// Sets an account's lots in one instrument (the account is made on demand; empty broker and
// user mean the default account), all of them opened at the instrument's pre-settlement
// price. Requires 0 <= today <= total on each side.
void SetPosition(const std::string& brokerID, const std::string& userID,
                 const AccountPosition& position);

// The account's non-zero positions in instrument order; empty ids mean the default account.
std::vector<AccountPosition> GetPositions(const std::string& brokerID = "",
                                          const std::string& userID = "");

// Every order of the day in the world, in insertion order, as last reported.
std::vector<CThostFtdcOrderField> GetOrders();

// ---- Faults ----------------------------------------------------------------------------

// The next request of that kind returns `code` and is not processed. Calls add up: two
// calls fail the next two requests.
void FailNextRequest(RequestKind kind, int code);

// The next answer to a request of that kind carries `errorId`, and the request takes no
// effect (a refused login leaves the session logged out, a refused order is not placed, a
// refused query answers one callback with a null record). Calls add up.
void RejectNextAnswer(RequestKind kind, int errorId);

// The ErrorMsg the front sends with `errorId` from now on (until Reset): the bytes as they
// go on the wire, GB18030 on a real front, at most 80 of them (more are cut). Throws on
// ErrorID 0.
void SetErrorText(int errorId, const std::string& message);

// The ErrorMsg the front sends with `errorId`: the one set, or else the vendor's prompt for
// it in GB18030 ("CTP:未知错误" for an ErrorID outside the vendor's table).
std::string ErrorText(int errorId);

// Trading requests only. The next request of that kind returns 0 and takes no effect; its
// only answer is OnRspError carrying `errorId`. Calls add up.
void RspErrorNextRequest(RequestKind kind, int errorId);

// Trading requests only. The next request of that kind returns 0, takes no effect and is
// never answered. Calls add up.
void IgnoreNextRequest(RequestKind kind);

// Orders only. The next order the broker accepts goes on to the exchange, which never
// answers it: after its first return (status unknown 'a', no OrderSysID) it stays so, in the
// day's orders and the order query, until it is cancelled. Calls add up.
void StallNextOrder();

// Queries only. The next answer to a query of that kind delivers `records` records (0: none),
// then the connection drops as a broken line does (kReasonReadFailure): the rest of the
// answer never comes, and the object reconnects as after Disconnect. Calls add up.
void DropDuringNextAnswer(RequestKind kind, int records);

// Whether API objects registered at `address` can connect (default: every address except
// the empty one). Making a front reachable connects the objects waiting for it; making it
// unreachable disconnects the connected ones with kReasonReadFailure, and they connect
// again by themselves once it is reachable.
void SetFrontReachable(const std::string& address, bool reachable);

// Drops the connections of the live API objects of that kind (and front address, when
// given): OnFrontDisconnected(reason); they are logged out, their subscriptions gone. They
// stay down until Reconnect, or until the reconnect delay (SetReconnectDelay) has passed.
// Returns the number of objects dropped.
int Disconnect(SessionKind kind, int reason, const std::string& address = "");

// Connects the dropped objects again (OnFrontConnected), when their front is reachable.
// Returns the number of objects reconnected.
int Reconnect(SessionKind kind, const std::string& address = "");

// ---- Quotes ----------------------------------------------------------------------------

// Automatic quotes: every interval each instrument subscribed by a logged-in market-data
// object takes one random-walk step and is sent to its subscribers; resting orders it
// crosses fill. While on, a new subscription also gets the current snapshot at once.
void SetAutoQuotes(bool on, int intervalMs = 500);

// One hand-made snapshot of a known instrument to its subscribers: the given fields replace
// the market's (a random-walk step is taken when no price is given and `Step` is set), the
// market keeps them, resting orders it crosses fill. UpdateTime ("HH:MM:SS") and
// UpdateMillisec default to the current Beijing time. Returns the objects reached.
struct QuoteUpdate {
    std::string InstrumentID;
    std::optional<double> LastPrice;
    std::optional<double> BidPrice1;
    std::optional<double> AskPrice1;
    std::optional<int> BidVolume1;
    std::optional<int> AskVolume1;
    std::optional<int> Volume;
    std::optional<double> OpenInterest;
    std::string UpdateTime;
    std::optional<int> UpdateMillisec;
    bool Step = false;
};
int PushQuote(const QuoteUpdate& update);

// Sends this exact record to every logged-in market-data object, subscribed or not, known
// code or not; the world's market is not touched. Returns the objects reached.
int PushQuoteRecord(const CThostFtdcDepthMarketDataField& record);

// A burst of `count` snapshots, cycling through `codes` in order (snapshot i is of
// codes[i % codes.size()]), handed at full speed to each logged-in market-data object on its
// callback thread; each object gets the snapshots of the codes it subscribes, in order.
// Each code's Volume rises by one per snapshot. The snapshots are prepared here, so the
// delivery neither allocates nor locks. Returns the number of snapshots queued in all.
std::int64_t PushQuoteBurst(const std::vector<std::string>& codes, std::int64_t count);

// Waits until every burst queued so far was delivered (or dropped by a Release); false on
// timeout.
bool WaitQuoteBursts(int timeoutMs);

// Waits until every callback queued so far, on every API object, has returned (or was
// dropped by a Release): an answer to a request already made has been handled. False on
// timeout; from a callback of the simulator, it would wait for itself.
bool WaitCallbacks(int timeoutMs);

// ---- Matching and returns --------------------------------------------------------------

// Automatic matching (default on). Off: accepted orders rest and nothing fills or expires by
// itself; only cancels and injected returns change them.
void SetAutoMatching(bool on);

// ExchangeID required (default on), as fronts from 6.5.1 on do: an order or a cancel whose
// ExchangeID is empty is refused with kErrExchangeIDMissing. Off: an empty one is taken as
// the instrument's (the order's, for a cancel). Either way, an ExchangeID that is not the
// instrument's finds no instrument (kErrInstrumentNotFound), nor does a cancel naming
// another exchange than its order's find the order (kErrOrderNotFound).
void SetExchangeIDRequired(bool on);

// Lots shown, and available to fills, at each of the five levels of both sides, renewed with
// every market update. 0 (default): a random size from 100 to 999 each time.
void SetShownSize(int lots);

// The exchange model of live sessions (fill_model.h), the same rules a replay applies to its
// recorded snapshots, here to the snapshots the simulator publishes: the queue moves with
// the volume each published snapshot shows traded, requests reach the exchange with the
// first automatic quote of their instrument at or after their arrival (so an entry latency
// needs automatic quotes), answers are queued after the response latency. Default (and
// after Reset): FillModel with Queue None_ and no latency, the plain matching described in
// matching.cpp. A replay puts its own model in force while it runs. Requests and answers
// already on their way keep the latency they were sent with. Throws std::invalid_argument
// for a bad value and std::runtime_error for a latency journal that cannot be read.
void SetFillModel(const FillModel& model);
FillModel GetFillModel();

// Sends the record as an OnRtnOrder / OnRtnTrade: to the given logged-in trading session,
// or, with FrontID and SessionID 0, to every logged-in trading session of the record's
// account (BrokerID + InvestorID; every logged-in trading session when both are empty).
// The world's orders and positions are not touched. Returns the sessions reached.
int InjectOrderReturn(const CThostFtdcOrderField& order, int frontID = 0, int sessionID = 0);
int InjectTradeReturn(const CThostFtdcTradeField& trade, int frontID = 0, int sessionID = 0);

// ---- Read-back -------------------------------------------------------------------------

struct SessionInfo {
    SessionKind Kind = SessionKind::Trader;
    std::string FrontAddress;
    int FrontID = 0;
    int SessionID = 0;
    bool Connected = false;
    bool LoggedIn = false;
    std::string BrokerID;
    std::string UserID;
};

// Every API object that was started (Init) and not released: the trading ones, then the
// market-data ones, each in start order.
std::vector<SessionInfo> Sessions();

using RequestBody =
    std::variant<std::monostate, CThostFtdcReqAuthenticateField, CThostFtdcReqUserLoginField,
                 CThostFtdcSettlementInfoConfirmField, CThostFtdcQryInstrumentField,
                 CThostFtdcQryInvestorPositionField, CThostFtdcInputOrderField,
                 CThostFtdcInputOrderActionField, std::vector<std::string>, CThostFtdcQryOrderField,
                 CThostFtdcQryTradeField, CThostFtdcQryTradingAccountField,
                 CThostFtdcQryDepthMarketDataField, CThostFtdcQryInstrumentMarginRateField,
                 CThostFtdcQryInstrumentCommissionRateField,
                 CThostFtdcQryInvestorPositionDetailField, CThostFtdcQrySettlementInfoField>;

struct RequestRecord {
    RequestKind Kind = RequestKind::Authenticate;
    int RequestID = 0;
    int FrontID = 0;  // the sending object's session (0 before its first connection)
    int SessionID = 0;
    std::int64_t EnteredNanos = 0;  // orvalis::MonotonicNanos() on entry
    int Result = 0;                 // what the request returned
    RequestBody Body;               // copy of the record; the codes of a (un)subscription
};

// Every request received, in order of arrival, also the refused ones. The record keeps the
// first `capacity` requests since the last clear (default 65536; 0 records nothing);
// RequestsDropped counts the ones beyond.
std::vector<RequestRecord> Requests();
void ClearRequests();
void SetRequestCapacity(std::size_t capacity);
std::uint64_t RequestsDropped();

// Latency stamps (orvalis::MonotonicNanos): one per snapshot just before it is handed to
// OnRtnDepthMarketData, one per ReqOrderInsert as it enters the API. EnableStamps clears
// both and keeps up to `capacity` of each (the rest are counted, not kept); the stamping
// itself neither allocates nor locks. Read them once the traffic has stopped.
void EnableStamps(std::size_t capacity);
void DisableStamps();
std::vector<std::int64_t> QuoteStamps();
std::vector<std::int64_t> OrderStamps();

// ---- Sessions and flow control ----------------------------------------------------------

// Every successful trading login gets a new SessionID (the FrontID stays) and its answer
// carries MaxOrderRef, the largest OrderRef the account used today. A dropped API object
// (Disconnect, or an unreachable front) connects again by itself after this delay and calls
// OnFrontConnected, as the vendor's library does; an answer still being delivered when the
// connection dropped is cut short. 0 turns the automatic reconnection off (the object then
// waits for Reconnect). Default 3000 ms; Reset restores it and cancels pending reconnections.
void SetReconnectDelay(int delayMs);

// Query flow control as the vendor's library applies it to ReqQry* requests: a query while
// another query of the object is unanswered returns kTooManyWaiting (-2); more than
// `perSecond` queries in any second return kTooManyPerSecond (-3). On by default, one a second.
void SetQueryFlowControl(bool on, int perSecond = 1);

// ---- Returns ----------------------------------------------------------------------------

// Trade first (default off): each fill sends its OnRtnTrade before its OnRtnOrder, as real
// fronts often do.
void SetTradeBeforeOrder(bool on);

// Cancel submitted (default on): an accepted cancel first sends OnRtnOrder with
// OrderSubmitStatus '1' (cancel submitted) and the order's status and StatusMsg unchanged,
// then '5'.
void SetCancelSubmittedReturn(bool on);

// ---- Trading hours ----------------------------------------------------------------------

// Trading hours and instrument status (default off, so that any hour trades). On: each
// product follows its exchange's sessions (day sessions with their breaks, night sessions by
// product, opening call auctions), weekends and the holidays given are closed, the
// trading sessions receive OnRtnInstrumentStatus for every product at login (its current
// phase, as fronts tell a new session) and at every phase change, orders outside a
// trading phase are refused by the exchange (OnRtnOrder, OrderSubmitStatus '4'), orders in a
// call auction rest until it ends, and automatic quotes move only trading instruments.
void SetTradingHours(bool on);

// The simulated Beijing clock the trading hours follow: "yyyyMMdd HH:MM:SS"; an empty text
// goes back to the machine's clock. Throws on another form.
void SetSimulatedClock(const std::string& beijing);

// Dates ("yyyyMMdd") without trading; no night session runs before them.
void SetHolidays(const std::vector<std::string>& days);

// The phase of an instrument now (THOST_FTDC_IS_*); Continous when the hours are off.
char InstrumentPhase(const std::string& instrumentID);

// ---- Funds and margin -------------------------------------------------------------------

// The account's money, as a broker marks it to market (empty ids mean the default
// account). Today's lots cost their fill prices, older lots the pre-settlement price;
// position profit marks them to the last price, close profit closes the oldest lots of the
// part closed first (on SHFE and INE the part the close names, elsewhere older lots first).
// Positions hold margin at their cost x the side's rate; open orders freeze margin (limit
// price x multiplier x lots x rate) and commission on insert, released at cancel or fill.
// Balance = previous balance + deposits - withdrawals + close profit + position profit -
// commission; Available = Balance - margin - frozen margin - frozen commission. An open
// order whose margin and commission exceed Available is refused with kErrInsufficientMoney.
//
// SetFunds sets the previous balance (default 10,000,000) and clears the day's deposits and
// withdrawals.
void SetFunds(const std::string& brokerID, const std::string& userID, double balance);

// Pays `amount` into the account (negative: a withdrawal, refused beyond Available).
void Deposit(const std::string& brokerID, const std::string& userID, double amount);

// Margin rates by money and commission per lot of a product (ExchangeID and ProductID);
// the short side's rate is `shortMarginRate`, or `marginRate` when negative. Defaults: the
// instrument's long and short margin ratios, no commission.
void SetProductFees(const std::string& exchangeID, const std::string& productID, double marginRate,
                    double commissionPerLot, double shortMarginRate = -1);

// The account's statement of the last settlement (StartTradingDay), plain text in GB18030
// as brokers send it: funds, the day's trades, the positions carried. Empty before the
// first settlement.
std::string GetSettlementStatement(const std::string& brokerID = "",
                                   const std::string& userID = "");

// The account as ReqQryTradingAccount answers it.
CThostFtdcTradingAccountField GetTradingAccount(const std::string& brokerID = "",
                                                const std::string& userID = "");

// ---- Book ------------------------------------------------------------------------------

// Locks the instrument's market at a limit (up: bid at the upper limit, no ask; down: ask
// at the lower limit, no bid); the empty side carries DBL_MAX prices and zero volumes.
// Random-walk steps leave it locked; SetMarket or SetPreSettlementPrice unlock it.
void LockLimit(const std::string& instrumentID, bool up);

// Stale first snapshot (default off): the snapshot a new subscription gets at once is the
// previous session's close (UpdateTime "15:00:00" of the previous calendar day).
void SetStaleFirstSnapshot(bool on);

}  // namespace ctpsim
