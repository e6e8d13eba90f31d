// The front's own texts, in the vendor's words and encoding: GB18030 bytes, as real fronts
// put them in ErrorMsg and StatusMsg (each text in UTF-8 in the comment beside it).
//
// Written as byte escapes rather than converted at start-up: the bytes are fixed, so there is
// nothing to fail at run time and no dependence on the C library's conversion modules, which a
// minimal host may lack. Every text here goes on the wire; the simulator's own controls and
// logs speak English and never use them.
#pragma once

#include "ctpsim.h"

namespace ctpsim::detail {

struct ErrorPrompt {
    int ErrorID;
    const char* Text;
};

// The vendor's error table: the prompt a front sends with each ErrorID.
inline constexpr ErrorPrompt kErrorPrompts[] = {
    {0, "CTP:\xD5\xFD\xC8\xB7"},  // CTP:正确
    {kErrInvalidLogin,
     "CTP:\xB2\xBB\xBA\xCF\xB7\xA8\xB5\xC4\xB5\xC7\xC2\xBC"},            // CTP:不合法的登录
    {5, "CTP:\xD6\xD8\xB8\xB4\xB5\xC4\xB5\xC7\xC2\xBC"},                 // CTP:重复的登录
    {6, "CTP:\xBB\xB9\xC3\xBB\xD3\xD0\xB5\xC7\xC2\xBC"},                 // CTP:还没有登录
    {8, "CTP:\xC7\xB0\xD6\xC3\xB2\xBB\xBB\xEE\xD4\xBE"},                 // CTP:前置不活跃
    {kErrBadOrderField,
     "CTP:\xB1\xA8\xB5\xA5\xD7\xD6\xB6\xCE\xD3\xD0\xCE\xF3"},            // CTP:报单字段有误
    {kErrInstrumentNotFound, "CTP:\xD5\xD2\xB2\xBB\xB5\xBD\xBA\xCF\xD4\xBC"},  // CTP:找不到合约
    {kErrInstrumentNotTrading,
     "CTP:\xBA\xCF\xD4\xBC\xB2\xBB\xC4\xDC\xBD\xBB\xD2\xD7"},            // CTP:合约不能交易
    {kErrDuplicateOrder,  // CTP:报单错误：不允许重复报单
     "CTP:\xB1\xA8\xB5\xA5\xB4\xED\xCE\xF3\xA3\xBA\xB2\xBB\xD4\xCA\xD0\xED\xD6\xD8\xB8\xB4\xB1"
     "\xA8\xB5\xA5"},
    {kErrBadActionField,  // CTP:错误的报单操作字段
     "CTP:\xB4\xED\xCE\xF3\xB5\xC4\xB1\xA8\xB5\xA5\xB2\xD9\xD7\xF7\xD7\xD6\xB6\xCE"},
    {24,  // CTP:撤单已报送，不允许重复撤单
     "CTP:\xB3\xB7\xB5\xA5\xD2\xD1\xB1\xA8\xCB\xCD\xA3\xAC\xB2\xBB\xD4\xCA\xD0\xED\xD6\xD8\xB8"
     "\xB4\xB3\xB7\xB5\xA5"},
    {kErrOrderNotFound,  // CTP:撤单找不到相应报单
     "CTP:\xB3\xB7\xB5\xA5\xD5\xD2\xB2\xBB\xB5\xBD\xCF\xE0\xD3\xA6\xB1\xA8\xB5\xA5"},
    {kErrOrderFinished,  // CTP:报单已全成交或已撤销，不能再撤
     "CTP:\xB1\xA8\xB5\xA5\xD2\xD1\xC8\xAB\xB3\xC9\xBD\xBB\xBB\xF2\xD2\xD1\xB3\xB7\xCF\xFA\xA3"
     "\xAC\xB2\xBB\xC4\xDC\xD4\xD9\xB3\xB7"},
    {kErrUnsupportedFunction,
     "CTP:\xB2\xBB\xD6\xA7\xB3\xD6\xB5\xC4\xB9\xA6\xC4\xDC"},            // CTP:不支持的功能
    {29, "CTP:\xD6\xBB\xC4\xDC\xC6\xBD\xB2\xD6"},                        // CTP:只能平仓
    {kErrCloseExceedsPosition,  // CTP:平仓量超过持仓量
     "CTP:\xC6\xBD\xB2\xD6\xC1\xBF\xB3\xAC\xB9\xFD\xB3\xD6\xB2\xD6\xC1\xBF"},
    {kErrInsufficientMoney, "CTP:\xD7\xCA\xBD\xF0\xB2\xBB\xD7\xE3"},     // CTP:资金不足
    {kErrSettlementNotConfirmed,
     "CTP:\xBD\xE1\xCB\xE3\xBD\xE1\xB9\xFB\xCE\xB4\xC8\xB7\xC8\xCF"},    // CTP:结算结果未确认
    {kErrInvalidInvestorOrPassword,  // CTP:无效的投资者或者密码
     "CTP:\xCE\xDE\xD0\xA7\xB5\xC4\xCD\xB6\xD7\xCA\xD5\xDF\xBB\xF2\xD5\xDF\xC3\xDC\xC2\xEB"},
    {kErrCloseTodayExceeds,
     "CTP:\xC6\xBD\xBD\xF1\xB2\xD6\xCE\xBB\xB2\xBB\xD7\xE3"},            // CTP:平今仓位不足
    {kErrCloseYesterdayExceeds,
     "CTP:\xC6\xBD\xD7\xF2\xB2\xD6\xCE\xBB\xB2\xBB\xD7\xE3"},            // CTP:平昨仓位不足
    {kErrAuthFailed,
     "CTP:\xBF\xCD\xBB\xA7\xB6\xCB\xC8\xCF\xD6\xA4\xCA\xA7\xB0\xDC"},    // CTP:客户端认证失败
    {kErrNotAuthenticated,
     "CTP:\xBF\xCD\xBB\xA7\xB6\xCB\xCE\xB4\xC8\xCF\xD6\xA4"},            // CTP:客户端未认证
    {kErrLoginForbidden,  // CTP:连续登录失败次数超限，登录被禁止
     "CTP:\xC1\xAC\xD0\xF8\xB5\xC7\xC2\xBC\xCA\xA7\xB0\xDC\xB4\xCE\xCA\xFD\xB3\xAC\xCF\xDE\xA3"
     "\xAC\xB5\xC7\xC2\xBC\xB1\xBB\xBD\xFB\xD6\xB9"},
    // The full-width colons of 90 and 91 are the vendor's.
    {kErrNeedRetry,  // CTP：查询未就绪，请稍后重试
     "CTP\xA3\xBA\xB2\xE9\xD1\xAF\xCE\xB4\xBE\xCD\xD0\xF7\xA3\xAC\xC7\xEB\xC9\xD4\xBA\xF3\xD6"
     "\xD8\xCA\xD4"},
    {kErrExchangeReturnedError,  // CTP：交易所返回的错误
     "CTP\xA3\xBA\xBD\xBB\xD2\xD7\xCB\xF9\xB7\xB5\xBB\xD8\xB5\xC4\xB4\xED\xCE\xF3"},
    {kErrExchangeIDMissing,  // CTP:缺少ExchangeID字段，请填入ExchangeID
     "CTP:\xC8\xB1\xC9\xD9"
     "ExchangeID\xD7\xD6\xB6\xCE\xA3\xAC\xC7\xEB\xCC\xEE\xC8\xEB"
     "ExchangeID"},
};

// The prompt of an ErrorID outside the table (one injected by a test): CTP:未知错误.
inline constexpr const char kUnknownErrorPrompt[] = "CTP:\xCE\xB4\xD6\xAA\xB4\xED\xCE\xF3";

// StatusMsg of an order return, by the order's state; the vendor's status names.
// 报单已提交 (submitted, status unknown)
inline constexpr const char kStatusSubmitted[] = "\xB1\xA8\xB5\xA5\xD2\xD1\xCC\xE1\xBD\xBB";
inline constexpr const char kStatusNoTrade[] = "\xCE\xB4\xB3\xC9\xBD\xBB";             // 未成交
inline constexpr const char kStatusPartTraded[] = "\xB2\xBF\xB7\xD6\xB3\xC9\xBD\xBB";  // 部分成交
inline constexpr const char kStatusAllTraded[] = "\xC8\xAB\xB2\xBF\xB3\xC9\xBD\xBB";   // 全部成交
inline constexpr const char kStatusCanceled[] = "\xD2\xD1\xB3\xB7\xB5\xA5";            // 已撤单

// An order the exchange refuses: this prefix, the exchange's ID and a colon, then its reason
// ("已撤单报单被拒绝SHFE:当前状态禁止此项操作").
inline constexpr const char kStatusExchangeRefused[] =
    "\xD2\xD1\xB3\xB7\xB5\xA5\xB1\xA8\xB5\xA5\xB1\xBB\xBE\xDC\xBE\xF8";  // 已撤单报单被拒绝
// Outside a trading phase (the market closed too): 当前状态禁止此项操作.
inline constexpr const char kReasonNotTradingPhase[] =
    "\xB5\xB1\xC7\xB0\xD7\xB4\xCC\xAC\xBD\xFB\xD6\xB9\xB4\xCB\xCF\xEE\xB2\xD9\xD7\xF7";
// FAK or FOK in a call auction: 集合竞价阶段不支持此报单类型.
inline constexpr const char kReasonIocInAuction[] =
    "\xBC\xAF\xBA\xCF\xBE\xBA\xBC\xDB\xBD\xD7\xB6\xCE\xB2\xBB\xD6\xA7\xB3\xD6\xB4\xCB\xB1\xA8"
    "\xB5\xA5\xC0\xE0\xD0\xCD";
// A price beyond the day's limits: 报单价格超出涨跌停板.
inline constexpr const char kReasonBeyondLimits[] =
    "\xB1\xA8\xB5\xA5\xBC\xDB\xB8\xF1\xB3\xAC\xB3\xF6\xD5\xC7\xB5\xF8\xCD\xA3\xB0\xE5";

}  // namespace ctpsim::detail
