"""Orvalis Python bindings"""

from collections.abc import Callable, Sequence
import datetime
import enum
from typing import overload


class Strategy:
    def __init__(self) -> None: ...

    @staticmethod
    def Insert(arg: NewOrder, /) -> Order: ...

    @staticmethod
    def Cancel(arg: Order, /) -> bool: ...

    def Subscribe(self, arg: Contract, /) -> None: ...

    def DelayTask(self, arg0: int, arg1: Callable[[], None], /) -> None: ...

    def OnStart(self) -> None: ...

    def OnQuote(self, arg: Quote, /) -> None: ...

    def OnOrder(self, arg: Order, /) -> None: ...

    def OnTrade(self, arg0: Trade, arg1: Order, /) -> None: ...

class Market(enum.Enum):
    """交易所枚举"""

    OTHER = 0
    """其他"""

    CFFEX = 1
    """中国金融期货交易所"""

    CZCE = 2
    """郑州商品交易所"""

    DCE = 3
    """大连商品交易所"""

    GFEX = 4
    """广州期货交易所"""

    INE = 5
    """上海国际能源交易中心"""

    SHFE = 6
    """上海期货交易所"""

class OrderType(enum.Enum):
    """订单类型枚举"""

    GFD = 0
    """当日有效"""

    FAK = 1
    """立即成交，剩余撤销"""

    FOK = 2
    """立即全部成交，否则撤销"""

class TradeFlag(enum.Enum):
    """开平标志枚举"""

    Auto = 0
    """自动"""

    Open = 1
    """开仓"""

    Close = 2
    """平仓"""

    CloseToday = 3
    """平今"""

    CloseYesterday = 4
    """平昨"""

class OrderStatus(enum.Enum):
    """订单状态枚举"""

    Other = 0
    """其他"""

    Sent = 1
    """本地已发送"""

    Queuing = 2
    """处于交易所队列中（含部分成交）"""

    Filled = 3
    """全部成交"""

    Canceled = 4
    """撤单成功"""

    Rejected = 5
    """被柜台或交易所拒绝"""

class Contract:
    @overload
    def __init__(self) -> None: ...

    @overload
    def __init__(self, arg: str, /) -> None: ...

    def __int__(self) -> int: ...

    def Code(self) -> str: ...

    def Exchange(self) -> Market: ...

    def PriceTick(self) -> float: ...

    def Multiplier(self) -> int: ...

    def ToTicks(self, arg: float, /) -> int: ...

    def __eq__(self, arg: Contract, /) -> bool: ...

class Quote:
    def __init__(self) -> None: ...

    @property
    def Instrument(self) -> Contract: ...

    @property
    def Volume(self) -> int: ...

    @property
    def Price(self) -> float: ...

    @property
    def BidSize1(self) -> int: ...

    @property
    def AskSize1(self) -> int: ...

    @property
    def BidPrice1(self) -> float: ...

    @property
    def AskPrice1(self) -> float: ...

    @property
    def Turnover(self) -> float: ...

    @property
    def OpenInterest(self) -> float: ...

    @property
    def MarketTime(self) -> datetime.datetime: ...

    @property
    def ReceiveTime(self) -> datetime.datetime: ...

    @property
    def UpperLimitPrice(self) -> float: ...

    @property
    def LowerLimitPrice(self) -> float: ...

class NewOrder:
    @overload
    def __init__(self) -> None: ...

    @overload
    def __init__(self, Instrument: Contract, Size: int, Price: float, Type: OrderType = OrderType.GFD, Flag: TradeFlag = TradeFlag.Auto) -> None: ...

    @overload
    def __init__(self, Instrument: str, Size: int, Price: float, Type: OrderType = OrderType.GFD, Flag: TradeFlag = TradeFlag.Auto) -> None: ...

    @property
    def Instrument(self) -> Contract: ...

    @Instrument.setter
    def Instrument(self, arg: Contract, /) -> None: ...

    @property
    def Size(self) -> int: ...

    @Size.setter
    def Size(self, arg: int, /) -> None: ...

    @property
    def Price(self) -> float: ...

    @Price.setter
    def Price(self, arg: float, /) -> None: ...

    @property
    def Type(self) -> OrderType: ...

    @Type.setter
    def Type(self, arg: OrderType, /) -> None: ...

    @property
    def Flag(self) -> TradeFlag: ...

    @Flag.setter
    def Flag(self, arg: TradeFlag, /) -> None: ...

class Order:
    def __init__(self) -> None: ...

    @property
    def Instrument(self) -> Contract: ...

    @property
    def Size(self) -> int: ...

    @property
    def Price(self) -> float: ...

    @property
    def Type(self) -> OrderType: ...

    @property
    def Flag(self) -> TradeFlag: ...

    @property
    def Status(self) -> OrderStatus: ...

    @property
    def Error(self) -> int: ...

    @property
    def ErrorText(self) -> str:
        """被拒绝的原因：柜台或交易所返回的原文（UTF-8），与 Error 对应；未被拒绝或无原文时为空字符串"""

    @property
    def Canceling(self) -> bool: ...

    @property
    def SendTime(self) -> datetime.datetime: ...

    @property
    def Ref(self) -> int: ...

    @property
    def FilledSize(self) -> int: ...

    @property
    def TradedSize(self) -> int: ...

    @property
    def TradedValue(self) -> float: ...

    def Terminated(self) -> bool: ...

    def AveragePrice(self) -> float: ...

class Trade:
    def __init__(self) -> None: ...

    @property
    def Instrument(self) -> Contract: ...

    @property
    def Size(self) -> int: ...

    @property
    def Price(self) -> float: ...

    @property
    def Flag(self) -> TradeFlag: ...

    @property
    def OrderRef(self) -> int: ...

    def Value(self) -> float: ...

class Position:
    def __init__(self) -> None: ...

    @property
    def Long(self) -> int: ...

    @property
    def LongToday(self) -> int: ...

    @property
    def Short(self) -> int: ...

    @property
    def ShortToday(self) -> int: ...

class PositionEntry(Position):
    def __init__(self) -> None: ...

    @property
    def Code(self) -> str: ...

class Config:
    @overload
    def __init__(self) -> None: ...

    @overload
    def __init__(self, UserID: str = '', Password: str = '', BrokerID: str = '', AppID: str = '', AuthCode: str = '', TradeFront: str = '', MarketFront: str = '', LogPath: str = '', CachePath: str = '', MaxOrderCount: int = 1000, SleepOnIdle: bool = False, FlowPath: str = '', MaxOrderSize: int = 0, MaxPosition: int = 0, MaxActiveOrders: int = 0, MaxOrdersPerSecond: int = 0, MaxCancelsPerContract: int = 400, PreventSelfTrade: bool = True, RecordPath: str = '', DropOffSessionQuotes: bool = False, Holidays: Sequence[str] = [], LogLevel: str = 'INF') -> None: ...

    @property
    def UserID(self) -> str:
        """投资者代码，至多 12 字节（CTP 的 InvestorID 字段）；超长或含 NUL 时 InitEngine 报错。"""

    @UserID.setter
    def UserID(self, arg: str, /) -> None: ...

    @property
    def Password(self) -> str:
        """密码，至多 40 字节；超长或含 NUL 时 InitEngine 报错。"""

    @Password.setter
    def Password(self, arg: str, /) -> None: ...

    @property
    def BrokerID(self) -> str:
        """经纪商代码，至多 10 字节；超长或含 NUL 时 InitEngine 报错。"""

    @BrokerID.setter
    def BrokerID(self, arg: str, /) -> None: ...

    @property
    def AppID(self) -> str:
        """终端 AppID，至多 32 字节；超长或含 NUL 时 InitEngine 报错。"""

    @AppID.setter
    def AppID(self, arg: str, /) -> None: ...

    @property
    def AuthCode(self) -> str:
        """终端认证码，至多 16 字节；超长或含 NUL 时 InitEngine 报错。"""

    @AuthCode.setter
    def AuthCode(self, arg: str, /) -> None: ...

    @property
    def TradeFront(self) -> str: ...

    @TradeFront.setter
    def TradeFront(self, arg: str, /) -> None: ...

    @property
    def MarketFront(self) -> str: ...

    @MarketFront.setter
    def MarketFront(self, arg: str, /) -> None: ...

    @property
    def LogPath(self) -> str: ...

    @LogPath.setter
    def LogPath(self, arg: str, /) -> None: ...

    @property
    def CachePath(self) -> str: ...

    @CachePath.setter
    def CachePath(self, arg: str, /) -> None: ...

    @property
    def MaxOrderCount(self) -> int:
        """
        本进程最多发送的委托数，默认 1000，至多 1000000：全部委托的内存在 InitEngine 时一次预留（1000000 时约 120 MB），超过上限或为负时 InitEngine 报错。
        """

    @MaxOrderCount.setter
    def MaxOrderCount(self, arg: int, /) -> None: ...

    @property
    def SleepOnIdle(self) -> bool: ...

    @SleepOnIdle.setter
    def SleepOnIdle(self, arg: bool, /) -> None: ...

    @property
    def FlowPath(self) -> str:
        """
        CTP 流文件目录：交易与行情各用其下的子目录 trade、market（不存在时创建）；为空时写入当前目录，文件名前缀 trade_、market_
        """

    @FlowPath.setter
    def FlowPath(self, arg: str, /) -> None: ...

    @property
    def MaxOrderSize(self) -> int:
        """单笔委托最大手数；0 表示不限。"""

    @MaxOrderSize.setter
    def MaxOrderSize(self, arg: int, /) -> None: ...

    @property
    def MaxPosition(self) -> int:
        """每个合约每个方向的最大持仓手数，按在途开仓委托全部成交计；平仓委托不受此限。0 表示不限。"""

    @MaxPosition.setter
    def MaxPosition(self, arg: int, /) -> None: ...

    @property
    def MaxActiveOrders(self) -> int:
        """同时在途（未终结）委托的最大数量；0 表示不限。"""

    @MaxActiveOrders.setter
    def MaxActiveOrders(self, arg: int, /) -> None: ...

    @property
    def MaxOrdersPerSecond(self) -> int:
        """任意滚动一秒内最多发送的委托数；0 表示不限。"""

    @MaxOrdersPerSecond.setter
    def MaxOrdersPerSecond(self, arg: int, /) -> None: ...

    @property
    def MaxCancelsPerContract(self) -> int:
        """每个合约每个交易日最多撤单次数，默认 400，达到 80% 时写 WRN 日志；0 表示不限。"""

    @MaxCancelsPerContract.setter
    def MaxCancelsPerContract(self, arg: int, /) -> None: ...

    @property
    def PreventSelfTrade(self) -> bool:
        """默认 True：可能与本引擎同一合约反方向在途委托成交（价格交叉）的委托不予发送。"""

    @PreventSelfTrade.setter
    def PreventSelfTrade(self, arg: bool, /) -> None: ...

    @property
    def RecordPath(self) -> str:
        """行情记录目录：每个交易日一个文件 quotes_yyyyMMdd.journal（不存在时创建）；为空时不记录"""

    @RecordPath.setter
    def RecordPath(self, arg: str, /) -> None: ...

    @property
    def DropOffSessionQuotes(self) -> bool:
        """
        默认 False。为 True 时，交易所时间不在该合约连续交易时段内的行情（集合竞价、休市、无夜盘的夜间、周末与 Holidays）不进入 OnQuote 和 GetQuote，仍写入行情记录；丢弃计数每分钟至多一行写入日志。
        """

    @DropOffSessionQuotes.setter
    def DropOffSessionQuotes(self, arg: bool, /) -> None: ...

    @property
    def Holidays(self) -> list[str]:
        """
        周末以外的交易所休市日（"yyyyMMdd"），用于 InSession 与 DropOffSessionQuotes：休市日无交易，其前一交易日无夜盘。不是日期时 InitEngine 报错。
        """

    @Holidays.setter
    def Holidays(self, arg: Sequence[str], /) -> None: ...

    @property
    def LogLevel(self) -> str:
        """
        日志级别：DBG、INF（默认）、WRN、ERR 或 OFF，低于此级别的日志不写。回放与参数扫描处理海量行情时宜用 WRN，日志便不会拖慢回放；其他值 InitEngine 报错。
        """

    @LogLevel.setter
    def LogLevel(self, arg: str, /) -> None: ...

class RiskCounters:
    def __init__(self) -> None: ...

    @property
    def Orders(self) -> int:
        """本交易日已发送的委托数"""

    @property
    def Cancels(self) -> int:
        """本交易日计入的撤单数：已发送的撤单，柜台自身拒绝（未到交易所）的不计"""

    @property
    def ActiveOrders(self) -> int:
        """当前在途（未终结）委托数"""

    @property
    def SelfTradeRefusals(self) -> int:
        """本交易日因可能自成交而拒绝的委托数"""

def Now() -> datetime.datetime:
    """当前北京时间"""

def TradingDay() -> str:
    """
    获取当前交易日。
    规则：18:00 前返回当日，否则返回次日，周末顺延至周一。
    Returns:
    	str: 交易日，格式 "yyyyMMdd\"
    """

def GetPosition(arg: Contract, /) -> Position:
    """
    获取单个合约的持仓。
    Args:
    	c (Contract): 合约
    Returns:
    	Position: 持仓数据
    """

def GetPositions() -> list[PositionEntry]:
    """
    获取所有合约的持仓。
    Returns:
    	list[PositionEntry]: 所有持仓列表
    """

def GetQuote(arg: Contract, /) -> Quote:
    """
    获取最新行情。
    Args:
    	c (Contract): 合约
    Returns:
    	Quote: 最新行情数据
    """

def InitEngine(arg: Config, /) -> None:
    """
    初始化交易引擎。
    登录 CTP 交易前置，初始化合约信息、持仓明细等。
    Args:
    	config (Config): 引擎配置
    注意：必须在调用 Run() 之前执行。策略对象必须在 InitEngine() 之后创建。
    """

def Run(arg: Strategy, /) -> None:
    """
    运行策略。
    连接行情前置，订阅行情，启动主循环。
    Args:
    	s (Strategy): 策略实例
    注意：此函数不返回，按 Ctrl+C 可退出。
    """

def MakeCache(arg: Config, /) -> None:
    """
    缓存合约信息。
    登录 CTP 交易前置，查询合约信息并写入指定路径。
    Args:
    	config (Config): 引擎配置
    """

def logi(arg: str, /) -> None: ...

def logw(arg: str, /) -> None: ...

def loge(arg: str, /) -> None: ...

def logd(arg: str, /) -> None: ...

def InSession(arg0: Contract, arg1: datetime.datetime, /) -> bool:
    """
    合约在给定时刻是否处于连续交易时段。
    按交易所交易日历（各品种日盘、夜盘至 23:00 / 01:00 / 02:30，周末与 Config.Holidays 休市，节前无夜盘）判断。集合竞价期间（可报单，但竞价结束前不成交）、休市、非交易时段及未知合约返回 False；时段收盘所在的那一秒返回 True（交易所该时段最后一笔行情的时间戳，含收盘成交）。
    Args:
    	c (Contract): 合约
    	t (datetime.datetime): 北京时间（不带时区，与 Now() 相同）
    Returns:
    	bool
    """

def GetRiskCounters(arg: Contract, /) -> RiskCounters:
    """
    获取单个合约本交易日的风控计数。
    交易日变更时归零（ActiveOrders 除外），重连后保留。
    Args:
    	c (Contract): 合约
    Returns:
    	RiskCounters: 风控计数
    """
