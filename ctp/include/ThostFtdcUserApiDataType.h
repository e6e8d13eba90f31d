// Type names and character codes of the CTP trading and market-data API.
//
// Our own declarations, written from the field names and sizes that the engine and the
// simulated front use. Text types are fixed-size NUL-terminated arrays: a text cut at N
// characters is char[N + 1]. Code types are single characters whose values are listed
// right after the type.
#pragma once

// How a subscribed private or public flow starts after login.
enum THOST_TE_RESUME_TYPE {
    THOST_TERT_RESTART = 0,  // from the start of the trading day
    THOST_TERT_RESUME,       // from where the last session stopped
    THOST_TERT_QUICK,        // only what happens after the login
    THOST_TERT_NONE,         // no flow at all
};

// ---- Texts -------------------------------------------------------------------------------
typedef char TThostFtdcDateType[9];  // "yyyyMMdd"
typedef char TThostFtdcTimeType[9];  // "HH:MM:SS"
typedef char TThostFtdcBrokerIDType[11];
typedef char TThostFtdcUserIDType[16];
typedef char TThostFtdcInvestorIDType[13];
typedef char TThostFtdcPasswordType[41];
typedef char TThostFtdcProductInfoType[11];
typedef char TThostFtdcProtocolInfoType[11];
typedef char TThostFtdcAuthCodeType[17];
typedef char TThostFtdcAppIDType[33];
typedef char TThostFtdcMacAddressType[21];
typedef char TThostFtdcIPAddressType[33];
typedef char TThostFtdcLoginRemarkType[36];
typedef char TThostFtdcSystemNameType[41];
typedef char TThostFtdcSysVersionType[41];
typedef char TThostFtdcErrorMsgType[81];
typedef char TThostFtdcInstrumentIDType[81];
typedef char TThostFtdcExchangeIDType[9];
typedef char TThostFtdcExchangeInstIDType[81];
typedef char TThostFtdcInstrumentNameType[81];
typedef char TThostFtdcProductIDType[81];
typedef char TThostFtdcOrderRefType[13];
typedef char TThostFtdcOrderSysIDType[21];
typedef char TThostFtdcOrderLocalIDType[13];
typedef char TThostFtdcTradeIDType[21];
typedef char TThostFtdcCombOffsetFlagType[5];
typedef char TThostFtdcCombHedgeFlagType[5];
typedef char TThostFtdcBusinessUnitType[21];
typedef char TThostFtdcInvestUnitIDType[17];
typedef char TThostFtdcAccountIDType[13];
typedef char TThostFtdcCurrencyIDType[4];
typedef char TThostFtdcClientIDType[11];
typedef char TThostFtdcParticipantIDType[11];
typedef char TThostFtdcTraderIDType[21];
typedef char TThostFtdcBranchIDType[9];

// ---- Numbers -----------------------------------------------------------------------------
typedef int TThostFtdcErrorIDType;
typedef int TThostFtdcFrontIDType;
typedef int TThostFtdcSessionIDType;
typedef int TThostFtdcRequestIDType;
typedef int TThostFtdcOrderActionRefType;
typedef int TThostFtdcVolumeType;
typedef int TThostFtdcVolumeMultipleType;
typedef int TThostFtdcYearType;
typedef int TThostFtdcMonthType;
typedef int TThostFtdcBoolType;
typedef int TThostFtdcMillisecType;
typedef int TThostFtdcSettlementIDType;
typedef int TThostFtdcSequenceNoType;
typedef int TThostFtdcInstallIDType;
typedef int TThostFtdcIPPortType;
typedef double TThostFtdcPriceType;
typedef double TThostFtdcRatioType;
typedef double TThostFtdcMoneyType;
typedef double TThostFtdcLargeVolumeType;
typedef double TThostFtdcUnderlyingMultipleType;

// ---- Character codes ---------------------------------------------------------------------

// Buy or sell.
typedef char TThostFtdcDirectionType;
#define THOST_FTDC_D_Buy '0'
#define THOST_FTDC_D_Sell '1'

// Open or close, one character of CombOffsetFlag and the OffsetFlag of a trade.
typedef char TThostFtdcOffsetFlagType;
#define THOST_FTDC_OF_Open '0'
#define THOST_FTDC_OF_Close '1'
#define THOST_FTDC_OF_ForceClose '2'
#define THOST_FTDC_OF_CloseToday '3'
#define THOST_FTDC_OF_CloseYesterday '4'
#define THOST_FTDC_OF_ForceOff '5'
#define THOST_FTDC_OF_LocalForceClose '6'

// Speculation, arbitrage or hedge, one character of CombHedgeFlag.
typedef char TThostFtdcHedgeFlagType;
#define THOST_FTDC_HF_Speculation '1'
#define THOST_FTDC_HF_Arbitrage '2'
#define THOST_FTDC_HF_Hedge '3'

// How the order's price is meant.
typedef char TThostFtdcOrderPriceTypeType;
#define THOST_FTDC_OPT_AnyPrice '1'
#define THOST_FTDC_OPT_LimitPrice '2'
#define THOST_FTDC_OPT_BestPrice '3'

// How long an order may wait.
typedef char TThostFtdcTimeConditionType;
#define THOST_FTDC_TC_IOC '1'  // immediate or cancel
#define THOST_FTDC_TC_GFS '2'  // good for the session
#define THOST_FTDC_TC_GFD '3'  // good for the day
#define THOST_FTDC_TC_GTD '4'  // good till a date
#define THOST_FTDC_TC_GTC '5'  // good till canceled
#define THOST_FTDC_TC_GFA '6'  // good for the auction

// Which fill volumes the order accepts.
typedef char TThostFtdcVolumeConditionType;
#define THOST_FTDC_VC_AV '1'  // any volume
#define THOST_FTDC_VC_MV '2'  // at least MinVolume
#define THOST_FTDC_VC_CV '3'  // the complete volume

// When the order becomes active.
typedef char TThostFtdcContingentConditionType;
#define THOST_FTDC_CC_Immediately '1'
#define THOST_FTDC_CC_Touch '2'
#define THOST_FTDC_CC_TouchProfit '3'

// Why a close is forced.
typedef char TThostFtdcForceCloseReasonType;
#define THOST_FTDC_FCC_NotForceClose '0'
#define THOST_FTDC_FCC_LackDeposit '1'

// What an order action does.
typedef char TThostFtdcActionFlagType;
#define THOST_FTDC_AF_Delete '0'
#define THOST_FTDC_AF_Modify '3'

// The order's state at the exchange.
typedef char TThostFtdcOrderStatusType;
#define THOST_FTDC_OST_AllTraded '0'
#define THOST_FTDC_OST_PartTradedQueueing '1'
#define THOST_FTDC_OST_PartTradedNotQueueing '2'
#define THOST_FTDC_OST_NoTradeQueueing '3'
#define THOST_FTDC_OST_NoTradeNotQueueing '4'
#define THOST_FTDC_OST_Canceled '5'
#define THOST_FTDC_OST_Unknown 'a'
#define THOST_FTDC_OST_NotTouched 'b'
#define THOST_FTDC_OST_Touched 'c'

// How far the order's submission got.
typedef char TThostFtdcOrderSubmitStatusType;
#define THOST_FTDC_OSS_InsertSubmitted '0'
#define THOST_FTDC_OSS_CancelSubmitted '1'
#define THOST_FTDC_OSS_ModifySubmitted '2'
#define THOST_FTDC_OSS_Accepted '3'
#define THOST_FTDC_OSS_InsertRejected '4'
#define THOST_FTDC_OSS_CancelRejected '5'
#define THOST_FTDC_OSS_ModifyRejected '6'

// What state an order action reached.
typedef char TThostFtdcOrderActionStatusType;
#define THOST_FTDC_OAS_Submitted 'a'
#define THOST_FTDC_OAS_Accepted 'b'
#define THOST_FTDC_OAS_Rejected 'c'

// Where an order came from and what kind of order it is.
typedef char TThostFtdcOrderSourceType;
#define THOST_FTDC_OSRC_Participant '0'
#define THOST_FTDC_OSRC_Administrator '1'
typedef char TThostFtdcOrderTypeType;
#define THOST_FTDC_ORDT_Normal '0'

// The side of a position.
typedef char TThostFtdcPosiDirectionType;
#define THOST_FTDC_PD_Net '1'
#define THOST_FTDC_PD_Long '2'
#define THOST_FTDC_PD_Short '3'

// Whether a position record holds today's lots or older ones.
typedef char TThostFtdcPositionDateType;
#define THOST_FTDC_PSD_Today '1'
#define THOST_FTDC_PSD_History '2'

// Whether an instrument keeps today's and older lots apart.
typedef char TThostFtdcPositionDateTypeType;
#define THOST_FTDC_PDT_UseHistory '1'
#define THOST_FTDC_PDT_NoUseHistory '2'

// Net or gross positions.
typedef char TThostFtdcPositionTypeType;
#define THOST_FTDC_PT_Net '1'
#define THOST_FTDC_PT_Gross '2'

// Kind of product.
typedef char TThostFtdcProductClassType;
#define THOST_FTDC_PC_Futures '1'
#define THOST_FTDC_PC_Options '2'
#define THOST_FTDC_PC_Combination '3'
#define THOST_FTDC_PC_Spot '4'
#define THOST_FTDC_PC_EFP '5'
#define THOST_FTDC_PC_SpotOption '6'

// Life phase of an instrument.
typedef char TThostFtdcInstLifePhaseType;
#define THOST_FTDC_IP_NotStart '0'
#define THOST_FTDC_IP_Started '1'
#define THOST_FTDC_IP_Pause '2'
#define THOST_FTDC_IP_Expired '3'

// Whether margin is charged on the larger side only.
typedef char TThostFtdcMaxMarginSideAlgorithmType;
#define THOST_FTDC_MMSA_NO '0'
#define THOST_FTDC_MMSA_YES '1'

// Call or put.
typedef char TThostFtdcOptionsTypeType;
#define THOST_FTDC_CP_CallOptions '1'
#define THOST_FTDC_CP_PutOptions '2'

// Kind of combination.
typedef char TThostFtdcCombinationTypeType;
#define THOST_FTDC_COMBT_Future '0'

// Role and kind of a trade.
typedef char TThostFtdcTradingRoleType;
#define THOST_FTDC_ER_Broker '1'
#define THOST_FTDC_ER_Host '2'
#define THOST_FTDC_ER_Maker '3'
typedef char TThostFtdcTradeTypeType;
#define THOST_FTDC_TRDT_Common '0'
typedef char TThostFtdcPriceSourceType;
#define THOST_FTDC_PSRC_LastPrice '0'
#define THOST_FTDC_PSRC_Buy '1'
#define THOST_FTDC_PSRC_Sell '2'
typedef char TThostFtdcTradeSourceType;
#define THOST_FTDC_TSSRC_NORMAL '0'

// Kind of application that authenticated.
typedef char TThostFtdcAppTypeType;
#define THOST_FTDC_APP_TYPE_InvestorRelay '1'
#define THOST_FTDC_APP_TYPE_OperatorRelay '2'
#define THOST_FTDC_APP_TYPE_UnPartialRelay '3'

// ---- Recovery queries, funds and instrument status -------------------------------------
typedef char TThostFtdcOldInstrumentIDType[31];
typedef char TThostFtdcOldExchangeInstIDType[31];
typedef char TThostFtdcSettlementGroupIDType[9];
typedef char TThostFtdcBizTypeType;
typedef int TThostFtdcTradingSegmentSNType;

// Trading phase of an instrument.
typedef char TThostFtdcInstrumentStatusType;
#define THOST_FTDC_IS_BeforeTrading '0'
#define THOST_FTDC_IS_NoTrading '1'
#define THOST_FTDC_IS_Continous '2'
#define THOST_FTDC_IS_AuctionOrdering '3'
#define THOST_FTDC_IS_AuctionBalance '4'
#define THOST_FTDC_IS_AuctionMatch '5'
#define THOST_FTDC_IS_Closed '6'
#define THOST_FTDC_IS_TransactionProcessing '7'

// Why an instrument entered its phase.
typedef char TThostFtdcInstStatusEnterReasonType;
#define THOST_FTDC_IER_Automatic '1'
#define THOST_FTDC_IER_Manual '2'
#define THOST_FTDC_IER_Fuse '3'
