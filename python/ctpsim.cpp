// The Python module _ctpsim: the control surface of the simulated CTP front, for tests,
// examples and benchmarks.
//
// A thin mirror of ctpsim.h: every function under its own name and keyword names, its
// structs, its constants, and the vendor records a scenario needs (instrument, depth
// snapshot, order and trade returns, and the request records read back from Requests()).
// The simulated world is the one the engine in _orvalis talks to: both modules link the same
// shared library.
//
// Vendor records are plain values. Their text fields read and write as str (the text up to
// the first NUL; a text that does not fit the field, or holds a NUL, is refused with
// ValueError naming the field), their one-character code fields as a str of length 0 or 1,
// numbers as int or float. Every record takes its fields as keywords:
// CThostFtdcOrderField(InstrumentID="rb2501", VolumeTotalOriginal=3).
//
// Threads: the functions take the world's lock briefly and never call into Python, so they
// may be called from any Python thread, also from inside a strategy callback. Each gives up
// the interpreter lock while it works: a burst or a wait started from a helper thread then
// never holds up the engine's main loop, which needs the lock to call the strategy.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include <nanobind/nanobind.h>
#include <nanobind/stl/map.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/variant.h>
#include <nanobind/stl/vector.h>

#include "ctp_record_fields.h"
#include "ctpsim.h"

namespace nb = nanobind;
using namespace nb::literals;

// Quote journals and their replay (ctpsim_journal.cpp).
void BindJournal(nb::module_& m);
// The trading calendar and journals written from columns, for the importer (ctpsim_import.cpp).
void BindImport(nb::module_& m);

namespace {

// Per record type: how to set each field from a Python value, for the keyword constructor.
template <typename R>
std::unordered_map<std::string_view, std::function<void(R&, nb::handle)>>& Setters() {
    // One table per record type R, because a function-local static in a template exists once per
    // instantiation. Field fills it while the class is bound; the keyword constructor only reads
    // it. The keys are string_views of the field names, which come from string literals (#field in
    // the record macro), so they stay valid for as long as the map does.
    static std::unordered_map<std::string_view, std::function<void(R&, nb::handle)>> setters;
    return setters;
}

// Refuses any text that leaves no room for the terminating NUL, or that holds a NUL of its own.
// For a char[9] field, eight characters are accepted and nine raise ValueError. Refusing an inner
// NUL keeps the round trip exact: the getter reads only up to the first NUL, so "ab\0c" would
// otherwise read back as "ab".
void CopyText(char* field, std::size_t size, const std::string& text, const char* name) {
    if (text.size() >= size || text.find('\0') != std::string::npos) {
        throw nb::value_error(
            ("'" + text + "' does not fit " + name + " (at most " + std::to_string(size - 1) +
             " characters, no NUL)")
                .c_str());
    }
    // Zeroes the whole field first so nothing of an earlier, longer value survives. Writing "m"
    // over "rb2501" leaves 'm' followed by NULs, not "mb2501". It also guarantees the terminator
    // that the length check made room for.
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size());
}

// Converts one keyword value to the C++ type of its field. On failure it raises TypeError naming
// the field and the Python type given: a str passed for an int field reads "Volume: cannot take a
// str".
template <typename V>
V Take(nb::handle value, const char* name) {
    // V must be default-constructible; try_cast writes into it only when the conversion succeeds.
    V v;
    if (!nb::try_cast<V>(value, v)) {
        throw nb::type_error(
            (std::string(name) + ": cannot take a " +
             nb::cast<std::string>(nb::str(nb::handle(value.type()).attr("__name__"))))
                .c_str());
    }
    return v;
}

// One field as a property: text arrays as str, code characters as str, numbers as they are.
template <typename R, typename T>
void Field(nb::class_<R>& cls, const char* name, T R::*member) {
    std::function<void(R&, nb::handle)> set;
    // The branch is picked at compile time from the member's type: char arrays are text, a lone
    // char is a one-character code, and everything else is a number bound as it is.
    if constexpr (std::is_array_v<T>) {
        // The array's full length, terminator included. For char[31] this is 31, so CopyText
        // allows at most 30 characters. The getter's strnlen is bounded by the same size, so a
        // field filled to the brim without any NUL is read without running past its end.
        constexpr std::size_t size = std::extent_v<T>;
        // One writer shared by the property setter and the keyword constructor, so `r.Field = "x"`
        // and `R(Field="x")` apply the same length and NUL checks.
        auto write = [member, name](R& r, const std::string& text) {
            CopyText(r.*member, size, text, name);
        };
        cls.def_prop_rw(
            name,
            [member](const R& r) { return std::string(r.*member, ::strnlen(r.*member, size)); },
            write);
        // On the keyword path the handle is first turned into a std::string by Take. A non-str
        // value therefore fails with TypeError before the ValueError checks of the writer are
        // reached.
        set = [write, name](R& r, nb::handle v) { write(r, Take<std::string>(v, name)); };
    } else if constexpr (std::is_same_v<T, char>) {
        // Code fields hold a single byte. The empty string stands for NUL, and the getter maps NUL
        // back to "", so any value read can be written back unchanged.
        auto write = [member, name](R& r, const std::string& text) {
            // Two or more characters raise ValueError. Only the first byte of a one-character str
            // is stored, so the value should be an ASCII code.
            if (text.size() > 1) {
                throw nb::value_error(
                    (std::string(name) + " holds one character, not '" + text + "'").c_str());
            }
            r.*member = text.empty() ? '\0' : text[0];
        };
        cls.def_prop_rw(
            name,
            [member](const R& r) {
                return r.*member == '\0' ? std::string() : std::string(1, r.*member);
            },
            write);
        set = [write, name](R& r, nb::handle v) { write(r, Take<std::string>(v, name)); };
    } else {
        // Numeric fields use nanobind's own conversion for the property. The keyword path goes
        // through Take instead, so its error names the field.
        cls.def_rw(name, member);
        set = [member, name](R& r, nb::handle v) { r.*member = Take<T>(v, name); };
    }
    // emplace does not replace an existing entry. If the same name were bound twice for one R, the
    // first setter would stay.
    Setters<R>().emplace(name, std::move(set));
}

// A vendor record class: zero-filled by default, any field given as a keyword.
template <typename R, typename... Members>
void Record(nb::module_& m, const char* name, std::pair<const char*, Members>... fields) {
    // The class gets no other constructor: every instance starts zero-filled and is then changed
    // field by field.
    nb::class_<R> cls(m, name);
    cls.def(
        "__init__",
        [](R* r, const nb::kwargs& values) {
            // Value-initialising with R{} zeroes every field before any keyword is applied, so
            // each field not named keeps zero (or an empty text or code).
            new (r) R{};
            // Keywords are applied in the order the caller passed them. If a setter raises partway
            // through, construction fails at that keyword.
            for (auto [key, value] : values) {
                const std::string k = nb::cast<std::string>(key);
                // The std::string key converts to the map's string_view key type for the lookup
                // only, so nothing dangling is stored.
                const auto setter = Setters<R>().find(k);
                if (setter == Setters<R>().end()) {
                    // A misspelt keyword raises TypeError instead of being ignored, so a typo
                    // cannot silently leave a field at zero.
                    throw nb::type_error(("unknown field " + k).c_str());
                }
                setter->second(*r, value);
            }
        });
    (Field(cls, fields.first, fields.second), ...);
}

// Every record a scenario builds or reads back, with all its fields (the list macros are
// generated from our declarations of the vendor's records).
#define ORVALIS_FIELD(field) , std::pair{#field, &R::field}
// ORVALIS_FIELD turns each field of the list macro into ", std::pair{"Field", &R::Field}", so the
// call becomes Record<R>(m, "Name", pair, pair, ...). The local alias R gives &R::field its
// meaning, and the braces scope that alias to one record, so the twenty uses below do not collide.
#define ORVALIS_RECORD(Name)                                  \
    {                                                         \
        using R = Name;                                       \
        Record<R>(m, #Name CTP_FIELDS_##Name(ORVALIS_FIELD)); \
    }

// Registers the vendor record classes in the module. Each is built by the macro from its own field
// list, so a record gains or loses Python properties only when that list changes.
void BindRecords(nb::module_& m) {
    ORVALIS_RECORD(CThostFtdcReqAuthenticateField)
    ORVALIS_RECORD(CThostFtdcReqUserLoginField)
    ORVALIS_RECORD(CThostFtdcSettlementInfoConfirmField)
    ORVALIS_RECORD(CThostFtdcQryInstrumentField)
    ORVALIS_RECORD(CThostFtdcInstrumentField)
    ORVALIS_RECORD(CThostFtdcQryInvestorPositionField)
    ORVALIS_RECORD(CThostFtdcInputOrderField)
    ORVALIS_RECORD(CThostFtdcInputOrderActionField)
    ORVALIS_RECORD(CThostFtdcOrderField)
    ORVALIS_RECORD(CThostFtdcTradeField)
    ORVALIS_RECORD(CThostFtdcQryOrderField)
    ORVALIS_RECORD(CThostFtdcQryTradeField)
    ORVALIS_RECORD(CThostFtdcQryTradingAccountField)
    ORVALIS_RECORD(CThostFtdcTradingAccountField)
    ORVALIS_RECORD(CThostFtdcDepthMarketDataField)
    ORVALIS_RECORD(CThostFtdcQryDepthMarketDataField)
    ORVALIS_RECORD(CThostFtdcQryInstrumentMarginRateField)
    ORVALIS_RECORD(CThostFtdcQryInstrumentCommissionRateField)
    ORVALIS_RECORD(CThostFtdcQryInvestorPositionDetailField)
    ORVALIS_RECORD(CThostFtdcQrySettlementInfoField)
}

#undef ORVALIS_RECORD
#undef ORVALIS_FIELD

// A control function: its arguments are converted with the interpreter lock held, the
// simulator runs without it.
template <typename F, typename... Extra>
void Def(nb::module_& m, const char* name, F&& f, const Extra&... extra) {
    // call_guard releases the interpreter lock only around the wrapped C++ call. Arguments are
    // converted before the lock is dropped, and the result is converted after it is taken back, so
    // Python objects are never touched without it. The extra arguments pass on keyword names,
    // defaults and docstrings unchanged.
    m.def(name, std::forward<F>(f), extra..., nb::call_guard<nb::gil_scoped_release>());
}

}  // namespace

NB_MODULE(_ctpsim, m) {
    using namespace ctpsim;
    // Constants, enums and the record classes come first, then the control functions grouped by
    // topic. Each function keeps its C++ name and its parameter names as keywords.
    m.doc() = "Control surface of the simulated CTP front";

    // ---- Constants ---------------------------------------------------------------------------
    m.attr("kDefaultBrokerID") = kDefaultBrokerID;
    m.attr("kDefaultUserID") = kDefaultUserID;
    m.attr("kDefaultApiVersion") = kDefaultApiVersion;
    // Return codes, error IDs and reasons are stored as plain module attributes holding their
    // values at import time. Python tests compare results against these names instead of repeating
    // the numbers.
    m.attr("kNotConnected") = kNotConnected;
    m.attr("kTooManyWaiting") = kTooManyWaiting;
    m.attr("kTooManyPerSecond") = kTooManyPerSecond;
    m.attr("kErrInvalidLogin") = kErrInvalidLogin;
    m.attr("kErrBadOrderField") = kErrBadOrderField;
    m.attr("kErrPriceOffTick") = kErrPriceOffTick;
    m.attr("kErrInstrumentNotFound") = kErrInstrumentNotFound;
    m.attr("kErrInstrumentNotTrading") = kErrInstrumentNotTrading;
    m.attr("kErrDuplicateOrder") = kErrDuplicateOrder;
    m.attr("kErrBadActionField") = kErrBadActionField;
    m.attr("kErrOrderNotFound") = kErrOrderNotFound;
    m.attr("kErrOrderFinished") = kErrOrderFinished;
    m.attr("kErrCloseExceedsPosition") = kErrCloseExceedsPosition;
    m.attr("kErrInsufficientMoney") = kErrInsufficientMoney;
    m.attr("kErrSettlementNotConfirmed") = kErrSettlementNotConfirmed;
    m.attr("kErrInvalidInvestorOrPassword") = kErrInvalidInvestorOrPassword;
    m.attr("kErrCloseTodayExceeds") = kErrCloseTodayExceeds;
    m.attr("kErrCloseYesterdayExceeds") = kErrCloseYesterdayExceeds;
    m.attr("kErrAuthFailed") = kErrAuthFailed;
    m.attr("kErrNotAuthenticated") = kErrNotAuthenticated;
    m.attr("kErrLoginForbidden") = kErrLoginForbidden;
    m.attr("kErrNeedRetry") = kErrNeedRetry;
    m.attr("kErrExchangeReturnedError") = kErrExchangeReturnedError;
    m.attr("kErrExchangeIDMissing") = kErrExchangeIDMissing;
    m.attr("kReasonReadFailure") = kReasonReadFailure;
    m.attr("kReasonWriteFailure") = kReasonWriteFailure;
    m.attr("kReasonHeartbeatTimeout") = kReasonHeartbeatTimeout;
    // The number of request kinds, exposed next to RequestKind below.
    m.attr("kRequestKindCount") = kRequestKindCount;

    // The Python member names match the C++ enumerators one for one. These values are what the
    // `kind` arguments of FailNextRequest, IgnoreNextRequest and the other fault functions take.
    nb::enum_<RequestKind>(m, "RequestKind")
        .value("Authenticate", RequestKind::Authenticate)
        .value("UserLogin", RequestKind::UserLogin)
        .value("SettlementInfoConfirm", RequestKind::SettlementInfoConfirm)
        .value("QryInstrument", RequestKind::QryInstrument)
        .value("QryInvestorPosition", RequestKind::QryInvestorPosition)
        .value("OrderInsert", RequestKind::OrderInsert)
        .value("OrderAction", RequestKind::OrderAction)
        .value("MdUserLogin", RequestKind::MdUserLogin)
        .value("SubscribeMarketData", RequestKind::SubscribeMarketData)
        .value("UnSubscribeMarketData", RequestKind::UnSubscribeMarketData)
        .value("QryOrder", RequestKind::QryOrder)
        .value("QryTrade", RequestKind::QryTrade)
        .value("QryTradingAccount", RequestKind::QryTradingAccount)
        .value("QryDepthMarketData", RequestKind::QryDepthMarketData)
        .value("QryInstrumentMarginRate", RequestKind::QryInstrumentMarginRate)
        .value("QryInstrumentCommissionRate", RequestKind::QryInstrumentCommissionRate)
        .value("QryInvestorPositionDetail", RequestKind::QryInvestorPositionDetail)
        .value("QrySettlementInfo", RequestKind::QrySettlementInfo);
    // Any is one more value beside Trader and Md for parameters that take a session kind.
    nb::enum_<SessionKind>(m, "SessionKind")
        .value("Trader", SessionKind::Trader)
        .value("Md", SessionKind::Md)
        .value("Any", SessionKind::Any);

    // Binds the records before the functions, so every function that takes or returns one finds
    // its Python class already in the module.
    BindRecords(m);

    // ---- World set-up ------------------------------------------------------------------------
    Def(m, "Reset", &Reset);
    Def(m, "SetTradingDay", &SetTradingDay, "day"_a);
    Def(m, "GetTradingDay", &GetTradingDay);
    // The empty-dict default is converted through the stl/map caster included above. Passing no
    // prices settles every instrument at its last price, as the docstring describes.
    Def(m, "StartTradingDay", &StartTradingDay, "day"_a,
        "settlementPrices"_a = std::map<std::string, double>{},
        "Settles the trading day and opens `day` (yyyyMMdd), as a front does overnight.\n\n"
        "Each instrument settles at its price in `settlementPrices` or else at its last price;\n"
        "every account's lots are marked to it, its statement written\n"
        "(GetSettlementStatement), its balance carried, and today's lots become older lots.\n"
        "Markets restart from the settlement prices; sessions are dropped and log in again to\n"
        "the new day (confirming the settlement again); working orders end without a return;\n"
        "order, trade and exchange numbers start again from 1.");
    Def(m, "SetApiVersion", &SetApiVersion, "version"_a);

    // A hand-written __init__ so all four fields can be given by keyword with defaults;
    // positionally they come in the order InstrumentID, ExchangeID, PriceTick, VolumeMultiple.
    nb::class_<InstrumentSpec>(m, "InstrumentSpec")
        .def(
            "__init__",
            [](InstrumentSpec* s, std::string InstrumentID, std::string ExchangeID,
               double PriceTick, int VolumeMultiple) {
                // Aggregate initialisation goes by declaration order, so the lambda's parameters
                // must stay in the same order as InstrumentSpec's members.
                new (s) InstrumentSpec{std::move(InstrumentID), std::move(ExchangeID), PriceTick,
                                       VolumeMultiple};
            },
            "InstrumentID"_a = "", "ExchangeID"_a = "", "PriceTick"_a = 1.0,
            "VolumeMultiple"_a = 1)
        .def_rw("InstrumentID", &InstrumentSpec::InstrumentID)
        .def_rw("ExchangeID", &InstrumentSpec::ExchangeID)
        .def_rw("PriceTick", &InstrumentSpec::PriceTick)
        .def_rw("VolumeMultiple", &InstrumentSpec::VolumeMultiple);
    Def(m, "MakeInstrument", &MakeInstrument, "spec"_a);
    Def(m, "DefaultInstruments", &DefaultInstruments);
    Def(m, "SetInstruments", &SetInstruments, "instruments"_a);
    Def(m, "GetInstruments", &GetInstruments);

    // Built empty with nb::init<> and filled attribute by attribute; there is no keyword
    // constructor, unlike the vendor records.
    nb::class_<MarketState>(m, "MarketState")
        .def(nb::init<>())
        .def_rw("InstrumentID", &MarketState::InstrumentID)
        .def_rw("PreSettlementPrice", &MarketState::PreSettlementPrice)
        .def_rw("LastPrice", &MarketState::LastPrice)
        .def_rw("BidPrice1", &MarketState::BidPrice1)
        .def_rw("AskPrice1", &MarketState::AskPrice1)
        .def_rw("BidVolume1", &MarketState::BidVolume1)
        .def_rw("AskVolume1", &MarketState::AskVolume1)
        .def_rw("UpperLimitPrice", &MarketState::UpperLimitPrice)
        .def_rw("LowerLimitPrice", &MarketState::LowerLimitPrice)
        .def_rw("OpenPrice", &MarketState::OpenPrice)
        .def_rw("HighestPrice", &MarketState::HighestPrice)
        .def_rw("LowestPrice", &MarketState::LowestPrice)
        .def_rw("Volume", &MarketState::Volume)
        .def_rw("Turnover", &MarketState::Turnover)
        .def_rw("OpenInterest", &MarketState::OpenInterest);
    Def(m, "GetMarket", &GetMarket, "instrumentID"_a);
    Def(m, "SetPreSettlementPrice", &SetPreSettlementPrice, "instrumentID"_a, "price"_a);
    Def(m, "SetMarket", &SetMarket, "state"_a);
    Def(m, "SetRandomSeed", &SetRandomSeed, "seed"_a);

    // ---- Accounts ----------------------------------------------------------------------------
    nb::class_<AccountPosition>(m, "AccountPosition")
        .def(
            "__init__",
            [](AccountPosition* p, std::string InstrumentID, int Long, int LongToday, int Short,
               int ShortToday) {
                // Aggregate initialisation again: Long, LongToday, Short and ShortToday must keep
                // AccountPosition's member order.
                new (p) AccountPosition{std::move(InstrumentID), Long, LongToday, Short,
                                        ShortToday};
            },
            "InstrumentID"_a = "", "Long"_a = 0, "LongToday"_a = 0, "Short"_a = 0,
            "ShortToday"_a = 0)
        .def_rw("InstrumentID", &AccountPosition::InstrumentID)
        .def_rw("Long", &AccountPosition::Long)
        .def_rw("LongToday", &AccountPosition::LongToday)
        .def_rw("Short", &AccountPosition::Short)
        .def_rw("ShortToday", &AccountPosition::ShortToday);
    Def(m, "SetPosition", &SetPosition, "brokerID"_a, "userID"_a, "position"_a);
    // Empty broker and user IDs are the defaults here; what an empty ID selects is decided by
    // GetPositions itself.
    Def(m, "GetPositions", &GetPositions, "brokerID"_a = "", "userID"_a = "");
    Def(m, "GetOrders", &GetOrders);

    // ---- Faults ------------------------------------------------------------------------------
    Def(m, "FailNextRequest", &FailNextRequest, "kind"_a, "code"_a);
    Def(m, "RejectNextAnswer", &RejectNextAnswer, "kind"_a, "errorId"_a);
    // The texts are the bytes on the wire (GB18030 on a real front), so they travel as bytes.
    m.def(
        "SetErrorText",
        [](int errorId, nb::bytes message) {
            // The bytes are copied into a std::string while the interpreter lock is still held.
            // After the release below the nb::bytes object must not be read, and the simulator
            // only ever sees the copy.
            std::string bytes(message.c_str(), message.size());
            // This function uses a manual release rather than Def, because its argument needs the
            // copy above to happen under the lock first.
            nb::gil_scoped_release unlocked;
            SetErrorText(errorId, bytes);
        },
        "errorId"_a, "message"_a);
    m.def(
        "ErrorText",
        [](int errorId) {
            std::string bytes;
            {
                // The lock is dropped only inside this block. The nb::bytes result is built after
                // the scope ends, once the lock is held again.
                nb::gil_scoped_release unlocked;
                bytes = ErrorText(errorId);
            }
            // Returned as bytes, not str, so text that is not valid UTF-8 (GB18030 here) does not
            // fail to decode.
            return nb::bytes(bytes.data(), bytes.size());
        },
        "errorId"_a);
    Def(m, "RspErrorNextRequest", &RspErrorNextRequest, "kind"_a, "errorId"_a);
    Def(m, "IgnoreNextRequest", &IgnoreNextRequest, "kind"_a);
    Def(m, "StallNextOrder", &StallNextOrder);
    Def(m, "DropDuringNextAnswer", &DropDuringNextAnswer, "kind"_a, "records"_a);
    Def(m, "SetFrontReachable", &SetFrontReachable, "address"_a, "reachable"_a);
    Def(m, "Disconnect", &Disconnect, "kind"_a, "reason"_a, "address"_a = "");
    Def(m, "Reconnect", &Reconnect, "kind"_a, "address"_a = "");

    // ---- Quotes ------------------------------------------------------------------------------
    Def(m, "SetAutoQuotes", &SetAutoQuotes, "on"_a, "intervalMs"_a = 500);
    // Each std::optional parameter defaults to None, which reaches the simulator as an empty
    // optional. Only the fields the caller gives hold a value.
    nb::class_<QuoteUpdate>(m, "QuoteUpdate")
        .def(
            "__init__",
            [](QuoteUpdate* q, std::string InstrumentID, std::optional<double> LastPrice,
               std::optional<double> BidPrice1, std::optional<double> AskPrice1,
               std::optional<int> BidVolume1, std::optional<int> AskVolume1,
               std::optional<int> Volume, std::optional<double> OpenInterest,
               std::string UpdateTime, std::optional<int> UpdateMillisec, bool Step) {
                // Aggregate initialisation: the eleven lambda parameters follow QuoteUpdate's
                // member order and must be kept in step with it.
                new (q) QuoteUpdate{std::move(InstrumentID), LastPrice,    BidPrice1,
                                    AskPrice1,               BidVolume1,   AskVolume1,
                                    Volume,                  OpenInterest, std::move(UpdateTime),
                                    UpdateMillisec,          Step};
            },
            "InstrumentID"_a = "", "LastPrice"_a = nb::none(), "BidPrice1"_a = nb::none(),
            "AskPrice1"_a = nb::none(), "BidVolume1"_a = nb::none(), "AskVolume1"_a = nb::none(),
            "Volume"_a = nb::none(), "OpenInterest"_a = nb::none(), "UpdateTime"_a = "",
            "UpdateMillisec"_a = nb::none(), "Step"_a = false)
        .def_rw("InstrumentID", &QuoteUpdate::InstrumentID)
        .def_rw("LastPrice", &QuoteUpdate::LastPrice)
        .def_rw("BidPrice1", &QuoteUpdate::BidPrice1)
        .def_rw("AskPrice1", &QuoteUpdate::AskPrice1)
        .def_rw("BidVolume1", &QuoteUpdate::BidVolume1)
        .def_rw("AskVolume1", &QuoteUpdate::AskVolume1)
        .def_rw("Volume", &QuoteUpdate::Volume)
        .def_rw("OpenInterest", &QuoteUpdate::OpenInterest)
        .def_rw("UpdateTime", &QuoteUpdate::UpdateTime)
        .def_rw("UpdateMillisec", &QuoteUpdate::UpdateMillisec)
        .def_rw("Step", &QuoteUpdate::Step);
    Def(m, "PushQuote", &PushQuote, "update"_a);
    Def(m, "PushQuoteRecord", &PushQuoteRecord, "record"_a);
    Def(m, "PushQuoteBurst", &PushQuoteBurst, "codes"_a, "count"_a);
    Def(m, "WaitQuoteBursts", &WaitQuoteBursts, "timeoutMs"_a);
    Def(m, "WaitCallbacks", &WaitCallbacks, "timeoutMs"_a);

    // ---- Matching and returns ----------------------------------------------------------------
    Def(m, "SetAutoMatching", &SetAutoMatching, "on"_a);
    Def(m, "SetShownSize", &SetShownSize, "lots"_a);

    // ---- The exchange's fill model -------------------------------------------------------------
    nb::enum_<QueueModel>(m, "QueueModel",
                          "How a resting order's place in the queue at its price moves.")
        .value("RiskAverse", QueueModel::RiskAverse,
               "The queue ahead shrinks only by trades at the order's price (taken off first), "
               "and never stays above the quantity now shown there.")
        .value("Power", QueueModel::Power,
               "Also a fall of the shown quantity that trades do not explain is taken from "
               "ahead of the order with probability f(behind) / (f(behind) + f(ahead)), "
               "f(x) = x ** QueuePower, drawn from Seed.")
        .value("Log", QueueModel::Log, "As Power with f(x) = log(1 + x).")
        .value("None_", QueueModel::None_,
               "No queue: a resting order fills only when the opposite best price reaches it. "
               "Ignores the trades at a resting order's price, the queue and a recorded book's "
               "deeper levels; with both latencies 0 it ignores latency too, which is the "
               "replay's behaviour before fill models.");
    // Keyword-only construction and read-only properties: a FillModel cannot be changed from
    // Python after it is made, so a new model means a new object.
    nb::class_<FillModel>(m, "FillModel",
                          "The simulated exchange's fill model, for a replay (StartReplay's "
                          "fills) or live sessions (SetFillModel). Latencies in microseconds; a "
                          "LatencyJournal (orders_<day>.latency) replaces both constants with "
                          "the recorded ones, interpolated by send time, each way half the "
                          "measured time from sending to the exchange's acceptance.")
        .def(
            "__init__",
            [](FillModel* self, std::int64_t entry, std::int64_t response, std::string journal,
               QueueModel queue, double power, std::uint64_t seed) {
                // Aggregate initialisation in member order: entry latency, response latency,
                // journal, queue model, power, seed.
                new (self) FillModel{entry, response, std::move(journal), queue, power, seed};
            },
            nb::kw_only(), "EntryLatencyUs"_a = 0, "ResponseLatencyUs"_a = 0,
            "LatencyJournal"_a = "", "Queue"_a = QueueModel::RiskAverse, "QueuePower"_a = 2.0,
            "Seed"_a = 0)
        .def_ro("EntryLatencyUs", &FillModel::EntryLatencyUs,
                "An order or a cancel reaches the exchange this long after it was sent.")
        .def_ro("ResponseLatencyUs", &FillModel::ResponseLatencyUs,
                "The exchange's answers reach the engine this long after they were made.")
        .def_ro("LatencyJournal", &FillModel::LatencyJournal,
                "An order latency journal to take both latencies from, or empty.")
        .def_ro("Queue", &FillModel::Queue)
        .def_ro("QueuePower", &FillModel::QueuePower, "n of QueueModel.Power.")
        .def_ro("Seed", &FillModel::Seed, "Seed of the Power and Log models' draws.")
        .def("__repr__", [](const FillModel& f) {
            // Any Queue value other than RiskAverse, Power or Log falls through to "None_".
            const char* queue = f.Queue == QueueModel::RiskAverse ? "RiskAverse"
                                : f.Queue == QueueModel::Power    ? "Power"
                                : f.Queue == QueueModel::Log      ? "Log"
                                                                  : "None_";
            // Written without Def, so it runs with the interpreter lock held, as nb::repr
            // requires. The journal text is quoted by Python's repr and QueuePower uses Python's
            // float text. The defaults read "FillModel(EntryLatencyUs=0, ResponseLatencyUs=0,
            // LatencyJournal='', Queue=QueueModel.RiskAverse, QueuePower=2.0, Seed=0)", not
            // "2.000000" as std::to_string would give.
            return "FillModel(EntryLatencyUs=" + std::to_string(f.EntryLatencyUs) +
                   ", ResponseLatencyUs=" + std::to_string(f.ResponseLatencyUs) +
                   ", LatencyJournal=" + nb::repr(nb::str(f.LatencyJournal.c_str())).c_str() +
                   ", Queue=QueueModel." + queue + ", QueuePower=" +
                   nb::repr(nb::float_(f.QueuePower)).c_str() +
                   ", Seed=" + std::to_string(f.Seed) + ")";
        });
    Def(m, "SetFillModel", &SetFillModel, "model"_a,
        "The exchange model of live sessions: the rules a replay applies to recorded "
        "snapshots, applied to the snapshots the simulator publishes (requests reach the "
        "exchange with their instrument's first automatic quote at or after their arrival). "
        "Default and after Reset: FillModel(Queue=QueueModel.None_), the plain matching. "
        "Raises ValueError for a bad value, RuntimeError for a latency journal that cannot be "
        "read.");
    Def(m, "GetFillModel", &GetFillModel, "The exchange model of live sessions.");
    Def(m, "SetExchangeIDRequired", &SetExchangeIDRequired, "on"_a);
    // frontID and sessionID default to 0 when the caller gives none.
    Def(m, "InjectOrderReturn", &InjectOrderReturn, "order"_a, "frontID"_a = 0, "sessionID"_a = 0);
    Def(m, "InjectTradeReturn", &InjectTradeReturn, "trade"_a, "frontID"_a = 0, "sessionID"_a = 0);

    // ---- Read-back ---------------------------------------------------------------------------
    nb::class_<SessionInfo>(m, "SessionInfo")
        .def_ro("Kind", &SessionInfo::Kind)
        .def_ro("FrontAddress", &SessionInfo::FrontAddress)
        .def_ro("FrontID", &SessionInfo::FrontID)
        .def_ro("SessionID", &SessionInfo::SessionID)
        .def_ro("Connected", &SessionInfo::Connected)
        .def_ro("LoggedIn", &SessionInfo::LoggedIn)
        .def_ro("BrokerID", &SessionInfo::BrokerID)
        .def_ro("UserID", &SessionInfo::UserID);
    // Returns SessionInfo values with read-only properties; changing them from Python cannot alter
    // the simulator.
    Def(m, "Sessions", &Sessions);

    // Body: None, one of the request records above, or the list of codes of a
    // (un)subscription.
    nb::class_<RequestRecord>(m, "RequestRecord")
        .def_ro("Kind", &RequestRecord::Kind)
        .def_ro("RequestID", &RequestRecord::RequestID)
        .def_ro("FrontID", &RequestRecord::FrontID)
        .def_ro("SessionID", &RequestRecord::SessionID)
        .def_ro("EnteredNanos", &RequestRecord::EnteredNanos)
        .def_ro("Result", &RequestRecord::Result)
        .def_prop_ro("Body", [](const RequestRecord& r) { return r.Body; });
    // Requests reads the log back, ClearRequests empties it, and SetRequestCapacity bounds it,
    // with RequestsDropped reporting what the bound turned away.
    Def(m, "Requests", &Requests);
    Def(m, "ClearRequests", &ClearRequests);
    Def(m, "SetRequestCapacity", &SetRequestCapacity, "capacity"_a);
    Def(m, "RequestsDropped", &RequestsDropped);

    // ---- Sessions, flow control, returns, trading hours, funds, book -------------------------
    Def(m, "SetReconnectDelay", &SetReconnectDelay, "delayMs"_a);
    Def(m, "SetQueryFlowControl", &SetQueryFlowControl, "on"_a, "perSecond"_a = 1);
    Def(m, "SetTradeBeforeOrder", &SetTradeBeforeOrder, "on"_a);
    Def(m, "SetCancelSubmittedReturn", &SetCancelSubmittedReturn, "on"_a);
    Def(m, "SetTradingHours", &SetTradingHours, "on"_a);
    Def(m, "SetSimulatedClock", &SetSimulatedClock, "beijing"_a);
    Def(m, "SetHolidays", &SetHolidays, "days"_a);
    Def(m, "InstrumentPhase", &InstrumentPhase, "instrumentID"_a);
    Def(m, "SetFunds", &SetFunds, "brokerID"_a, "userID"_a, "balance"_a,
        "Sets the account's previous balance (the day's start) and clears its deposits and\n"
        "withdrawals. Balance = previous balance + deposits - withdrawals + close profit +\n"
        "position profit - commission.");
    Def(m, "Deposit", &Deposit, "brokerID"_a, "userID"_a, "amount"_a,
        "Pays `amount` into the account; a negative amount withdraws, refused (ValueError)\n"
        "beyond the available funds.");
    Def(m, "SetProductFees", &SetProductFees, "exchangeID"_a, "productID"_a, "marginRate"_a,
        "commissionPerLot"_a, "shortMarginRate"_a = -1.0,
        "Margin rates by money and commission per lot of a product. The short side's rate is\n"
        "`shortMarginRate`, or `marginRate` when negative.");
    // The statement is in GB18030, as brokers send it, so it travels as bytes.
    m.def(
        "GetSettlementStatement",
        [](const std::string& brokerID, const std::string& userID) {
            // Same pattern as ErrorText: the two IDs are converted to std::string before the
            // lambda runs, the lock is released only around the simulator call, and the bytes
            // object is built with the lock held again.
            std::string bytes;
            {
                nb::gil_scoped_release unlocked;
                bytes = GetSettlementStatement(brokerID, userID);
            }
            return nb::bytes(bytes.data(), bytes.size());
        },
        "brokerID"_a = "", "userID"_a = "",
        "The account's statement of the last settlement (StartTradingDay): plain text in\n"
        "GB18030 with the funds, the day's trades and the positions carried; empty before the\n"
        "first settlement.");
    Def(m, "GetTradingAccount", &GetTradingAccount, "brokerID"_a = "", "userID"_a = "");
    Def(m, "LockLimit", &LockLimit, "instrumentID"_a, "up"_a);
    Def(m, "SetStaleFirstSnapshot", &SetStaleFirstSnapshot, "on"_a);

    // Stamp recording is switched on with a capacity and off again; QuoteStamps and OrderStamps
    // read back what was recorded.
    Def(m, "EnableStamps", &EnableStamps, "capacity"_a);
    Def(m, "DisableStamps", &DisableStamps);
    Def(m, "QuoteStamps", &QuoteStamps);
    Def(m, "OrderStamps", &OrderStamps);

    // Adds the journal and replay functions to this same module object, declared at the top of
    // this file.
    BindJournal(m);
    // Adds the trading calendar and the column importer in the same way.
    BindImport(m);
}
