// The Python module _orvalis: the engine's functions, records and Strategy class.
//
// The binding keeps no engine state: functions forward to the engine, classes wrap the
// engine's own records. Python owns copies, with two exceptions: the Order that
// Strategy.Insert returns is the engine's record itself (the order array never moves or
// shrinks, so the reference stays valid until the process ends), and an Instrument property
// of a record other than Quote is a Contract that refers to the field inside its record and
// keeps the record's Python object alive (a Quote's is the contract's one shared object: its
// record never changes). What it does keep only spares the quote path work: each strategy's
// overrides and callback argument objects, and one Contract object per contract.
//
// Registration order is part of the interface (overload order, signatures, help texts):
// Strategy, the enumerations, the records, then the functions.
//
// Threads: everything here runs on a Python thread holding the interpreter lock, and nothing
// releases it; Run holds it for the whole session. The vendor threads never touch Python:
// what they produce reaches Python only through the main loop's strategy callbacks.
//
// Errors: engine exceptions reach Python through nanobind's standard translation
// (std::bad_alloc as MemoryError, the engine's std::runtime_error texts as RuntimeError). A
// Python exception raised in a callback or delay task travels through the engine's main loop
// as nb::python_error and comes out of Run unchanged. A Strategy subclass whose __init__ never
// called super().__init__() is refused by Run, Subscribe and DelayTask with a TypeError that
// says so.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nanobind/nanobind.h>
#include <nanobind/stl/chrono.h>  // pack_datetime
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>
#include <nanobind/trampoline.h>

#include "clock.h"
#include "delay_tasks.h"
#include "log.h"
#include "orvalis.h"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvalis;

namespace {

// A TimePoint on its way to Python: a naive datetime.datetime showing its Beijing
// wall-clock fields. nanobind's own chrono conversion is not used: it breaks a time point
// down in the machine's zone, which no shift can undo once daylight saving or a historic
// offset differs from the one measured.
struct BeijingDateTime {
    TimePoint Ticks;
};

}  // namespace

namespace nanobind::detail {

template <>
struct type_caster<BeijingDateTime> {
    NB_TYPE_CASTER(BeijingDateTime, const_name("datetime.datetime"))

    // A naive datetime's wall-clock fields, read as Beijing time (as Now() shows it); a
    // zone the datetime carries is not looked at.
    template <typename Flags>
    bool from_python(handle src, Flags, cleanup_list* cleanup) noexcept {
        int year, month, day, hour, minute, second, usec;
        const int kind = unpack_datetime(src.ptr(), &year, &month, &day, &hour, &minute, &second,
                                         &usec, cleanup);
        if (kind <= 0) {
            if (kind < 0) PyErr_Clear();
            return false;
        }
        value.Ticks = DaysFromCivil(year, month, day) * kDay +
                      ((std::int64_t{hour} * 60 + minute) * 60 + second) * kSecond +
                      std::int64_t{usec} * 10;
        return true;
    }

    // A year outside 1 ... 9999 raises the datetime module's ValueError.
    static handle from_cpp(BeijingDateTime t, rv_policy, cleanup_list* cleanup) noexcept {
        const CivilTime c = ToCivilTime(t.Ticks);
        const int year = c.Year < 0 ? 0 : c.Year > 1'000'000 ? 1'000'000 : static_cast<int>(c.Year);
        return pack_datetime(year, c.Month, c.Day, c.Hour, c.Minute, c.Second, c.Microsecond,
                             cleanup);
    }
};

}  // namespace nanobind::detail

namespace {

// One Python Contract per contract index, handed out by every Quote.Instrument read: a
// Contract has no state but its index and nothing in Python can change it, so sharing one
// costs no semantics, and it saves building an object on each read in OnQuote. Emptied at
// exit, while the interpreter can still release the objects. (Two reads of one quote's
// Instrument are therefore the same object, and equal contracts from quotes hash alike.)
class SharedContracts {
public:
    nb::typed<nb::object, Contract> Get(Contract c) {
        if (c.Index < 0 || c.Index >= kMaxShared) return nb::cast(c);
        const auto index = static_cast<std::size_t>(c.Index);
        if (index >= objects_.size()) objects_.resize(std::max(index + 1, 2 * objects_.size()));
        nb::object& object = objects_[index];
        if (!object.is_valid()) object = nb::cast(c);
        return nb::borrow(object);
    }
    void Clear() { objects_.clear(); }

private:
    // Far above any broker's contract table; an index beyond it gets a fresh object.
    static constexpr std::int32_t kMaxShared = 1 << 20;
    std::vector<nb::object> objects_;
};

SharedContracts& QuoteContracts() {
    static SharedContracts contracts;
    return contracts;
}

// One Python object per callback argument, reused while nobody else holds it: a strategy that
// keeps the object it was handed (refcount above ours) gets it unchanged, and the next call
// builds a fresh one. The record classes are not weak-referenceable and a Contract read from
// an Order or Trade keeps its record alive, so the count sees every holder.
template <typename Record>
class RecordObject {
public:
    // A borrowed reference holding a copy of `r`, valid until the next call.
    PyObject* Hand(const Record& r) {
        if (object_.is_valid() && Py_REFCNT(object_.ptr()) == 1) {
            *nb::inst_ptr<Record>(object_) = r;
        } else {
            object_ = nb::cast(r, nb::rv_policy::copy);
        }
        return object_.ptr();
    }

private:
    nb::object object_;
};

// A subclass's Python override of one callback, looked up once per strategy rather than on
// every call: the per-call lookup (and the override table probe behind it) is most of what a
// quote costs beside the Python function itself. The function is borrowed from the class (the
// instance holds its class, the class its attribute): a strong reference from the C++ part,
// which the garbage collector cannot see, would keep the strategy and its module alive for
// good. The class's version tag, which changes whenever an attribute of it or of a base is
// set or deleted, says when it must be looked up again. Only a plain function is called
// here; no override, or anything more unusual (a staticmethod, a callable object), leaves
// the call to nanobind's generic path.
class Override {
public:
    explicit Override(const char* name) : name_(name) {}

    // The function to call, or nullptr when the generic path is to be taken.
    PyObject* Find(PyObject* self) {
        PyTypeObject* type = Py_TYPE(self);
        if (type != type_ || tag_ == 0 || type->tp_version_tag != tag_) {
            const nb::str key(name_);
            PyObject* found = _PyType_Lookup(type, key.ptr());  // borrowed; tags the type
            function_ = found != nullptr && PyFunction_Check(found) ? found : nullptr;
            type_ = type;
            tag_ = type->tp_version_tag;  // 0 when none could be given: look up every time
        }
        return function_;
    }

private:
    const char* name_;
    PyTypeObject* type_ = nullptr;
    unsigned int tag_ = 0;
    PyObject* function_ = nullptr;  // borrowed from the class
};

// The result is dropped; an exception leaves as nb::python_error.
template <std::size_t N>
void CallOverride(PyObject* function, PyObject* const (&args)[N]) {
    PyObject* result = PyObject_Vectorcall(function, args, N, nullptr);
    if (result == nullptr) throw nb::python_error();
    Py_DECREF(result);
}

// Forwards the engine's callbacks to a Python subclass's overrides. Each argument is a Python
// object owning a copy (see RecordObject), so a strategy may keep it and it never changes. A
// callback that the subclass does not override runs the engine's empty base; an override that
// calls super() lands in the base, which the binding calls without the virtual slot.
struct PyStrategy final : Strategy {
    NB_TRAMPOLINE(Strategy);

    void OnStart() override { NB_OVERRIDE(OnStart); }

    void OnQuote(const Quote& q) override {
        PyObject* self = nb_trampoline.base().ptr();
        PyObject* function = on_quote_.Find(self);
        if (function == nullptr) {
            NB_OVERRIDE(OnQuote, Quote(q));
        }
        CallOverride(function, {self, quote_.Hand(q)});
    }

    void OnOrder(const Order& o) override {
        PyObject* self = nb_trampoline.base().ptr();
        PyObject* function = on_order_.Find(self);
        if (function == nullptr) {
            NB_OVERRIDE(OnOrder, Order(o));
        }
        CallOverride(function, {self, order_.Hand(o)});
    }

    void OnTrade(const Trade& t, const Order& o) override {
        PyObject* self = nb_trampoline.base().ptr();
        PyObject* function = on_trade_.Find(self);
        if (function == nullptr) {
            NB_OVERRIDE(OnTrade, Trade(t), Order(o));
        }
        CallOverride(function, {self, trade_.Hand(t), trade_order_.Hand(o)});
    }

private:
    Override on_quote_{"OnQuote"}, on_order_{"OnOrder"}, on_trade_{"OnTrade"};
    RecordObject<Quote> quote_;
    RecordObject<Order> order_;
    RecordObject<Trade> trade_;
    RecordObject<Order> trade_order_;
};

// A Python callable held by the engine's delay-task queue (as a std::function, which may copy
// it). Every touch of the reference count happens under the interpreter lock, taken if the
// thread does not hold it. Once the interpreter is gone (a task still queued when statics are
// destroyed) the reference is left to die with the process.
class PythonTask {
public:
    explicit PythonTask(nb::callable f) : function_(f.release().ptr()) {}
    PythonTask(const PythonTask& other) : function_(nullptr) {
        if (other.function_ == nullptr || !nb::is_alive()) return;
        nb::gil_scoped_acquire gil;
        if (!gil.is_valid()) return;
        Py_INCREF(other.function_);
        function_ = other.function_;
    }
    PythonTask(PythonTask&& other) noexcept : function_(std::exchange(other.function_, nullptr)) {}
    PythonTask& operator=(const PythonTask&) = delete;
    PythonTask& operator=(PythonTask&&) = delete;
    ~PythonTask() {
        if (function_ == nullptr || !nb::is_alive()) return;
        nb::gil_scoped_acquire gil;
        if (gil.is_valid()) Py_DECREF(function_);
    }

    // The result is dropped; an exception leaves as nb::python_error.
    void operator()() const {
        nb::gil_scoped_acquire gil;
        if (!gil.is_valid() || function_ == nullptr) {
            throw std::runtime_error("delay task called after the interpreter shut down");
        }
        nb::handle{function_}();
    }

private:
    PyObject* function_;  // strong reference
};

// The Python log functions record this file as their site, one fixed line per level.
void LogText(log::Level level, const std::string& text) {
    switch (level) {
        case log::INF: ORVALIS_LOG_AT(log::INF, "python/wrapper", 285, "{}", text); break;
        case log::WRN: ORVALIS_LOG_AT(log::WRN, "python/wrapper", 286, "{}", text); break;
        case log::ERR: ORVALIS_LOG_AT(log::ERR, "python/wrapper", 287, "{}", text); break;
        default: ORVALIS_LOG_AT(log::DBG, "python/wrapper", 288, "{}", text); break;
    }
}

BeijingDateTime Shown(TimePoint t) { return {t}; }

// The engine part of a strategy object. A subclass whose __init__ never called Strategy's has
// none, and nanobind would only say "incompatible function arguments": say what is missing.
Strategy& EnginePart(nb::handle_t<Strategy> s, const char* function) {
    if (!nb::inst_ready(s)) {
        throw nb::type_error(
            fmt::format("{}: this {} object has no engine part: its __init__ must call "
                        "super().__init__() first",
                        function, nb::inst_name(s).c_str())
                .c_str());
    }
    return *nb::inst_ptr<Strategy>(s);
}

// A contract named by its code. An unknown code stays the null contract, but is said in the
// log: otherwise a mistyped or expired code would only show as a strategy that never trades.
Contract ByCode(const std::string& code) {
    const Contract c = LookupContract(code);
    if (c.Index == 0) logw("Contract {} not found: the null contract NULL stands for it", code);
    return c;
}

// When the interpreter ends it puts back the default action of every signal it had a
// handler of its own for, SIGINT included: a Ctrl+C during exit would then kill the process
// before the engine's end banner. With Python's own record of SIGINT set to "ignore", its
// shutdown leaves the handler alone; the engine installs its handler over the ignore at
// once. (Only the main thread may do this; elsewhere Python's record stays as it is.)
void KeepEngineSigintAtExit() {
    try {
        nb::module_ signal = nb::module_::import_("signal");
        signal.attr("signal")(signal.attr("SIGINT"), signal.attr("SIG_IGN"));
    } catch (const nb::python_error&) {
    }
}

}  // namespace

NB_MODULE(_orvalis, m) {
    m.doc() = "Orvalis Python bindings";

    // Delay tasks that never came due hold Python callables (often bound methods of the
    // strategy). Drop them while the interpreter can still release them, rather than leak
    // them past its end; no task can run once Python is exiting.
    nb::module_::import_("atexit").attr("register")(
        nb::cpp_function([] {
            DelayTasks().Clear();
            QuoteContracts().Clear();
        }));

    // ---- Strategy ------------------------------------------------------------------------
    nb::class_<Strategy, PyStrategy>(m, "Strategy")
        .def(nb::init<>())
        .def_static("Insert", &Insert, nb::rv_policy::reference)
        .def_static("Cancel", &Cancel)
        .def("Subscribe",
             [](nb::handle_t<Strategy> s, Contract c) {
                 EnginePart(s, "Strategy.Subscribe");
                 Subscribe(c);
             })
        .def("DelayTask",
             [](nb::handle_t<Strategy> s, std::int32_t ms, nb::typed<nb::callable, void()> f) {
                 EnginePart(s, "Strategy.DelayTask");
                 DelayTask(ms, PythonTask(std::move(f)));
             })
        // The base callbacks themselves, never the virtual slot: reached through super() or
        // Strategy.OnQuote(s, q), a slot call would land in the subclass's override again.
        .def("OnStart", [](Strategy& s) { s.Strategy::OnStart(); })
        .def("OnQuote", [](Strategy& s, const Quote& q) { s.Strategy::OnQuote(q); })
        .def("OnOrder", [](Strategy& s, const Order& o) { s.Strategy::OnOrder(o); })
        .def("OnTrade",
             [](Strategy& s, const Trade& t, const Order& o) { s.Strategy::OnTrade(t, o); });

    // ---- Enumerations: plain Python enums (no int() conversion, no flag arithmetic) ------
    nb::enum_<Market>(m, "Market", "交易所枚举")
        .value("OTHER", Market::OTHER, "其他")
        .value("CFFEX", Market::CFFEX, "中国金融期货交易所")
        .value("CZCE", Market::CZCE, "郑州商品交易所")
        .value("DCE", Market::DCE, "大连商品交易所")
        .value("GFEX", Market::GFEX, "广州期货交易所")
        .value("INE", Market::INE, "上海国际能源交易中心")
        .value("SHFE", Market::SHFE, "上海期货交易所");
    nb::enum_<OrderType>(m, "OrderType", "订单类型枚举")
        .value("GFD", OrderType::GFD, "当日有效")
        .value("FAK", OrderType::FAK, "立即成交，剩余撤销")
        .value("FOK", OrderType::FOK, "立即全部成交，否则撤销");
    nb::enum_<TradeFlag>(m, "TradeFlag", "开平标志枚举")
        .value("Auto", TradeFlag::Auto, "自动")
        .value("Open", TradeFlag::Open, "开仓")
        .value("Close", TradeFlag::Close, "平仓")
        .value("CloseToday", TradeFlag::CloseToday, "平今")
        .value("CloseYesterday", TradeFlag::CloseYesterday, "平昨");
    nb::enum_<OrderStatus>(m, "OrderStatus", "订单状态枚举")
        .value("Other", OrderStatus::Other, "其他")
        .value("Sent", OrderStatus::Sent, "本地已发送")
        .value("Queuing", OrderStatus::Queuing, "处于交易所队列中（含部分成交）")
        .value("Filled", OrderStatus::Filled, "全部成交")
        .value("Canceled", OrderStatus::Canceled, "撤单成功")
        .value("Rejected", OrderStatus::Rejected, "被柜台或交易所拒绝");

    // ---- Records ---------------------------------------------------------------------------
    // A Contract compares by index but keeps Python's identity hash (no __hash__ is defined;
    // defining __eq__ after the type exists does not clear the inherited one): two contracts
    // from one code are equal yet two different dict keys. Comparing with anything but a
    // Contract fails the argument conversion: TypeError.
    nb::class_<Contract>(m, "Contract")
        .def(nb::init<>())
        .def("__init__",
             [](Contract* c, const std::string& code) { new (c) Contract(ByCode(code)); })
        .def("__int__", [](Contract c) { return c.Index; })
        .def("Code", [](Contract c) { return std::string(c.Code()); })
        .def("Exchange", &Contract::Exchange)
        .def("PriceTick", &Contract::PriceTick)
        .def("Multiplier", &Contract::Multiplier)
        .def("ToTicks", &Contract::ToTicks)
        .def("__eq__", [](Contract a, Contract b) { return a == b; });

    nb::class_<Quote>(m, "Quote")
        .def(nb::init<>())
        // Not a reference into the quote: a reference would cost a keep-alive record on
        // every read in OnQuote's hot path. The contract's one shared object instead.
        .def_prop_ro("Instrument",
                     [](const Quote& q) { return QuoteContracts().Get(q.Instrument); })
        .def_ro("Volume", &Quote::Volume)
        .def_ro("Price", &Quote::Price)
        .def_ro("BidSize1", &Quote::BidSize1)
        .def_ro("AskSize1", &Quote::AskSize1)
        .def_ro("BidPrice1", &Quote::BidPrice1)
        .def_ro("AskPrice1", &Quote::AskPrice1)
        .def_ro("Turnover", &Quote::Turnover)
        .def_ro("OpenInterest", &Quote::OpenInterest)
        .def_prop_ro("MarketTime", [](const Quote& q) { return Shown(q.MarketTime); })
        .def_prop_ro("ReceiveTime", [](const Quote& q) { return Shown(q.ReceiveTime); })
        .def_ro("UpperLimitPrice", &Quote::UpperLimitPrice)
        .def_ro("LowerLimitPrice", &Quote::LowerLimitPrice);

    nb::class_<NewOrder>(m, "NewOrder")
        .def(nb::init<>())
        .def(
            "__init__",
            [](NewOrder* o, Contract instrument, std::int32_t size, double price, OrderType type,
               TradeFlag flag) {
                new (o) NewOrder{instrument, size, price, type, flag};
            },
            "Instrument"_a, "Size"_a, "Price"_a, "Type"_a = OrderType::GFD,
            "Flag"_a = TradeFlag::Auto)
        .def(
            "__init__",
            [](NewOrder* o, const std::string& code, std::int32_t size, double price,
               OrderType type, TradeFlag flag) {
                new (o) NewOrder{ByCode(code), size, price, type, flag};
            },
            "Instrument"_a, "Size"_a, "Price"_a, "Type"_a = OrderType::GFD,
            "Flag"_a = TradeFlag::Auto)
        .def_rw("Instrument", &NewOrder::Instrument)
        .def_rw("Size", &NewOrder::Size)
        .def_rw("Price", &NewOrder::Price)
        .def_rw("Type", &NewOrder::Type)
        .def_rw("Flag", &NewOrder::Flag);

    nb::class_<Order>(m, "Order")
        .def(nb::init<>())
        .def_ro("Instrument", &Order::Instrument)
        .def_ro("Size", &Order::Size)
        .def_ro("Price", &Order::Price)
        .def_ro("Type", &Order::Type)
        .def_ro("Flag", &Order::Flag)
        .def_ro("Status", &Order::Status)
        .def_ro("Error", &Order::Error)
        .def_prop_ro(
            "ErrorText", [](const Order& o) { return std::string(o.ErrorText()); },
            "被拒绝的原因：柜台或交易所返回的原文（UTF-8），与 Error 对应；未被拒绝或无原文时为空字符串")
        .def_ro("Canceling", &Order::Canceling)
        .def_prop_ro("SendTime", [](const Order& o) { return Shown(o.SendTime); })
        .def_ro("Ref", &Order::Ref)
        .def_ro("FilledSize", &Order::FilledSize)
        .def_ro("TradedSize", &Order::TradedSize)
        .def_ro("TradedValue", &Order::TradedValue)
        .def("Terminated", &Order::Terminated)
        .def("AveragePrice", &Order::AveragePrice);

    nb::class_<Trade>(m, "Trade")
        .def(nb::init<>())
        .def_ro("Instrument", &Trade::Instrument)
        .def_ro("Size", &Trade::Size)
        .def_ro("Price", &Trade::Price)
        .def_ro("Flag", &Trade::Flag)
        .def_ro("OrderRef", &Trade::OrderRef)
        .def("Value", &Trade::Value);

    nb::class_<Position>(m, "Position")
        .def(nb::init<>())
        .def_ro("Long", &Position::Long)
        .def_ro("LongToday", &Position::LongToday)
        .def_ro("Short", &Position::Short)
        .def_ro("ShortToday", &Position::ShortToday);

    nb::class_<PositionEntry, Position>(m, "PositionEntry")
        .def(nb::init<>())
        .def_prop_ro("Code", [](const PositionEntry& e) {
            return std::string(e.Code, ::strnlen(e.Code, sizeof e.Code));
        });

    nb::class_<Config>(m, "Config")
        .def(nb::init<>())
        .def(
            "__init__",
            [](Config* c, std::string UserID, std::string Password, std::string BrokerID,
               std::string AppID, std::string AuthCode, std::string TradeFront,
               std::string MarketFront, std::string LogPath, std::string CachePath,
               std::int32_t MaxOrderCount, bool SleepOnIdle, std::string FlowPath,
               std::int32_t MaxOrderSize, std::int32_t MaxPosition, std::int32_t MaxActiveOrders,
               std::int32_t MaxOrdersPerSecond, std::int32_t MaxCancelsPerContract,
               bool PreventSelfTrade, std::string RecordPath, bool DropOffSessionQuotes,
               std::vector<std::string> Holidays, std::string LogLevel) {
                new (c) Config{std::move(UserID),      std::move(Password),   std::move(BrokerID),
                               std::move(AppID),       std::move(AuthCode),   std::move(TradeFront),
                               std::move(MarketFront), std::move(LogPath),    std::move(CachePath),
                               MaxOrderCount,          SleepOnIdle,           std::move(FlowPath),
                               MaxOrderSize,           MaxPosition,           MaxActiveOrders,
                               MaxOrdersPerSecond,     MaxCancelsPerContract, PreventSelfTrade,
                               std::move(RecordPath),  DropOffSessionQuotes,  std::move(Holidays),
                               std::move(LogLevel)};
            },
            "UserID"_a = "", "Password"_a = "", "BrokerID"_a = "", "AppID"_a = "",
            "AuthCode"_a = "", "TradeFront"_a = "", "MarketFront"_a = "", "LogPath"_a = "",
            "CachePath"_a = "", "MaxOrderCount"_a = 1000, "SleepOnIdle"_a = false,
            "FlowPath"_a = "", "MaxOrderSize"_a = 0, "MaxPosition"_a = 0, "MaxActiveOrders"_a = 0,
            "MaxOrdersPerSecond"_a = 0, "MaxCancelsPerContract"_a = 400,
            "PreventSelfTrade"_a = true, "RecordPath"_a = "", "DropOffSessionQuotes"_a = false,
            "Holidays"_a = std::vector<std::string>{}, "LogLevel"_a = "INF")
        // The texts the front receives go into the vendor's fixed-size fields: InitEngine and
        // MakeCache refuse one that a field would cut (too long, or holding a NUL byte).
        .def_rw("UserID", &Config::UserID,
                "投资者代码，至多 12 字节（CTP 的 InvestorID 字段）；超长或含 NUL 时 InitEngine "
                "报错。")
        .def_rw("Password", &Config::Password,
                "密码，至多 40 字节；超长或含 NUL 时 InitEngine 报错。")
        .def_rw("BrokerID", &Config::BrokerID,
                "经纪商代码，至多 10 字节；超长或含 NUL 时 InitEngine 报错。")
        .def_rw("AppID", &Config::AppID,
                "终端 AppID，至多 32 字节；超长或含 NUL 时 InitEngine 报错。")
        .def_rw("AuthCode", &Config::AuthCode,
                "终端认证码，至多 16 字节；超长或含 NUL 时 InitEngine 报错。")
        .def_rw("TradeFront", &Config::TradeFront)
        .def_rw("MarketFront", &Config::MarketFront)
        .def_rw("LogPath", &Config::LogPath)
        .def_rw("CachePath", &Config::CachePath)
        .def_rw("MaxOrderCount", &Config::MaxOrderCount,
                "本进程最多发送的委托数，默认 1000，至多 1000000：全部委托的内存在 InitEngine "
                "时一次预留（1000000 时约 120 MB），超过上限或为负时 InitEngine 报错。")
        .def_rw("SleepOnIdle", &Config::SleepOnIdle)
        .def_rw("FlowPath", &Config::FlowPath,
                "CTP 流文件目录：交易与行情各用其下的子目录 trade、market（不存在时创建）；"
                "为空时写入当前目录，文件名前缀 trade_、market_")
        // Pre-trade risk limits, checked before anything is sent: a refused Insert returns
        // None, a refused Cancel False, each with a WRN line naming the rule and its figures.
        .def_rw("MaxOrderSize", &Config::MaxOrderSize, "单笔委托最大手数；0 表示不限。")
        .def_rw("MaxPosition", &Config::MaxPosition,
                "每个合约每个方向的最大持仓手数，按在途开仓委托全部成交计；平仓委托不受此限。0 "
                "表示不限。")
        .def_rw("MaxActiveOrders", &Config::MaxActiveOrders,
                "同时在途（未终结）委托的最大数量；0 表示不限。")
        .def_rw("MaxOrdersPerSecond", &Config::MaxOrdersPerSecond,
                "任意滚动一秒内最多发送的委托数；0 表示不限。")
        .def_rw("MaxCancelsPerContract", &Config::MaxCancelsPerContract,
                "每个合约每个交易日最多撤单次数，默认 400，达到 80% 时写 WRN 日志；0 表示不限。")
        .def_rw("PreventSelfTrade", &Config::PreventSelfTrade,
                "默认 True：可能与本引擎同一合约反方向在途委托成交（价格交叉）的委托不予发送。")
        .def_rw("RecordPath", &Config::RecordPath,
                "行情记录目录：每个交易日一个文件 quotes_yyyyMMdd.journal（不存在时创建）；"
                "为空时不记录")
        .def_rw("DropOffSessionQuotes", &Config::DropOffSessionQuotes,
                "默认 False。为 True 时，交易所时间不在该合约连续交易时段内的行情（集合竞价、"
                "休市、无夜盘的夜间、周末与 Holidays）不进入 OnQuote 和 GetQuote，仍写入行情记录；"
                "丢弃计数每分钟至多一行写入日志。")
        .def_rw("Holidays", &Config::Holidays,
                "周末以外的交易所休市日（\"yyyyMMdd\"），用于 InSession 与 DropOffSessionQuotes："
                "休市日无交易，其前一交易日无夜盘。不是日期时 InitEngine 报错。")
        .def_rw("LogLevel", &Config::LogLevel,
                "日志级别：DBG、INF（默认）、WRN、ERR 或 OFF，低于此级别的日志不写。回放与参数扫描"
                "处理海量行情时宜用 WRN，日志便不会拖慢回放；其他值 InitEngine 报错。");

    nb::class_<RiskCounters>(m, "RiskCounters")
        .def(nb::init<>())
        .def_ro("Orders", &RiskCounters::Orders, "本交易日已发送的委托数")
        .def_ro("Cancels", &RiskCounters::Cancels,
                "本交易日计入的撤单数：已发送的撤单，柜台自身拒绝（未到交易所）的不计")
        .def_ro("ActiveOrders", &RiskCounters::ActiveOrders, "当前在途（未终结）委托数")
        .def_ro("SelfTradeRefusals", &RiskCounters::SelfTradeRefusals,
                "本交易日因可能自成交而拒绝的委托数");

    // ---- Functions: positional arguments only ---------------------------------------------
    m.def(
        "Now", [] { return Shown(BeijingNow()); }, "当前北京时间");
    m.def(
        "TradingDay", [] { return TradingDay(); },
        "\n获取当前交易日。\n规则：18:00 前返回当日，否则返回次日，周末顺延至周一。\nReturns:\n"
        "\tstr: 交易日，格式 \"yyyyMMdd\"\n");
    m.def("GetPosition", &GetPosition,
          "\n获取单个合约的持仓。\nArgs:\n\tc (Contract): 合约\nReturns:\n\tPosition: 持仓数据\n");
    m.def("GetPositions", &GetPositions,
          "\n获取所有合约的持仓。\nReturns:\n\tlist[PositionEntry]: 所有持仓列表\n");
    m.def("GetQuote", &GetQuote,
          "\n获取最新行情。\nArgs:\n\tc (Contract): 合约\nReturns:\n\tQuote: 最新行情数据\n");
    m.def("InitEngine", [](const Config& config) { KeepEngineSigintAtExit(); InitEngine(config); },
          "\n初始化交易引擎。\n登录 CTP 交易前置，初始化合约信息、持仓明细等。\nArgs:\n"
          "\tconfig (Config): 引擎配置\n注意：必须在调用 Run() 之前执行。策略对象必须在 "
          "InitEngine() 之后创建。\n");
    m.def("Run", [](nb::handle_t<Strategy> s) { Run(EnginePart(s, "Run")); },
          "\n运行策略。\n连接行情前置，订阅行情，启动主循环。\nArgs:\n\ts (Strategy): 策略实例\n"
          "注意：此函数不返回，按 Ctrl+C 可退出。\n");
    m.def("MakeCache", [](const Config& config) { KeepEngineSigintAtExit(); MakeCache(config); },
          "\n缓存合约信息。\n登录 CTP 交易前置，查询合约信息并写入指定路径。\nArgs:\n"
          "\tconfig (Config): 引擎配置\n");
    m.def("logi", [](const std::string& text) { LogText(log::INF, text); });
    m.def("logw", [](const std::string& text) { LogText(log::WRN, text); });
    m.def("loge", [](const std::string& text) { LogText(log::ERR, text); });
    m.def("logd", [](const std::string& text) { LogText(log::DBG, text); });
    m.def(
        "InSession",
        [](Contract c, BeijingDateTime t) { return InSession(c, t.Ticks); },
        "\n合约在给定时刻是否处于连续交易时段。\n按交易所交易日历（各品种日盘、夜盘至 23:00 / 01:00 / "
        "02:30，周末与 Config.Holidays 休市，节前无夜盘）判断。集合竞价期间（可报单，但竞价结束前"
        "不成交）、休市、非交易时段及未知合约返回 False；时段收盘所在的那一秒返回 True（交易所"
        "该时段最后一笔行情的时间戳，含收盘成交）。\nArgs:\n\tc (Contract): 合约\n"
        "\tt (datetime.datetime): 北京时间（不带时区，与 Now() 相同）\nReturns:\n\tbool\n");
    m.def("GetRiskCounters", &GetRiskCounters,
          "\n获取单个合约本交易日的风控计数。\n交易日变更时归零（ActiveOrders 除外），重连后保留。\n"
          "Args:\n\tc (Contract): 合约\nReturns:\n\tRiskCounters: 风控计数\n");
}
