// Records of the CTP trading and market-data API.
//
// Our own declarations of the vendor's records (SDK 6.7.11): the fields, their order,
// types and sizes, reserve fields included, are the vendor's, so that a record built by
// either header set has the same bytes. The reserveN fields are old, shorter forms of
// fields that moved to the end of the record; they stay zero. Every record is a plain
// aggregate, meant to be filled from zero. Records that the engine and the simulated front
// never read or fill are only declared: the API classes pass them by pointer.
#pragma once

#include <cstddef>

#include "ThostFtdcUserApiDataType.h"

// Login request taken by ReqUserLogin of both the trading and the market-data API. Each text field
// must end in its NUL inside its array. UserID is char[16], so it holds at most 15 characters, and
// Password is char[41], so at most 40. A longer value copied without a bound runs into the next
// field.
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
    // Old 15-character slot for the client address, kept only for layout. The address belongs in
    // ClientIPAddress, char[33], at the record's end.
    TThostFtdcOldIPAddressType reserve1;
    TThostFtdcLoginRemarkType LoginRemark;
    TThostFtdcIPPortType ClientIPPort;
    TThostFtdcIPAddressType ClientIPAddress;
};

// Answer to a login, handed to OnRspUserLogin of either callback class; keep a copy if it is
// needed after the call. TradingDay is date text in char[9], eight characters and the NUL, the
// yyyyMMdd form that GetTradingDay documents.
struct CThostFtdcRspUserLoginField {
    TThostFtdcDateType TradingDay;
    TThostFtdcTimeType LoginTime;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcUserIDType UserID;
    TThostFtdcSystemNameType SystemName;
    // FrontID and SessionID, with an order's OrderRef, are one of the two ways a cancel request
    // names an order. A client therefore keeps them from this answer for the orders it sends in
    // this session.
    TThostFtdcFrontIDType FrontID;
    TThostFtdcSessionIDType SessionID;
    // This is text of up to 12 characters, not a number. Compared as text, "9" sorts after "10",
    // so parse it before comparing it with an OrderRef or counting on from it.
    TThostFtdcOrderRefType MaxOrderRef;
    TThostFtdcTimeType SHFETime;
    TThostFtdcTimeType DCETime;
    TThostFtdcTimeType CZCETime;
    TThostFtdcTimeType FFEXTime;
    TThostFtdcTimeType INETime;
    TThostFtdcSysVersionType SysVersion;
    TThostFtdcTimeType GFEXTime;
    TThostFtdcDRIdentityIDType LoginDRIdentityID;
    TThostFtdcDRIdentityIDType UserDRIdentityID;
    TThostFtdcDateTimeType LastLoginTime;
    TThostFtdcReserveInfoType ReserveInfo;
};

// The same record serves the market-data API's ReqUserLogout and the OnRspUserLogout answer of
// either callback class.
struct CThostFtdcUserLogoutField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcUserIDType UserID;
};

// Terminal authentication, sent before the trading login.
struct CThostFtdcReqAuthenticateField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcUserIDType UserID;
    TThostFtdcProductInfoType UserProductInfo;
    TThostFtdcAuthCodeType AuthCode;
    TThostFtdcAppIDType AppID;
};

// Echoes the identifiers of the authentication. AppType is a single character, one of the
// THOST_FTDC_APP_TYPE_ codes.
struct CThostFtdcRspAuthenticateField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcUserIDType UserID;
    TThostFtdcProductInfoType UserProductInfo;
    TThostFtdcAppIDType AppID;
    TThostFtdcAppTypeType AppType;
};

// The outcome of a request: ErrorID 0 is success.
struct CThostFtdcRspInfoField {
    TThostFtdcErrorIDType ErrorID;
    TThostFtdcErrorMsgType ErrorMsg;
};

// One instrument. Stored byte for byte in the contract cache file.
struct CThostFtdcInstrumentField {
    // reserve1 is char[31] and starts the record, so ExchangeID begins at byte 31 with no padding,
    // as the first offset check below requires.
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcInstrumentNameType InstrumentName;
    TThostFtdcOldExchangeInstIDType reserve2;
    TThostFtdcOldInstrumentIDType reserve3;
    TThostFtdcProductClassType ProductClass;
    // ProductClass, one char, ends the text run at byte 123. DeliveryYear is an int needing 4-byte
    // alignment, so it starts at 124 with no padding. The six ints after it fill bytes 128 to 151.
    TThostFtdcYearType DeliveryYear;
    TThostFtdcMonthType DeliveryMonth;
    TThostFtdcVolumeType MaxMarketOrderVolume;
    TThostFtdcVolumeType MinMarketOrderVolume;
    TThostFtdcVolumeType MaxLimitOrderVolume;
    TThostFtdcVolumeType MinLimitOrderVolume;
    // Byte 148: 31 + 9 + 21 + 31 + 31 bytes of text and the one-char ProductClass end at 123,
    // DeliveryYear starts at 124, and six ints later this field is at 124 + 6 × 4 = 148.
    TThostFtdcVolumeMultipleType VolumeMultiple;
    // Byte 152 is already a multiple of 8, so this double needs no padding. It is the first field
    // that gives the record its 8-byte alignment.
    TThostFtdcPriceType PriceTick;
    TThostFtdcDateType CreateDate;
    TThostFtdcDateType OpenDate;
    TThostFtdcDateType ExpireDate;
    TThostFtdcDateType StartDelivDate;
    TThostFtdcDateType EndDelivDate;
    TThostFtdcInstLifePhaseType InstLifePhase;
    // The five 9-byte dates from 160 end at 204, and InstLifePhase takes 205. This int is
    // therefore padded to 208, leaving two unused bytes that the cache file stores as well.
    TThostFtdcBoolType IsTrading;
    TThostFtdcPositionTypeType PositionType;
    TThostFtdcPositionDateTypeType PositionDateType;
    // PositionType and PositionDateType take bytes 212 and 213, so this double starts at 216 after
    // two padding bytes.
    TThostFtdcRatioType LongMarginRatio;
    TThostFtdcRatioType ShortMarginRatio;
    TThostFtdcMaxMarginSideAlgorithmType MaxMarginSideAlgorithm;
    TThostFtdcOldInstrumentIDType reserve4;
    // reserve4 runs from 233 to 263, so StrikePrice starts at 264 without padding. OptionsType
    // then sits at 272, and UnderlyingMultiple needs 7 padding bytes to start at 280.
    TThostFtdcPriceType StrikePrice;
    TThostFtdcOptionsTypeType OptionsType;
    TThostFtdcUnderlyingMultipleType UnderlyingMultiple;
    TThostFtdcCombinationTypeType CombinationType;
    // Byte 289: the double UnderlyingMultiple takes 280 to 287 and CombinationType takes 288. Char
    // arrays need no alignment, so this field follows directly.
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcExchangeInstIDType ExchangeInstID;
    TThostFtdcInstrumentIDType ProductID;
    // Four 81-byte codes starting at 289 end at byte 612, so the fields take 613 bytes. The size
    // then rounds up to 616, the next multiple of the 8-byte alignment.
    TThostFtdcInstrumentIDType UnderlyingInstrID;
};

// The account's funds.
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

// One record per OnRspQryInvestorPosition call. PosiDirection is a THOST_FTDC_PD_ code, not a
// THOST_FTDC_D_ buy/sell code: a long position is '2', while a buy order's Direction is '0'.
struct CThostFtdcInvestorPositionField {
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcPosiDirectionType PosiDirection;
    TThostFtdcHedgeFlagType HedgeFlag;
    // For an instrument whose PositionDateType is THOST_FTDC_PDT_UseHistory, one side can come as
    // two records, one marked THOST_FTDC_PSD_Today and one THOST_FTDC_PSD_History. Adding Position
    // over both gives all the lots of that side.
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
    TThostFtdcVolumeType StrikeFrozen;
    TThostFtdcMoneyType StrikeFrozenAmount;
    TThostFtdcVolumeType AbandonFrozen;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcVolumeType YdStrikeFrozen;
    TThostFtdcInvestUnitIDType InvestUnitID;
    TThostFtdcMoneyType PositionCostOffset;
    TThostFtdcVolumeType TasPosition;
    TThostFtdcMoneyType TasPositionCost;
    // The full-length instrument code; reserve1 at the record's start is its short form.
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcMoneyType OptionValue;
};

// A depth snapshot: five price levels on each side; an empty level has the largest
// double as its price and no volume.
struct CThostFtdcDepthMarketDataField {
    TThostFtdcDateType TradingDay;
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcOldExchangeInstIDType reserve2;
    TThostFtdcPriceType LastPrice;
    TThostFtdcPriceType PreSettlementPrice;
    TThostFtdcPriceType PreClosePrice;
    TThostFtdcLargeVolumeType PreOpenInterest;
    TThostFtdcPriceType OpenPrice;
    TThostFtdcPriceType HighestPrice;
    TThostFtdcPriceType LowestPrice;
    // Volume is an int, but OpenInterest and PreOpenInterest are doubles of
    // TThostFtdcLargeVolumeType. Storing them in an int truncates the value and can overflow.
    TThostFtdcVolumeType Volume;
    TThostFtdcMoneyType Turnover;
    TThostFtdcLargeVolumeType OpenInterest;
    TThostFtdcPriceType ClosePrice;
    TThostFtdcPriceType SettlementPrice;
    TThostFtdcPriceType UpperLimitPrice;
    TThostFtdcPriceType LowerLimitPrice;
    TThostFtdcRatioType PreDelta;
    TThostFtdcRatioType CurrDelta;
    // UpdateTime is char[9], eight characters and the NUL. The part below a second comes
    // separately as the int UpdateMillisec.
    TThostFtdcTimeType UpdateTime;
    TThostFtdcMillisecType UpdateMillisec;
    TThostFtdcPriceType BidPrice1;
    TThostFtdcVolumeType BidVolume1;
    // An empty side has volume 0 and the largest double, about 1.8e308, as its price. With no ask,
    // AskPrice1 − BidPrice1 is about 1.8e308, not a spread, so test AskVolume1 and BidVolume1
    // before using the prices.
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
    // The full-length instrument code; reserve1 near the start is its short form.
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcExchangeInstIDType ExchangeInstID;
    TThostFtdcPriceType BandingUpperPrice;
    TThostFtdcPriceType BandingLowerPrice;
};

// Sent by ReqOrderInsert. A refusal comes back as this same record through OnRspOrderInsert and
// OnErrRtnOrderInsert. The order's states come as CThostFtdcOrderField through OnRtnOrder.
struct CThostFtdcInputOrderField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcOldInstrumentIDType reserve1;
    // OrderRef is text of up to 12 characters. Together with the session's FrontID and SessionID
    // it lets a later cancel name this order.
    TThostFtdcOrderRefType OrderRef;
    TThostFtdcUserIDType UserID;
    TThostFtdcOrderPriceTypeType OrderPriceType;
    TThostFtdcDirectionType Direction;
    // Each character of the combination string is one code. For a plain open, set
    // CombOffsetFlag[0] to THOST_FTDC_OF_Open ('0') and leave the rest NUL. CombHedgeFlag[0]
    // likewise takes one THOST_FTDC_HF_ code, such as '1' for speculation.
    TThostFtdcCombOffsetFlagType CombOffsetFlag;
    TThostFtdcCombHedgeFlagType CombHedgeFlag;
    TThostFtdcPriceType LimitPrice;
    // VolumeTotalOriginal is the number of lots. When VolumeCondition is THOST_FTDC_VC_MV,
    // MinVolume gives the least fill the order accepts.
    TThostFtdcVolumeType VolumeTotalOriginal;
    // TimeCondition and VolumeCondition combine. THOST_FTDC_TC_IOC with THOST_FTDC_VC_CV asks for
    // the complete volume at once or nothing. IOC with THOST_FTDC_VC_AV accepts any part
    // immediately.
    TThostFtdcTimeConditionType TimeCondition;
    TThostFtdcDateType GTDDate;
    TThostFtdcVolumeConditionType VolumeCondition;
    TThostFtdcVolumeType MinVolume;
    TThostFtdcContingentConditionType ContingentCondition;
    TThostFtdcPriceType StopPrice;
    TThostFtdcForceCloseReasonType ForceCloseReason;
    TThostFtdcBoolType IsAutoSuspend;
    TThostFtdcBusinessUnitType BusinessUnit;
    // This RequestID lives in the record and is separate from the nRequestID argument of
    // ReqOrderInsert. The caller fills both.
    TThostFtdcRequestIDType RequestID;
    TThostFtdcBoolType UserForceClose;
    TThostFtdcBoolType IsSwapOrder;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcInvestUnitIDType InvestUnitID;
    TThostFtdcAccountIDType AccountID;
    TThostFtdcCurrencyIDType CurrencyID;
    TThostFtdcClientIDType ClientID;
    TThostFtdcOldIPAddressType reserve2;
    TThostFtdcMacAddressType MacAddress;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcIPAddressType IPAddress;
    TThostFtdcOrderMemoType OrderMemo;
    TThostFtdcSequenceNo12Type SessionReqSeq;
};

// An order's state as the front reports it.
struct CThostFtdcOrderField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcOldInstrumentIDType reserve1;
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
    TThostFtdcOldExchangeInstIDType reserve2;
    TThostFtdcTraderIDType TraderID;
    TThostFtdcInstallIDType InstallID;
    // A THOST_FTDC_OSS_ code for how far the submission got, kept apart from OrderStatus. '4',
    // InsertRejected, marks a refused insert.
    TThostFtdcOrderSubmitStatusType OrderSubmitStatus;
    TThostFtdcSequenceNoType NotifySequence;
    TThostFtdcDateType TradingDay;
    TThostFtdcSettlementIDType SettlementID;
    // OrderSysID with ExchangeID is the second way a cancel request can name this order.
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
    // Up to 80 bytes of text about the latest state.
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
    TThostFtdcOldIPAddressType reserve3;
    TThostFtdcMacAddressType MacAddress;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcExchangeInstIDType ExchangeInstID;
    TThostFtdcIPAddressType IPAddress;
    TThostFtdcOrderMemoType OrderMemo;
    TThostFtdcSequenceNo12Type SessionReqSeq;
};

// A cancel request. The order is named by FrontID, SessionID and OrderRef, or by
// ExchangeID and OrderSysID.
struct CThostFtdcInputOrderActionField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    // OrderActionRef is an int, unlike the 12-character text OrderRef of the order being canceled.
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
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcInvestUnitIDType InvestUnitID;
    TThostFtdcOldIPAddressType reserve2;
    TThostFtdcMacAddressType MacAddress;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcIPAddressType IPAddress;
    TThostFtdcOrderMemoType OrderMemo;
    TThostFtdcSequenceNo12Type SessionReqSeq;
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
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcBranchIDType BranchID;
    TThostFtdcInvestUnitIDType InvestUnitID;
    TThostFtdcOldIPAddressType reserve2;
    TThostFtdcMacAddressType MacAddress;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcIPAddressType IPAddress;
    TThostFtdcOrderMemoType OrderMemo;
    TThostFtdcSequenceNo12Type SessionReqSeq;
};

// One fill.
struct CThostFtdcTradeField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcOrderRefType OrderRef;
    TThostFtdcUserIDType UserID;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcTradeIDType TradeID;
    TThostFtdcDirectionType Direction;
    TThostFtdcOrderSysIDType OrderSysID;
    TThostFtdcParticipantIDType ParticipantID;
    TThostFtdcClientIDType ClientID;
    TThostFtdcTradingRoleType TradingRole;
    TThostFtdcOldExchangeInstIDType reserve2;
    // A trade carries one offset character and one hedge character, not the five-character
    // combination strings of its order.
    TThostFtdcOffsetFlagType OffsetFlag;
    TThostFtdcHedgeFlagType HedgeFlag;
    // Price and Volume belong to this fill alone. An order filled in three parts is reported by
    // three records, each with its own TradeID.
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
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcExchangeInstIDType ExchangeInstID;
};

// The same record serves ReqSettlementInfoConfirm and its answer, OnRspSettlementInfoConfirm.
// ConfirmDate and ConfirmTime are eight-character texts.
struct CThostFtdcSettlementInfoConfirmField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcDateType ConfirmDate;
    TThostFtdcTimeType ConfirmTime;
    TThostFtdcSettlementIDType SettlementID;
    TThostFtdcAccountIDType AccountID;
    TThostFtdcCurrencyIDType CurrencyID;
};

// Order query: empty fields match everything.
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

// Trade query: empty fields match everything.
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

// Sent by ReqQryInvestorPosition; the answers come as CThostFtdcInvestorPositionField.
struct CThostFtdcQryInvestorPositionField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcInvestUnitIDType InvestUnitID;
    TThostFtdcInstrumentIDType InstrumentID;
};

// Sent by ReqQryTradingAccount. CurrencyID is char[4], three characters and the NUL.
struct CThostFtdcQryTradingAccountField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcCurrencyIDType CurrencyID;
    TThostFtdcBizTypeType BizType;
    TThostFtdcAccountIDType AccountID;
};

// Instrument query: empty fields match everything.
struct CThostFtdcQryInstrumentField {
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcOldExchangeInstIDType reserve2;
    TThostFtdcOldInstrumentIDType reserve3;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcExchangeInstIDType ExchangeInstID;
    TThostFtdcInstrumentIDType ProductID;
};

// One instrument code, answered per code to a (un)subscription.
struct CThostFtdcSpecificInstrumentField {
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcInstrumentIDType InstrumentID;
};

// An instrument's (or a whole product's) change of trading phase.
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

// Names the instrument by exchange and exchange-side code, ExchangeInstID, not by InstrumentID.
struct CThostFtdcQryInstrumentStatusField {
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcOldExchangeInstIDType reserve1;
    TThostFtdcExchangeInstIDType ExchangeInstID;
};

// Depth-market-data query of the trading API: empty fields match everything.
struct CThostFtdcQryDepthMarketDataField {
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcProductClassType ProductClass;
};

// Margin-rate query of one instrument (an empty one: every instrument held).
struct CThostFtdcQryInstrumentMarginRateField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcHedgeFlagType HedgeFlag;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcInvestUnitIDType InvestUnitID;
    TThostFtdcInstrumentIDType InstrumentID;
};

// An instrument's margin rates for an investor: by money (a ratio of the value) and by volume
// (an amount a lot).
struct CThostFtdcInstrumentMarginRateField {
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcInvestorRangeType InvestorRange;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcHedgeFlagType HedgeFlag;
    TThostFtdcRatioType LongMarginRatioByMoney;
    TThostFtdcMoneyType LongMarginRatioByVolume;
    TThostFtdcRatioType ShortMarginRatioByMoney;
    TThostFtdcMoneyType ShortMarginRatioByVolume;
    TThostFtdcBoolType IsRelative;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcInvestUnitIDType InvestUnitID;
    TThostFtdcInstrumentIDType InstrumentID;
};

// Commission-rate query of one instrument (or of a product, by its code).
struct CThostFtdcQryInstrumentCommissionRateField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcInvestUnitIDType InvestUnitID;
    TThostFtdcInstrumentIDType InstrumentID;
};

// An instrument's commission rates for an investor: by money and by volume, for opens,
// closes and closes of today's lots.
struct CThostFtdcInstrumentCommissionRateField {
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcInvestorRangeType InvestorRange;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcRatioType OpenRatioByMoney;
    TThostFtdcRatioType OpenRatioByVolume;
    TThostFtdcRatioType CloseRatioByMoney;
    TThostFtdcRatioType CloseRatioByVolume;
    TThostFtdcRatioType CloseTodayRatioByMoney;
    TThostFtdcRatioType CloseTodayRatioByVolume;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcBizTypeType BizType;
    TThostFtdcInvestUnitIDType InvestUnitID;
    TThostFtdcInstrumentIDType InstrumentID;
};

// Position-detail query: empty fields match everything.
struct CThostFtdcQryInvestorPositionDetailField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcInvestUnitIDType InvestUnitID;
    TThostFtdcInstrumentIDType InstrumentID;
};

// One open trade still held, in whole or in part: its lots, its opening price and day, and
// its money marked by date (against the previous settlement) and by trade (against the
// opening price).
struct CThostFtdcInvestorPositionDetailField {
    TThostFtdcOldInstrumentIDType reserve1;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcHedgeFlagType HedgeFlag;
    TThostFtdcDirectionType Direction;
    TThostFtdcDateType OpenDate;
    TThostFtdcTradeIDType TradeID;
    // The lots of the opening trade still held, which can be fewer than the trade had.
    TThostFtdcVolumeType Volume;
    TThostFtdcPriceType OpenPrice;
    TThostFtdcDateType TradingDay;
    TThostFtdcSettlementIDType SettlementID;
    TThostFtdcTradeTypeType TradeType;
    TThostFtdcOldInstrumentIDType reserve2;
    TThostFtdcExchangeIDType ExchangeID;
    TThostFtdcMoneyType CloseProfitByDate;
    TThostFtdcMoneyType CloseProfitByTrade;
    TThostFtdcMoneyType PositionProfitByDate;
    TThostFtdcMoneyType PositionProfitByTrade;
    TThostFtdcMoneyType Margin;
    TThostFtdcMoneyType ExchMargin;
    TThostFtdcRatioType MarginRateByMoney;
    TThostFtdcRatioType MarginRateByVolume;
    TThostFtdcPriceType LastSettlementPrice;
    TThostFtdcPriceType SettlementPrice;
    TThostFtdcVolumeType CloseVolume;
    TThostFtdcMoneyType CloseAmount;
    TThostFtdcVolumeType TimeFirstVolume;
    TThostFtdcInvestUnitIDType InvestUnitID;
    TThostFtdcSpecPosiTypeType SpecPosiType;
    TThostFtdcInstrumentIDType InstrumentID;
    TThostFtdcInstrumentIDType CombInstrumentID;
};

// Settlement-statement query (an empty TradingDay: the latest statement).
struct CThostFtdcQrySettlementInfoField {
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcDateType TradingDay;
    TThostFtdcAccountIDType AccountID;
    TThostFtdcCurrencyIDType CurrencyID;
};

// One piece of a settlement statement: the statement's text comes in pieces of up to 500
// bytes, numbered by SequenceNo, to be joined in order.
struct CThostFtdcSettlementInfoField {
    TThostFtdcDateType TradingDay;
    TThostFtdcSettlementIDType SettlementID;
    TThostFtdcBrokerIDType BrokerID;
    TThostFtdcInvestorIDType InvestorID;
    TThostFtdcSequenceNoType SequenceNo;
    TThostFtdcContentType Content;
    TThostFtdcAccountIDType AccountID;
    TThostFtdcCurrencyIDType CurrencyID;
};

// Records passed only by pointer to requests and callbacks that the engine and the
// simulated front do not use.
struct CThostFtdcExchangeField;
// These records are incomplete here, which is enough for pointer parameters to compile. Any
// sizeof, new or field access on one of them fails at compile time.
struct CThostFtdcProductField;
struct CThostFtdcInvestorField;
struct CThostFtdcTradingCodeField;
struct CThostFtdcTraderOfferField;
struct CThostFtdcExchangeMarginRateField;
struct CThostFtdcExchangeMarginRateAdjustField;
struct CThostFtdcExchangeRateField;
struct CThostFtdcUserPasswordUpdateField;
struct CThostFtdcUserSessionField;
struct CThostFtdcQryMaxOrderVolumeField;
struct CThostFtdcQryInvestorField;
struct CThostFtdcQryTradingCodeField;
struct CThostFtdcQryUserSessionField;
struct CThostFtdcQryExchangeField;
struct CThostFtdcQryProductField;
struct CThostFtdcQryTraderOfferField;
struct CThostFtdcQryExchangeMarginRateField;
struct CThostFtdcQryExchangeMarginRateAdjustField;
struct CThostFtdcQryExchangeRateField;
struct CThostFtdcOptionInstrCommRateField;
struct CThostFtdcOptionInstrTradeCostField;
struct CThostFtdcQryOptionInstrTradeCostField;
struct CThostFtdcQryOptionInstrCommRateField;
struct CThostFtdcInputExecOrderField;
struct CThostFtdcInputExecOrderActionField;
struct CThostFtdcExecOrderField;
struct CThostFtdcExecOrderActionField;
struct CThostFtdcQryExecOrderField;
struct CThostFtdcInputForQuoteField;
struct CThostFtdcForQuoteField;
struct CThostFtdcQryForQuoteField;
struct CThostFtdcInputQuoteField;
struct CThostFtdcInputQuoteActionField;
struct CThostFtdcQuoteField;
struct CThostFtdcQuoteActionField;
struct CThostFtdcQryQuoteField;
// Handed to OnRtnForQuoteRsp of the market-data callback. Since the type is incomplete, a callback
// can pass the pointer on but cannot read a field of it.
struct CThostFtdcForQuoteRspField;
struct CThostFtdcInputBatchOrderActionField;
struct CThostFtdcBatchOrderActionField;
struct CThostFtdcCombInstrumentGuardField;
struct CThostFtdcQryCombInstrumentGuardField;
struct CThostFtdcInputCombActionField;
struct CThostFtdcCombActionField;
struct CThostFtdcQryCombActionField;
struct CThostFtdcProductExchRateField;
struct CThostFtdcQryProductExchRateField;
struct CThostFtdcMMOptionInstrCommRateField;
struct CThostFtdcQryMMOptionInstrCommRateField;
struct CThostFtdcMMInstrumentCommissionRateField;
struct CThostFtdcQryMMInstrumentCommissionRateField;
struct CThostFtdcInstrumentOrderCommRateField;
struct CThostFtdcQryInstrumentOrderCommRateField;
struct CThostFtdcInputOptionSelfCloseField;
struct CThostFtdcInputOptionSelfCloseActionField;
struct CThostFtdcOptionSelfCloseField;
struct CThostFtdcOptionSelfCloseActionField;
struct CThostFtdcQryOptionSelfCloseField;
struct CThostFtdcInvestUnitField;
struct CThostFtdcQryInvestUnitField;
struct CThostFtdcSecAgentCheckModeField;
struct CThostFtdcSecAgentTradeInfoField;
struct CThostFtdcQryTransferBankField;
struct CThostFtdcTransferBankField;
struct CThostFtdcQryNoticeField;
struct CThostFtdcNoticeField;
struct CThostFtdcQrySettlementInfoConfirmField;
struct CThostFtdcTradingAccountPasswordUpdateField;
struct CThostFtdcQryContractBankField;
struct CThostFtdcContractBankField;
struct CThostFtdcInvestorPositionCombineDetailField;
struct CThostFtdcParkedOrderField;
struct CThostFtdcParkedOrderActionField;
struct CThostFtdcQryParkedOrderField;
struct CThostFtdcQryParkedOrderActionField;
struct CThostFtdcRemoveParkedOrderField;
struct CThostFtdcRemoveParkedOrderActionField;
struct CThostFtdcQryInvestorPositionCombineDetailField;
struct CThostFtdcTradingNoticeInfoField;
struct CThostFtdcTradingNoticeField;
struct CThostFtdcQryTradingNoticeField;
struct CThostFtdcErrorConditionalOrderField;
struct CThostFtdcQryBrokerTradingParamsField;
struct CThostFtdcBrokerTradingParamsField;
struct CThostFtdcQryBrokerTradingAlgosField;
struct CThostFtdcBrokerTradingAlgosField;
struct CThostFtdcCFMMCTradingAccountKeyField;
struct CThostFtdcQryCFMMCTradingAccountKeyField;
struct CThostFtdcEWarrantOffsetField;
struct CThostFtdcQryEWarrantOffsetField;
struct CThostFtdcQryInvestorProductGroupMarginField;
struct CThostFtdcInvestorProductGroupMarginField;
struct CThostFtdcQueryCFMMCTradingAccountTokenField;
struct CThostFtdcCFMMCTradingAccountTokenField;
struct CThostFtdcQryProductGroupField;
struct CThostFtdcProductGroupField;
struct CThostFtdcBulletinField;
// Used by the market-data API's ReqQryMulticastInstrument, with the query record below, and by
// OnRspQryMulticastInstrument. Both only pass pointers to it.
struct CThostFtdcMulticastInstrumentField;
struct CThostFtdcQryMulticastInstrumentField;
struct CThostFtdcReqTransferField;
struct CThostFtdcRspTransferField;
struct CThostFtdcReqRepealField;
struct CThostFtdcRspRepealField;
struct CThostFtdcReqQueryAccountField;
struct CThostFtdcNotifyQueryAccountField;
struct CThostFtdcTransferSerialField;
struct CThostFtdcQryTransferSerialField;
struct CThostFtdcQryAccountregisterField;
struct CThostFtdcAccountregisterField;
struct CThostFtdcOpenAccountField;
struct CThostFtdcCancelAccountField;
struct CThostFtdcChangeAccountField;
struct CThostFtdcSecAgentACIDMapField;
struct CThostFtdcQrySecAgentACIDMapField;
// Taken by RegisterFensUserInfo of the market-data API. Code compiled against this header cannot
// build one, because the record has no definition here.
struct CThostFtdcFensUserInfoField;
struct CThostFtdcQrySecAgentCheckModeField;
struct CThostFtdcQrySecAgentTradeInfoField;
struct CThostFtdcReqUserAuthMethodField;
struct CThostFtdcRspUserAuthMethodField;
struct CThostFtdcReqGenUserCaptchaField;
struct CThostFtdcRspGenUserCaptchaField;
struct CThostFtdcReqGenUserTextField;
struct CThostFtdcRspGenUserTextField;
struct CThostFtdcReqUserLoginWithCaptchaField;
struct CThostFtdcReqUserLoginWithTextField;
struct CThostFtdcReqUserLoginWithOTPField;
struct CThostFtdcUserSystemInfoField;
struct CThostFtdcQryClassifiedInstrumentField;
struct CThostFtdcQryCombPromotionParamField;
struct CThostFtdcCombPromotionParamField;
struct CThostFtdcQryRiskSettleInvstPositionField;
struct CThostFtdcQryRiskSettleProductStatusField;
struct CThostFtdcRiskSettleInvstPositionField;
struct CThostFtdcRiskSettleProductStatusField;
struct CThostFtdcSPBMFutureParameterField;
struct CThostFtdcSPBMOptionParameterField;
struct CThostFtdcSPBMIntraParameterField;
struct CThostFtdcSPBMInterParameterField;
struct CThostFtdcQrySPBMFutureParameterField;
struct CThostFtdcQrySPBMOptionParameterField;
struct CThostFtdcQrySPBMIntraParameterField;
struct CThostFtdcQrySPBMInterParameterField;
struct CThostFtdcSPBMPortfDefinitionField;
struct CThostFtdcSPBMInvestorPortfDefField;
struct CThostFtdcInvestorPortfMarginRatioField;
struct CThostFtdcQrySPBMPortfDefinitionField;
struct CThostFtdcQrySPBMInvestorPortfDefField;
struct CThostFtdcQryInvestorPortfMarginRatioField;
struct CThostFtdcInvestorProdSPBMDetailField;
struct CThostFtdcQryInvestorProdSPBMDetailField;
struct CThostFtdcSPBMAddOnInterParameterField;
struct CThostFtdcQrySPBMAddOnInterParameterField;
struct CThostFtdcQryInvestorCommoditySPMMMarginField;
struct CThostFtdcQryInvestorCommodityGroupSPMMMarginField;
struct CThostFtdcQrySPMMInstParamField;
struct CThostFtdcQrySPMMProductParamField;
struct CThostFtdcInvestorCommoditySPMMMarginField;
struct CThostFtdcInvestorCommodityGroupSPMMMarginField;
struct CThostFtdcSPMMInstParamField;
struct CThostFtdcSPMMProductParamField;
struct CThostFtdcRCAMSCombProductInfoField;
struct CThostFtdcRCAMSInstrParameterField;
struct CThostFtdcRCAMSIntraParameterField;
struct CThostFtdcRCAMSInterParameterField;
struct CThostFtdcRCAMSShortOptAdjustParamField;
struct CThostFtdcRCAMSInvestorCombPositionField;
struct CThostFtdcInvestorProdRCAMSMarginField;
struct CThostFtdcQryRCAMSCombProductInfoField;
struct CThostFtdcQryRCAMSInstrParameterField;
struct CThostFtdcQryRCAMSIntraParameterField;
struct CThostFtdcQryRCAMSInterParameterField;
struct CThostFtdcQryRCAMSShortOptAdjustParamField;
struct CThostFtdcQryRCAMSInvestorCombPositionField;
struct CThostFtdcQryInvestorProdRCAMSMarginField;
struct CThostFtdcRULEInstrParameterField;
struct CThostFtdcRULEIntraParameterField;
struct CThostFtdcRULEInterParameterField;
struct CThostFtdcQryRULEInstrParameterField;
struct CThostFtdcQryRULEIntraParameterField;
struct CThostFtdcQryRULEInterParameterField;
struct CThostFtdcInvestorProdRULEMarginField;
struct CThostFtdcQryInvestorProdRULEMarginField;
struct CThostFtdcInvestorPortfSettingField;
struct CThostFtdcQryInvestorPortfSettingField;
struct CThostFtdcInvestorInfoCommRecField;
struct CThostFtdcQryInvestorInfoCommRecField;
struct CThostFtdcCombLegField;
struct CThostFtdcQryCombLegField;
struct CThostFtdcInputOffsetSettingField;
struct CThostFtdcOffsetSettingField;
struct CThostFtdcCancelOffsetSettingField;
struct CThostFtdcQryOffsetSettingField;
struct CThostFtdcWechatUserSystemInfoField;
// To define any of these records in full, copy the vendor's field order, types and sizes exactly,
// as the defined records above do. Otherwise a record built under the other header set has
// different bytes.
struct CThostFtdcFrontInfoField;

// The contract cache file stores instrument records byte for byte: their size and the
// place of the fields the engine reads are part of the file format.
static_assert(sizeof(CThostFtdcInstrumentField) == 616, "stored instrument record size");
// The alignment of 8 comes from the doubles, PriceTick first. It also makes sizeof round the 613
// bytes of fields up to 616.
static_assert(alignof(CThostFtdcInstrumentField) == 8, "stored instrument record alignment");
// Fails the build if reserve1, the only field before ExchangeID, changes from char[31].
static_assert(offsetof(CThostFtdcInstrumentField, ExchangeID) == 31);
// Fails the build if any earlier field changes size or order, or its padding changes. Under such a
// change, a cache file written with the old layout would give wrong VolumeMultiple values.
static_assert(offsetof(CThostFtdcInstrumentField, VolumeMultiple) == 148);
// 152 is 148 + 4, and being a multiple of 8 it leaves no padding between VolumeMultiple and this
// double.
static_assert(offsetof(CThostFtdcInstrumentField, PriceTick) == 152);
// Guards the start of the full-length code, which any change among the fields before it would
// move.
static_assert(offsetof(CThostFtdcInstrumentField, InstrumentID) == 289);
