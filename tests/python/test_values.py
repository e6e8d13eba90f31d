"""Value classes, enumerations and call conventions of _orvalis, as a user sees them.

Nothing here starts the engine (InitEngine is process-wide), so these run in the test process:
calls that would enter the engine fail their argument conversion first.
"""
import enum
import gc
import math

import pytest

import _orvalis as ov

READ_ONLY = {
    ov.Quote: ["Instrument", "Volume", "Price", "BidSize1", "AskSize1", "BidPrice1", "AskPrice1",
               "Turnover", "OpenInterest", "MarketTime", "ReceiveTime", "UpperLimitPrice",
               "LowerLimitPrice"],
    ov.Order: ["Instrument", "Size", "Price", "Type", "Flag", "Status", "Error", "Canceling",
               "SendTime", "Ref", "FilledSize", "TradedSize", "TradedValue"],
    ov.Trade: ["Instrument", "Size", "Price", "Flag", "OrderRef"],
    ov.Position: ["Long", "LongToday", "Short", "ShortToday"],
    ov.PositionEntry: ["Long", "LongToday", "Short", "ShortToday", "Code"],
    ov.RiskCounters: ["Orders", "Cancels", "ActiveOrders", "SelfTradeRefusals"],
}


def test_module_exposes_exactly_its_api_in_registration_order():
    names = [n for n in vars(ov) if not n.startswith("__")]
    assert names == [
        "Strategy", "Market", "OrderType", "TradeFlag", "OrderStatus", "Contract", "Quote",
        "NewOrder", "Order", "Trade", "Position", "PositionEntry", "Config", "RiskCounters",
        "Now", "TradingDay", "GetPosition", "GetPositions", "GetQuote", "InitEngine", "Run",
        "MakeCache", "logi", "logw", "loge", "logd", "InSession", "GetRiskCounters"]


# ---- Contract ---------------------------------------------------------------------------------

def test_null_contract():
    c = ov.Contract()
    assert int(c) == 0
    assert c == ov.Contract() and not (c != ov.Contract())
    assert c.Code() == "NULL"
    assert c.Exchange() is ov.Market.OTHER
    assert c.PriceTick() == 0.0 and c.Multiplier() == 0


def test_null_contract_to_ticks_is_zero():
    # A tick of 0 has no tick count: defined as 0 rather than a division by zero.
    for price in (0.0, 1.0, -3.5, 1e300, math.inf, math.nan):
        assert ov.Contract().ToTicks(price) == 0


@pytest.mark.parametrize("other", [0, 0.0, None, "NULL", ov.Order()])
def test_contract_compares_only_with_contracts(other):
    with pytest.raises(TypeError):
        ov.Contract() == other
    with pytest.raises(TypeError):
        ov.Contract() != other


def test_equal_contracts_are_distinct_dict_keys():
    a, b = ov.Contract(), ov.Contract()
    assert a == b
    d = {a: "a", b: "b"}
    assert len(d) == 2 and d[a] == "a" and d[b] == "b"
    assert hash(a) == hash(a) and hash(a) != hash(b)
    assert ov.Contract.__hash__ is object.__hash__


def test_contract_lookup_before_init_engine_raises():
    with pytest.raises(RuntimeError, match="^Contracts uninitialized$"):
        ov.Contract("rb2601")
    with pytest.raises(RuntimeError, match="^Contracts uninitialized$"):
        ov.NewOrder("rb2601", 1, 3500.0)


@pytest.mark.parametrize("call", [
    lambda: ov.Contract(code="rb2601"),
    lambda: ov.Contract(b"rb2601"),
    lambda: ov.Contract(1),
    lambda: ov.Contract().ToTicks(price=1.0),
])
def test_contract_takes_positional_text_only(call):
    with pytest.raises(TypeError):
        call()


# ---- NewOrder ---------------------------------------------------------------------------------

def test_new_order_defaults():
    o = ov.NewOrder()
    assert int(o.Instrument) == 0 and o.Size == 0 and o.Price == 0.0
    assert o.Type is ov.OrderType.GFD and o.Flag is ov.TradeFlag.Auto
    o = ov.NewOrder(ov.Contract(), -2, 350.0)
    assert (o.Size, o.Price, o.Type, o.Flag) == (-2, 350.0, ov.OrderType.GFD, ov.TradeFlag.Auto)


def test_new_order_keywords():
    c = ov.Contract()
    o = ov.NewOrder(c, 1, 350.0, Flag=ov.TradeFlag.Open)
    assert o.Flag is ov.TradeFlag.Open and o.Type is ov.OrderType.GFD
    o = ov.NewOrder(Instrument=c, Size=-3, Price=1.5, Type=ov.OrderType.FAK,
                    Flag=ov.TradeFlag.CloseToday)
    assert (o.Size, o.Price, o.Type, o.Flag) == (-3, 1.5, ov.OrderType.FAK,
                                                 ov.TradeFlag.CloseToday)
    with pytest.raises(TypeError):
        ov.NewOrder(c, 1, 350.0, flag=ov.TradeFlag.Open)
    # Like every nanobind enumeration argument, an int naming a member converts to it; any
    # other int is refused, so no undefined flag or type can reach the engine.
    assert ov.NewOrder(c, 1, 350.0, ov.OrderType.GFD, 1).Flag is ov.TradeFlag.Open
    for bad in (5, -1, 256):
        with pytest.raises(TypeError):
            ov.NewOrder(c, 1, 350.0, ov.OrderType.GFD, bad)
        with pytest.raises(TypeError):
            ov.NewOrder(c, 1, 350.0, Type=bad)


def test_new_order_fields_are_writable_and_typed():
    o = ov.NewOrder()
    o.Size, o.Price, o.Type, o.Flag = -5, 2.5, ov.OrderType.FOK, ov.TradeFlag.Close
    assert (o.Size, o.Price, o.Type, o.Flag) == (-5, 2.5, ov.OrderType.FOK, ov.TradeFlag.Close)
    for name, value in [("Size", 2**31), ("Size", 1.5), ("Type", 3), ("Type", ov.TradeFlag.Open),
                        ("Instrument", 0), ("Price", "1")]:
        with pytest.raises(TypeError):
            setattr(o, name, value)


def test_instrument_property_refers_into_its_record():
    o = ov.NewOrder()
    x = o.Instrument
    other = ov.NewOrder().Instrument
    o.Instrument = other
    assert int(x) == int(other)
    # x keeps its record alive: the record outlives the last name bound to it.
    del o
    gc.collect()
    assert int(x) == int(other) and x.Code() == "NULL"


def test_quote_instrument_keeps_quote_alive():
    x = ov.Quote().Instrument
    gc.collect()
    assert int(x) == 0


# ---- Read-only records ------------------------------------------------------------------------

@pytest.mark.parametrize("cls,name", [(c, n) for c, names in READ_ONLY.items() for n in names])
def test_record_properties_are_read_only(cls, name):
    r = cls()
    getattr(r, name)
    with pytest.raises(AttributeError):
        setattr(r, name, getattr(r, name))


@pytest.mark.parametrize("cls", [ov.Contract, ov.Quote, ov.NewOrder, ov.Order, ov.Trade,
                                 ov.Position, ov.PositionEntry, ov.Config, ov.RiskCounters])
def test_records_refuse_undeclared_attributes(cls):
    with pytest.raises(AttributeError):
        cls().Undeclared = 1


def test_zero_records():
    q = ov.Quote()
    assert [getattr(q, n) for n in ("Volume", "Price", "BidSize1", "AskSize1", "BidPrice1",
                                    "AskPrice1", "Turnover", "OpenInterest", "UpperLimitPrice",
                                    "LowerLimitPrice")] == [0] * 10
    o = ov.Order()
    assert o.Status is ov.OrderStatus.Other and not o.Terminated() and not o.Canceling
    assert o.AveragePrice() == 0.0
    assert ov.Trade().Value() == 0.0
    p = ov.Position()
    assert (p.Long, p.LongToday, p.Short, p.ShortToday) == (0, 0, 0, 0)
    e = ov.PositionEntry()
    assert e.Code == "NULL" and isinstance(e, ov.Position) and e.Long == 0
    r = ov.RiskCounters()
    assert (r.Orders, r.Cancels, r.ActiveOrders, r.SelfTradeRefusals) == (0, 0, 0, 0)


@pytest.mark.parametrize("zone", ["UTC", "Asia/Shanghai", "America/New_York"])
def test_zero_times_show_the_beijing_epoch_in_any_zone(run, zone):
    done = run("""
        import _orvalis as ov
        q = ov.Quote()
        for t in (q.MarketTime, q.ReceiveTime, ov.Order().SendTime):
            print(t.isoformat(), t.tzinfo)
    """, env={"TZ": zone})
    assert done.out == "1970-01-01T00:00:00 None\n" * 3


# ---- Config -----------------------------------------------------------------------------------

CONFIG_FIELDS = ["UserID", "Password", "BrokerID", "AppID", "AuthCode", "TradeFront",
                 "MarketFront", "LogPath", "CachePath", "MaxOrderCount", "SleepOnIdle",
                 "FlowPath", "MaxOrderSize", "MaxPosition", "MaxActiveOrders", "MaxOrdersPerSecond",
                 "MaxCancelsPerContract", "PreventSelfTrade", "RecordPath", "DropOffSessionQuotes",
                 "Holidays"]


def test_config_defaults():
    c = ov.Config()
    assert [getattr(c, f) for f in CONFIG_FIELDS] == [""] * 9 + [1000, False, "", 0, 0, 0, 0, 400,
                                                                 True, "", False, []]
    assert c.SleepOnIdle is False and c.PreventSelfTrade is True


@pytest.mark.parametrize("field", ["MaxOrderSize", "MaxPosition", "MaxActiveOrders",
                                   "MaxOrdersPerSecond", "MaxCancelsPerContract",
                                   "PreventSelfTrade"])
def test_config_risk_limits_are_documented(field):
    doc = getattr(ov.Config, field).__doc__
    assert doc and ("0 表示不限" in doc or field == "PreventSelfTrade")


def test_config_positional_and_keywords_agree():
    values = ["u", "p", "b", "a", "ac", "tcp://t", "tcp://m", "x.log", "x.cache", 7, True, "flows", 1,
              2, 3, 4, 5, False, "journals", True, ["20261001", "20261002"]]
    by_position = ov.Config(*values)
    by_keyword = ov.Config(**dict(zip(CONFIG_FIELDS, values)))
    for f, v in zip(CONFIG_FIELDS, values):
        assert getattr(by_position, f) == v and getattr(by_keyword, f) == v
    partial = ov.Config(BrokerID="9999", MaxOrderCount=5)
    assert partial.BrokerID == "9999" and partial.MaxOrderCount == 5 and partial.UserID == ""


@pytest.mark.parametrize("kwargs", [
    {"SleepOnIdle": 1}, {"SleepOnIdle": None}, {"MaxOrderCount": 2**31}, {"MaxOrderCount": 1.0},
    {"UserID": 5}, {"userid": "x"}, {"MaxPosition": 2**31}, {"MaxOrderSize": 1.5},
    {"PreventSelfTrade": 1}, {"DropOffSessionQuotes": 1}, {"Holidays": "20261001"},
    {"Holidays": [20261001]},
])
def test_config_refuses_wrong_types(kwargs):
    with pytest.raises(TypeError):
        ov.Config(**kwargs)


def test_config_fields_are_writable():
    c = ov.Config()
    c.UserID, c.MaxOrderCount, c.SleepOnIdle = "someone", 3, True
    assert (c.UserID, c.MaxOrderCount, c.SleepOnIdle) == ("someone", 3, True)
    with pytest.raises(TypeError):
        c.SleepOnIdle = 0


def test_config_secrets_stay_out_of_repr_and_errors():
    secret = "Top-Secret-pw-93"
    c = ov.Config(Password=secret, AuthCode=secret)
    assert secret not in repr(c) and secret not in str(c)
    with pytest.raises(TypeError) as e:
        ov.Config(Password=secret, AuthCode=secret, SleepOnIdle=1)
    assert secret not in str(e.value)
    with pytest.raises(TypeError) as e:
        ov.InitEngine(config=c)
    assert secret not in str(e.value)


# ---- Enumerations -----------------------------------------------------------------------------

ENUMS = {
    ov.Market: ("交易所枚举", [("OTHER", 0, "其他"), ("CFFEX", 1, "中国金融期货交易所"),
                          ("CZCE", 2, "郑州商品交易所"), ("DCE", 3, "大连商品交易所"),
                          ("GFEX", 4, "广州期货交易所"), ("INE", 5, "上海国际能源交易中心"),
                          ("SHFE", 6, "上海期货交易所")]),
    ov.OrderType: ("订单类型枚举", [("GFD", 0, "当日有效"), ("FAK", 1, "立即成交，剩余撤销"),
                               ("FOK", 2, "立即全部成交，否则撤销")]),
    ov.TradeFlag: ("开平标志枚举", [("Auto", 0, "自动"), ("Open", 1, "开仓"), ("Close", 2, "平仓"),
                               ("CloseToday", 3, "平今"), ("CloseYesterday", 4, "平昨")]),
    ov.OrderStatus: ("订单状态枚举", [("Other", 0, "其他"), ("Sent", 1, "本地已发送"),
                                 ("Queuing", 2, "处于交易所队列中（含部分成交）"),
                                 ("Filled", 3, "全部成交"), ("Canceled", 4, "撤单成功"),
                                 ("Rejected", 5, "被柜台或交易所拒绝")]),
}


@pytest.mark.parametrize("cls", ENUMS)
def test_enumeration_members_values_and_docstrings(cls):
    doc, members = ENUMS[cls]
    assert cls.__doc__ == doc
    assert [(m.name, m.value, m.__doc__) for m in cls] == members
    assert issubclass(cls, enum.Enum) and not issubclass(cls, (int, enum.Flag))


@pytest.mark.parametrize("cls", ENUMS)
def test_enumeration_members_are_not_integers(cls):
    first = list(cls)[1]
    with pytest.raises(TypeError):
        int(first)
    assert first != first.value and first == cls(first.value) and first is cls[first.name]


# ---- Functions and Strategy call conventions --------------------------------------------------

FUNCTION_DOCS = {
    "Now": "当前北京时间",
    "TradingDay": "\n获取当前交易日。\n规则：18:00 前返回当日，否则返回次日，周末顺延至周一。\nReturns:\n"
                  "\tstr: 交易日，格式 \"yyyyMMdd\"\n",
    "GetPosition": "\n获取单个合约的持仓。\nArgs:\n\tc (Contract): 合约\nReturns:\n"
                   "\tPosition: 持仓数据\n",
    "GetPositions": "\n获取所有合约的持仓。\nReturns:\n\tlist[PositionEntry]: 所有持仓列表\n",
    "GetQuote": "\n获取最新行情。\nArgs:\n\tc (Contract): 合约\nReturns:\n"
                "\tQuote: 最新行情数据\n",
    "InitEngine": "\n初始化交易引擎。\n登录 CTP 交易前置，初始化合约信息、持仓明细等。\nArgs:\n"
                  "\tconfig (Config): 引擎配置\n注意：必须在调用 Run() 之前执行。策略对象必须在 "
                  "InitEngine() 之后创建。\n",
    "Run": "\n运行策略。\n连接行情前置，订阅行情，启动主循环。\nArgs:\n\ts (Strategy): 策略实例\n"
           "注意：此函数不返回，按 Ctrl+C 可退出。\n",
    "MakeCache": "\n缓存合约信息。\n登录 CTP 交易前置，查询合约信息并写入指定路径。\nArgs:\n"
                 "\tconfig (Config): 引擎配置\n",
    "GetRiskCounters": "\n获取单个合约本交易日的风控计数。\n交易日变更时归零（ActiveOrders 除外），"
                       "重连后保留。\nArgs:\n\tc (Contract): 合约\nReturns:\n"
                       "\tRiskCounters: 风控计数\n",
}


@pytest.mark.parametrize("name", FUNCTION_DOCS)
def test_function_docstrings(name):
    # nanobind puts the signature first, then a blank line, then the docstring, whose one
    # leading line feed it drops.
    signature, doc = getattr(ov, name).__doc__.split("\n\n", 1)
    assert signature.startswith(name + "(")
    assert doc == FUNCTION_DOCS[name].removeprefix("\n")


@pytest.mark.parametrize("call", [
    lambda: ov.InitEngine(config=ov.Config()),
    lambda: ov.MakeCache(config=ov.Config()),
    lambda: ov.Run(s=ov.Strategy()),
    lambda: ov.GetPosition(c=ov.Contract()),
    lambda: ov.GetQuote(c=ov.Contract()),
    lambda: ov.GetRiskCounters(c=ov.Contract()),
    lambda: ov.GetRiskCounters("rb2601"),
    lambda: ov.logi(text="x"),
    lambda: ov.InitEngine(None),
    lambda: ov.Run(None),
    lambda: ov.Strategy().DelayTask(ms=100, f=print),
    lambda: ov.Strategy().DelayTask(100, f=print),
    lambda: ov.Strategy().DelayTask(100, None),
    lambda: ov.Strategy().DelayTask(100, 5),
    lambda: ov.Strategy().DelayTask(2**31, print),
    lambda: ov.Strategy().Subscribe(c=ov.Contract()),
    lambda: ov.Strategy().Subscribe("rb2601"),
    lambda: ov.Strategy.Insert(o=ov.NewOrder()),
    lambda: ov.Strategy.Insert(ov.Order()),
    lambda: ov.Strategy.Cancel(ov.NewOrder()),
    lambda: ov.Strategy.Cancel(None),
])
def test_calls_with_wrong_arguments_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


def test_queries_before_init_engine_read_the_empty_table():
    assert ov.GetPositions() == []
    p = ov.GetPosition(ov.Contract())
    assert isinstance(p, ov.Position) and (p.Long, p.Short) == (0, 0)
    q = ov.GetQuote(ov.Contract())
    assert int(q.Instrument) == 0 and q.Price == 0.0 and q.Volume == 0


def test_strategy_without_super_init_is_told_what_is_missing():
    class Forgetful(ov.Strategy):
        def __init__(self):
            self.ready = True  # no super().__init__(): the engine part never got built

    s = Forgetful()
    for name, call in [("Run", lambda: ov.Run(s)),
                       ("Strategy.Subscribe", lambda: s.Subscribe(ov.Contract())),
                       ("Strategy.DelayTask", lambda: s.DelayTask(0, print))]:
        with pytest.raises(TypeError) as e:
            call()
        assert str(e.value) == (f"{name}: this {__name__}.Forgetful object has no engine part: "
                                "its __init__ must call super().__init__() first")
    # What is no Strategy at all keeps the usual refusal, which names the accepted types.
    with pytest.raises(TypeError, match="incompatible function arguments"):
        ov.Run(object())


def test_strategy_statics_and_base_callbacks():
    s = ov.Strategy()
    # Static: no self, so a wrong argument is the first one, through class or instance.
    for insert in (ov.Strategy.Insert, s.Insert):
        with pytest.raises(TypeError):
            insert(s)
    # On a plain Strategy the callbacks are the engine's empty ones.
    assert s.OnStart() is None
    assert s.OnQuote(ov.Quote()) is None
    assert s.OnOrder(ov.Order()) is None
    assert s.OnTrade(ov.Trade(), ov.Order()) is None


def test_in_session_takes_a_beijing_datetime():
    import datetime
    with pytest.raises(TypeError):
        ov.InSession(ov.Contract(), "2024-06-03 10:00:00")
    # No contract table in this process: nothing is in session.
    assert ov.InSession(ov.Contract(), datetime.datetime(2024, 6, 3, 10)) is False
