// Records of the CTP trading and market-data API.
//
// Our own declarations: the records the engine and the simulated front exchange, with the
// field names and text sizes the vendor uses. Every record is a plain aggregate, trivially
// copyable, meant to be filled from zero. The instrument record is stored byte for byte in
// the contract cache file, so its size is pinned below.
#pragma once

#include <cstddef>

#include "ThostFtdcUserApiDataType.h"

// The outcome of a request: ErrorID 0 is success.
struct CThostFtdcRspInfoField {
    TThostFtdcErrorIDType ErrorID;
    TThostFtdcErrorMsgType ErrorMsg;
};

// Terminal authentication, sent before the trading login.
struct CThostFtdcReqAuthenticateField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcUserIDType UserID;
    TThostFtdcProductInfoType UserProductInfo;
    TThostFtdcAuthCodeType AuthCode;
    TThostFtdcAppIDType AppID;
};

struct CThostFtdcRspAuthenticateField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcUserIDType UserID;
    TThostFtdcProductInfoType UserProductInfo;
    TThostFtdcAppIDType AppID;
    TThostFtdcAppTypeType AppType;
};

struct CThostFtdcReqUserLoginField {
    TThostFtdcDateType TradingDay;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcUserIDType UserID;
    TThostFtdcPasswordType Password;
    TThostFtdcProductInfoType UserProductInfo;
    TThostFtdcProductInfoType InterfaceProductInfo;
    TThostFtdcProtocolInfoType ProtocolInfo;
    TThostFtdcMacAddressType MacAddress;
    TThostFtdcPasswordType OneTimePassword;
    TThostFtdcIPAddressType ClientIPAddress;
    TThostFtdcLoginRemarkType LoginRemark;
    TThostFtdcIPPortType ClientIPPort;
};

struct CThostFtdcRspUserLoginField {
    TThostFtdcDateType TradingDay;
    TThostFtdcTimeType LoginTime;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcUserIDType UserID;
    TThostFtdcSystemNameType SystemName;
    TThostFtdcFrontIDType FrontID;
    TThostFtdcSessionIDType SessionID;
    TThostFtdcOrderRefType MaxOrderRef;
    TThostFtdcTimeType SHFETime;
    TThostFtdcTimeType DCETime;
    TThostFtdcTimeType CZCETime;
    TThostFtdcTimeType FFEXTime;
    TThostFtdcTimeType INETime;
    TThostFtdcTimeType GFEXTime;
    TThostFtdcSysVersionType SysVersion;
};

struct CThostFtdcUserLogoutField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcUserIDType UserID;
};

struct CThostFtdcSettlementInfoConfirmField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcDateType ConfirmDate;
    TThostFtdcTimeType ConfirmTime;
    TThostFtdcSettlementIDType SettlementID;
    TThostFtdcAccountIDType AccountID;
    TThostFtdcCurrencyIDType CurrencyID;
};

// Instrument query: empty fields match everything.
struct CThostFtdcQryInstrumentField {
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcExchangeInstIDType ExchangeInstID;
    TThostFtdcProductIDType ProductID;
};

struct CThostFtdcInstrumentField {
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcInstrumentNameType InstrumentName;
    TThostFtdcExchangeInstIDType ExchangeInstID;
    TThostFtdcProductIDType ProductID;
    TThostFtdcProductClassType ProductClass;
    TThostFtdcYearType DeliveryYear;
    TThostFtdcMonthType DeliveryMonth;
    TThostFtdcVolumeType MaxMarketOrderVolume;
    TThostFtdcVolumeType MinMarketOrderVolume;
    TThostFtdcVolumeType MaxLimitOrderVolume;
    TThostFtdcVolumeType MinLimitOrderVolume;
    TThostFtdcVolumeMultipleType VolumeMultiple;
    TThostFtdcPriceType PriceTick;
    TThostFtdcDateType CreateDate;
    TThostFtdcDateType OpenDate;
    TThostFtdcDateType ExpireDate;
    TThostFtdcDateType StartDelivDate;
    TThostFtdcDateType EndDelivDate;
    TThostFtdcInstLifePhaseType InstLifePhase;
    TThostFtdcBoolType IsTrading;
    TThostFtdcPositionTypeType PositionType;
    TThostFtdcPositionDateTypeType PositionDateType;
    TThostFtdcRatioType LongMarginRatio;
    TThostFtdcRatioType ShortMarginRatio;
    TThostFtdcMaxMarginSideAlgorithmType MaxMarginSideAlgorithm;
    TThostFtdcInstrumentIDType UnderlyingInstrID;
    TThostFtdcPriceType StrikePrice;
    TThostFtdcOptionsTypeType OptionsType;
    TThostFtdcUnderlyingMultipleType UnderlyingMultiple;
    TThostFtdcCombinationTypeType CombinationType;
    // Room that keeps the record at its fixed stored size; always zero.
    char Reserved[55];
};

struct CThostFtdcQryInvestorPositionField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcInvestUnitIDType InvestUnitID;
};

struct CThostFtdcInvestorPositionField {
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcPosiDirectionType PosiDirection;
    TThostFtdcHedgeFlagType HedgeFlag;
    TThostFtdcPositionDateType PositionDate;
    TThostFtdcVolumeType YdPosition;
    TThostFtdcVolumeType Position;
    TThostFtdcVolumeType LongFrozen;
    TThostFtdcVolumeType ShortFrozen;
    TThostFtdcMoneyType LongFrozenAmount;
    TThostFtdcMoneyType ShortFrozenAmount;
    TThostFtdcVolumeType OpenVolume;
    TThostFtdcVolumeType CloseVolume;
    TThostFtdcMoneyType OpenAmount;
    TThostFtdcMoneyType CloseAmount;
    TThostFtdcMoneyType PositionCost;
    TThostFtdcMoneyType PreMargin;
    TThostFtdcMoneyType UseMargin;
    TThostFtdcMoneyType FrozenMargin;
    TThostFtdcMoneyType FrozenCash;
    TThostFtdcMoneyType FrozenCommission;
    TThostFtdcMoneyType CashIn;
    TThostFtdcMoneyType Commission;
    TThostFtdcMoneyType CloseProfit;
    TThostFtdcMoneyType PositionProfit;
    TThostFtdcPriceType PreSettlementPrice;
    TThostFtdcPriceType SettlementPrice;
    TThostFtdcDateType TradingDay;
    TThostFtdcSettlementIDType SettlementID;
    TThostFtdcMoneyType OpenCost;
    TThostFtdcMoneyType ExchangeMargin;
    TThostFtdcVolumeType CombPosition;
    TThostFtdcVolumeType CombLongFrozen;
    TThostFtdcVolumeType CombShortFrozen;
    TThostFtdcMoneyType CloseProfitByDate;
    TThostFtdcMoneyType CloseProfitByTrade;
    TThostFtdcVolumeType TodayPosition;
    TThostFtdcRatioType MarginRateByMoney;
    TThostFtdcRatioType MarginRateByVolume;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcInvestUnitIDType InvestUnitID;
};

struct CThostFtdcInputOrderField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcOrderRefType OrderRef;
    TThostFtdcUserIDType UserID;
    TThostFtdcOrderPriceTypeType OrderPriceType;
    TThostFtdcDirectionType Direction;
    TThostFtdcCombOffsetFlagType CombOffsetFlag;
    TThostFtdcCombHedgeFlagType CombHedgeFlag;
    TThostFtdcPriceType LimitPrice;
    TThostFtdcVolumeType VolumeTotalOriginal;
    TThostFtdcTimeConditionType TimeCondition;
    TThostFtdcDateType GTDDate;
    TThostFtdcVolumeConditionType VolumeCondition;
    TThostFtdcVolumeType MinVolume;
    TThostFtdcContingentConditionType ContingentCondition;
    TThostFtdcPriceType StopPrice;
    TThostFtdcForceCloseReasonType ForceCloseReason;
    TThostFtdcBoolType IsAutoSuspend;
    TThostFtdcBusinessUnitType BusinessUnit;
    TThostFtdcRequestIDType RequestID;
    TThostFtdcBoolType UserForceClose;
    TThostFtdcBoolType IsSwapOrder;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcInvestUnitIDType InvestUnitID;
    TThostFtdcAccountIDType AccountID;
    TThostFtdcCurrencyIDType CurrencyID;
    TThostFtdcClientIDType ClientID;
    TThostFtdcMacAddressType MacAddress;
    TThostFtdcIPAddressType IPAddress;
};

// A cancel request. The order is named by FrontID, SessionID and OrderRef, or by
// ExchangeID and OrderSysID.
struct CThostFtdcInputOrderActionField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcOrderActionRefType OrderActionRef;
    TThostFtdcOrderRefType OrderRef;
    TThostFtdcRequestIDType RequestID;
    TThostFtdcFrontIDType FrontID;
    TThostFtdcSessionIDType SessionID;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcOrderSysIDType OrderSysID;
    TThostFtdcActionFlagType ActionFlag;
    TThostFtdcPriceType LimitPrice;
    TThostFtdcVolumeType VolumeChange;
    TThostFtdcUserIDType UserID;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcInvestUnitIDType InvestUnitID;
    TThostFtdcMacAddressType MacAddress;
    TThostFtdcIPAddressType IPAddress;
};

// An order's state as the front reports it.
struct CThostFtdcOrderField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcOrderRefType OrderRef;
    TThostFtdcUserIDType UserID;
    TThostFtdcOrderPriceTypeType OrderPriceType;
    TThostFtdcDirectionType Direction;
    TThostFtdcCombOffsetFlagType CombOffsetFlag;
    TThostFtdcCombHedgeFlagType CombHedgeFlag;
    TThostFtdcPriceType LimitPrice;
    TThostFtdcVolumeType VolumeTotalOriginal;
    TThostFtdcTimeConditionType TimeCondition;
    TThostFtdcDateType GTDDate;
    TThostFtdcVolumeConditionType VolumeCondition;
    TThostFtdcVolumeType MinVolume;
    TThostFtdcContingentConditionType ContingentCondition;
    TThostFtdcPriceType StopPrice;
    TThostFtdcForceCloseReasonType ForceCloseReason;
    TThostFtdcBoolType IsAutoSuspend;
    TThostFtdcBusinessUnitType BusinessUnit;
    TThostFtdcRequestIDType RequestID;
    TThostFtdcOrderLocalIDType OrderLocalID;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcParticipantIDType ParticipantID;
    TThostFtdcClientIDType ClientID;
    TThostFtdcTraderIDType TraderID;
    TThostFtdcInstallIDType InstallID;
    TThostFtdcOrderSubmitStatusType OrderSubmitStatus;
    TThostFtdcSequenceNoType NotifySequence;
    TThostFtdcDateType TradingDay;
    TThostFtdcSettlementIDType SettlementID;
    TThostFtdcOrderSysIDType OrderSysID;
    TThostFtdcOrderSourceType OrderSource;
    TThostFtdcOrderStatusType OrderStatus;
    TThostFtdcOrderTypeType OrderType;
    TThostFtdcVolumeType VolumeTraded;
    TThostFtdcVolumeType VolumeTotal;
    TThostFtdcDateType InsertDate;
    TThostFtdcTimeType InsertTime;
    TThostFtdcTimeType ActiveTime;
    TThostFtdcTimeType SuspendTime;
    TThostFtdcTimeType UpdateTime;
    TThostFtdcTimeType CancelTime;
    TThostFtdcTraderIDType ActiveTraderID;
    TThostFtdcParticipantIDType ClearingPartID;
    TThostFtdcSequenceNoType SequenceNo;
    TThostFtdcFrontIDType FrontID;
    TThostFtdcSessionIDType SessionID;
    TThostFtdcProductInfoType UserProductInfo;
    TThostFtdcErrorMsgType StatusMsg;
    TThostFtdcBoolType UserForceClose;
    TThostFtdcUserIDType ActiveUserID;
    TThostFtdcSequenceNoType BrokerOrderSeq;
    TThostFtdcOrderSysIDType RelativeOrderSysID;
    TThostFtdcVolumeType ZCETotalTradedVolume;
    TThostFtdcBoolType IsSwapOrder;
    TThostFtdcBranchIDType BranchID;
    TThostFtdcInvestUnitIDType InvestUnitID;
    TThostFtdcAccountIDType AccountID;
    TThostFtdcCurrencyIDType CurrencyID;
    TThostFtdcMacAddressType MacAddress;
    TThostFtdcIPAddressType IPAddress;
};

// A cancel as the front reports it (carried by OnErrRtnOrderAction).
struct CThostFtdcOrderActionField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcOrderActionRefType OrderActionRef;
    TThostFtdcOrderRefType OrderRef;
    TThostFtdcRequestIDType RequestID;
    TThostFtdcFrontIDType FrontID;
    TThostFtdcSessionIDType SessionID;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcOrderSysIDType OrderSysID;
    TThostFtdcActionFlagType ActionFlag;
    TThostFtdcPriceType LimitPrice;
    TThostFtdcVolumeType VolumeChange;
    TThostFtdcDateType ActionDate;
    TThostFtdcTimeType ActionTime;
    TThostFtdcTraderIDType TraderID;
    TThostFtdcInstallIDType InstallID;
    TThostFtdcOrderLocalIDType OrderLocalID;
    TThostFtdcOrderLocalIDType ActionLocalID;
    TThostFtdcParticipantIDType ParticipantID;
    TThostFtdcClientIDType ClientID;
    TThostFtdcBusinessUnitType BusinessUnit;
    TThostFtdcOrderActionStatusType OrderActionStatus;
    TThostFtdcUserIDType UserID;
    TThostFtdcErrorMsgType StatusMsg;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcBranchIDType BranchID;
    TThostFtdcInvestUnitIDType InvestUnitID;
    TThostFtdcMacAddressType MacAddress;
    TThostFtdcIPAddressType IPAddress;
};

// One fill.
struct CThostFtdcTradeField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcOrderRefType OrderRef;
    TThostFtdcUserIDType UserID;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcTradeIDType TradeID;
    TThostFtdcDirectionType Direction;
    TThostFtdcOrderSysIDType OrderSysID;
    TThostFtdcParticipantIDType ParticipantID;
    TThostFtdcClientIDType ClientID;
    TThostFtdcTradingRoleType TradingRole;
    TThostFtdcExchangeInstIDType ExchangeInstID;
    TThostFtdcOffsetFlagType OffsetFlag;
    TThostFtdcHedgeFlagType HedgeFlag;
    TThostFtdcPriceType Price;
    TThostFtdcVolumeType Volume;
    TThostFtdcDateType TradeDate;
    TThostFtdcTimeType TradeTime;
    TThostFtdcTradeTypeType TradeType;
    TThostFtdcPriceSourceType PriceSource;
    TThostFtdcTraderIDType TraderID;
    TThostFtdcOrderLocalIDType OrderLocalID;
    TThostFtdcParticipantIDType ClearingPartID;
    TThostFtdcBusinessUnitType BusinessUnit;
    TThostFtdcSequenceNoType SequenceNo;
    TThostFtdcDateType TradingDay;
    TThostFtdcSettlementIDType SettlementID;
    TThostFtdcSequenceNoType BrokerOrderSeq;
    TThostFtdcTradeSourceType TradeSource;
    TThostFtdcInvestUnitIDType InvestUnitID;
};

// One instrument code, answered per code to a (un)subscription.
struct CThostFtdcSpecificInstrumentField {
    TThostFtdcInstrumentIDType InstrumentID;
};

// A depth snapshot with the best level on each side and four more levels.
struct CThostFtdcDepthMarketDataField {
    TThostFtdcDateType TradingDay;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcExchangeInstIDType ExchangeInstID;
    TThostFtdcPriceType LastPrice;
    TThostFtdcPriceType PreSettlementPrice;
    TThostFtdcPriceType PreClosePrice;
    TThostFtdcLargeVolumeType PreOpenInterest;
    TThostFtdcPriceType OpenPrice;
    TThostFtdcPriceType HighestPrice;
    TThostFtdcPriceType LowestPrice;
    TThostFtdcVolumeType Volume;
    TThostFtdcMoneyType Turnover;
    TThostFtdcLargeVolumeType OpenInterest;
    TThostFtdcPriceType ClosePrice;
    TThostFtdcPriceType SettlementPrice;
    TThostFtdcPriceType UpperLimitPrice;
    TThostFtdcPriceType LowerLimitPrice;
    TThostFtdcRatioType PreDelta;
    TThostFtdcRatioType CurrDelta;
    TThostFtdcTimeType UpdateTime;
    TThostFtdcMillisecType UpdateMillisec;
    TThostFtdcPriceType BidPrice1;
    TThostFtdcVolumeType BidVolume1;
    TThostFtdcPriceType AskPrice1;
    TThostFtdcVolumeType AskVolume1;
    TThostFtdcPriceType BidPrice2;
    TThostFtdcVolumeType BidVolume2;
    TThostFtdcPriceType AskPrice2;
    TThostFtdcVolumeType AskVolume2;
    TThostFtdcPriceType BidPrice3;
    TThostFtdcVolumeType BidVolume3;
    TThostFtdcPriceType AskPrice3;
    TThostFtdcVolumeType AskVolume3;
    TThostFtdcPriceType BidPrice4;
    TThostFtdcVolumeType BidVolume4;
    TThostFtdcPriceType AskPrice4;
    TThostFtdcVolumeType AskVolume4;
    TThostFtdcPriceType BidPrice5;
    TThostFtdcVolumeType BidVolume5;
    TThostFtdcPriceType AskPrice5;
    TThostFtdcVolumeType AskVolume5;
    TThostFtdcPriceType AveragePrice;
    TThostFtdcDateType ActionDay;
    TThostFtdcPriceType BandingUpperPrice;
    TThostFtdcPriceType BandingLowerPrice;
};

// The contract cache file stores instrument records byte for byte: their size and the
// place of the fields the engine reads must never move.
static_assert(sizeof(CThostFtdcInstrumentField) == 616, "stored instrument record size");
static_assert(alignof(CThostFtdcInstrumentField) == 8, "stored instrument record alignment");
static_assert(offsetof(CThostFtdcInstrumentField, ExchangeID) == 81);
static_assert(offsetof(CThostFtdcInstrumentField, VolumeMultiple) == 360);
static_assert(offsetof(CThostFtdcInstrumentField, PriceTick) == 368);

// ---- Recovery queries, funds and instrument status -------------------------------------

struct CThostFtdcQryOrderField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcOrderSysIDType OrderSysID;
    TThostFtdcTimeType InsertTimeStart;
    TThostFtdcTimeType InsertTimeEnd;
    TThostFtdcInvestUnitIDType InvestUnitID;
    TThostFtdcInstrumentIDType InstrumentID;
};

struct CThostFtdcQryTradeField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcTradeIDType TradeID;
    TThostFtdcTimeType TradeTimeStart;
    TThostFtdcTimeType TradeTimeEnd;
    TThostFtdcInvestUnitIDType InvestUnitID;
    TThostFtdcInstrumentIDType InstrumentID;
};

struct CThostFtdcQryTradingAccountField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcCurrencyIDType CurrencyID;
    TThostFtdcBizTypeType BizType;
    TThostFtdcAccountIDType AccountID;
};

struct CThostFtdcTradingAccountField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcAccountIDType AccountID;
    TThostFtdcMoneyType PreMortgage;
    TThostFtdcMoneyType PreCredit;
    TThostFtdcMoneyType PreDeposit;
    TThostFtdcMoneyType PreBalance;
    TThostFtdcMoneyType PreMargin;
    TThostFtdcMoneyType InterestBase;
    TThostFtdcMoneyType Interest;
    TThostFtdcMoneyType Deposit;
    TThostFtdcMoneyType Withdraw;
    TThostFtdcMoneyType FrozenMargin;
    TThostFtdcMoneyType FrozenCash;
    TThostFtdcMoneyType FrozenCommission;
    TThostFtdcMoneyType CurrMargin;
    TThostFtdcMoneyType CashIn;
    TThostFtdcMoneyType Commission;
    TThostFtdcMoneyType CloseProfit;
    TThostFtdcMoneyType PositionProfit;
    TThostFtdcMoneyType Balance;
    TThostFtdcMoneyType Available;
    TThostFtdcMoneyType WithdrawQuota;
    TThostFtdcMoneyType Reserve;
    TThostFtdcDateType TradingDay;
    TThostFtdcSettlementIDType SettlementID;
    TThostFtdcMoneyType Credit;
    TThostFtdcMoneyType Mortgage;
    TThostFtdcMoneyType ExchangeMargin;
    TThostFtdcMoneyType DeliveryMargin;
    TThostFtdcMoneyType ExchangeDeliveryMargin;
    TThostFtdcMoneyType ReserveBalance;
    TThostFtdcCurrencyIDType CurrencyID;
    TThostFtdcMoneyType PreFundMortgageIn;
    TThostFtdcMoneyType PreFundMortgageOut;
    TThostFtdcMoneyType FundMortgageIn;
    TThostFtdcMoneyType FundMortgageOut;
    TThostFtdcMoneyType FundMortgageAvailable;
    TThostFtdcMoneyType MortgageableFund;
    TThostFtdcMoneyType SpecProductMargin;
    TThostFtdcMoneyType SpecProductFrozenMargin;
    TThostFtdcMoneyType SpecProductCommission;
    TThostFtdcMoneyType SpecProductFrozenCommission;
    TThostFtdcMoneyType SpecProductPositionProfit;
    TThostFtdcMoneyType SpecProductCloseProfit;
    TThostFtdcMoneyType SpecProductPositionProfitByAlg;
    TThostFtdcMoneyType SpecProductExchangeMargin;
    TThostFtdcBizTypeType BizType;
    TThostFtdcMoneyType FrozenSwap;
    TThostFtdcMoneyType RemainSwap;
    TThostFtdcMoneyType OptionValue;
};

struct CThostFtdcInstrumentStatusField {
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcOldExchangeInstIDType reserve1;
    TThostFtdcSettlementGroupIDType SettlementGroupID;
    TThostFtdcOldInstrumentIDType reserve2;
    TThostFtdcInstrumentStatusType InstrumentStatus;
    TThostFtdcTradingSegmentSNType TradingSegmentSN;
    TThostFtdcTimeType EnterTime;
    TThostFtdcInstStatusEnterReasonType EnterReason;
    TThostFtdcExchangeInstIDType ExchangeInstID;
    TThostFtdcInstrumentIDType InstrumentID;
};
