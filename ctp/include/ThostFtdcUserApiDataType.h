// Type names and character codes of the CTP trading and market-data API.
//
// Our own declarations of the vendor's types: every name, size and value here is the
// vendor's (SDK 6.7.11), so that code compiles against either header set and records
// have the same layout. Text types are fixed-size NUL-terminated arrays: a text cut at N
// characters is char[N + 1]. Code types are single characters whose values follow the
// type.
#pragma once

// How a subscribed private or public flow starts after login.
enum THOST_TE_RESUME_TYPE {
    THOST_TERT_RESTART = 0,  // from the start of the trading day
    THOST_TERT_RESUME,       // from where the last session stopped
    THOST_TERT_QUICK,        // only what happens after the login
    THOST_TERT_NONE,         // no flow at all
};

// ---- Texts -------------------------------------------------------------------------------
typedef char TThostFtdcTraderIDType[21];
typedef char TThostFtdcInvestorIDType[13];
typedef char TThostFtdcBrokerIDType[11];
typedef char TThostFtdcOldExchangeInstIDType[31];
typedef char TThostFtdcExchangeInstIDType[81];
typedef char TThostFtdcOrderRefType[13];
typedef char TThostFtdcParticipantIDType[11];
typedef char TThostFtdcUserIDType[16];
typedef char TThostFtdcPasswordType[41];
typedef char TThostFtdcClientIDType[11];
typedef char TThostFtdcInstrumentIDType[81];
typedef char TThostFtdcOldInstrumentIDType[31];
typedef char TThostFtdcExchangeIDType[9];
typedef char TThostFtdcMacAddressType[21];
typedef char TThostFtdcDateType[9];
typedef char TThostFtdcTimeType[9];
typedef char TThostFtdcInstrumentNameType[21];
typedef char TThostFtdcSettlementGroupIDType[9];
typedef char TThostFtdcOrderSysIDType[21];
typedef char TThostFtdcTradeIDType[21];
typedef char TThostFtdcOldIPAddressType[16];
typedef char TThostFtdcIPAddressType[33];
typedef char TThostFtdcProductInfoType[11];
typedef char TThostFtdcProtocolInfoType[11];
typedef char TThostFtdcBusinessUnitType[21];
typedef char TThostFtdcOrderLocalIDType[13];
typedef char TThostFtdcErrorMsgType[81];
typedef char TThostFtdcSystemNameType[41];
typedef char TThostFtdcCombOffsetFlagType[5];
typedef char TThostFtdcCombHedgeFlagType[5];
typedef char TThostFtdcAccountIDType[13];
typedef char TThostFtdcBranchIDType[9];
typedef char TThostFtdcCurrencyIDType[4];
typedef char TThostFtdcAuthCodeType[17];
typedef char TThostFtdcLoginRemarkType[36];
typedef char TThostFtdcInvestUnitIDType[17];
typedef char TThostFtdcDateTimeType[17];
typedef char TThostFtdcOrderMemoType[13];
typedef char TThostFtdcAppIDType[33];
typedef char TThostFtdcSysVersionType[41];
typedef char TThostFtdcReserveInfoType[65];
typedef char TThostFtdcContentType[501];

// ---- Numbers -----------------------------------------------------------------------------
typedef int TThostFtdcIPPortType;
typedef int TThostFtdcOrderActionRefType;
typedef int TThostFtdcInstallIDType;
typedef int TThostFtdcErrorIDType;
typedef int TThostFtdcSettlementIDType;
typedef int TThostFtdcVolumeType;
typedef int TThostFtdcFrontIDType;
typedef int TThostFtdcSessionIDType;
typedef int TThostFtdcSequenceNoType;
typedef int TThostFtdcMillisecType;
typedef int TThostFtdcVolumeMultipleType;
typedef int TThostFtdcTradingSegmentSNType;
typedef int TThostFtdcRequestIDType;
typedef int TThostFtdcYearType;
typedef int TThostFtdcMonthType;
typedef int TThostFtdcBoolType;
typedef double TThostFtdcPriceType;
typedef double TThostFtdcRatioType;
typedef double TThostFtdcMoneyType;
typedef double TThostFtdcLargeVolumeType;
typedef double TThostFtdcUnderlyingMultipleType;
typedef int TThostFtdcDRIdentityIDType;
typedef int TThostFtdcSequenceNo12Type;

// ---- Character codes ---------------------------------------------------------------------

// What state an order action reached.
typedef char TThostFtdcOrderActionStatusType;
#define THOST_FTDC_OAS_Submitted 'a'
#define THOST_FTDC_OAS_Accepted 'b'
#define THOST_FTDC_OAS_Rejected 'c'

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

// Whether a position record holds today's lots or older ones.
typedef char TThostFtdcPositionDateType;
#define THOST_FTDC_PSD_Today '1'
#define THOST_FTDC_PSD_History '2'

// Whether an instrument keeps today's and older lots apart.
typedef char TThostFtdcPositionDateTypeType;
#define THOST_FTDC_PDT_UseHistory '1'
#define THOST_FTDC_PDT_NoUseHistory '2'

// Role and kind of a trade.
typedef char TThostFtdcTradingRoleType;
#define THOST_FTDC_ER_Broker '1'
#define THOST_FTDC_ER_Host '2'
#define THOST_FTDC_ER_Maker '3'

// Kind of product.
typedef char TThostFtdcProductClassType;
#define THOST_FTDC_PC_Futures '1'
#define THOST_FTDC_PC_Options '2'
#define THOST_FTDC_PC_Combination '3'
#define THOST_FTDC_PC_Spot '4'
#define THOST_FTDC_PC_EFP '5'
#define THOST_FTDC_PC_SpotOption '6'
#define THOST_FTDC_PC_TAS '7'
#define THOST_FTDC_PC_MI 'I'

// Life phase of an instrument.
typedef char TThostFtdcInstLifePhaseType;
#define THOST_FTDC_IP_NotStart '0'
#define THOST_FTDC_IP_Started '1'
#define THOST_FTDC_IP_Pause '2'
#define THOST_FTDC_IP_Expired '3'

// Buy or sell.
typedef char TThostFtdcDirectionType;
#define THOST_FTDC_D_Buy '0'
#define THOST_FTDC_D_Sell '1'

// Net or gross positions.
typedef char TThostFtdcPositionTypeType;
#define THOST_FTDC_PT_Net '1'
#define THOST_FTDC_PT_Gross '2'

// The side of a position.
typedef char TThostFtdcPosiDirectionType;
#define THOST_FTDC_PD_Net '1'
#define THOST_FTDC_PD_Long '2'
#define THOST_FTDC_PD_Short '3'

// Speculation, arbitrage or hedge, one character of CombHedgeFlag.
typedef char TThostFtdcHedgeFlagType;
#define THOST_FTDC_HF_Speculation '1'
#define THOST_FTDC_HF_Arbitrage '2'
#define THOST_FTDC_HF_Hedge '3'
#define THOST_FTDC_HF_MarketMaker '5'
#define THOST_FTDC_HF_SpecHedge '6'
#define THOST_FTDC_HF_HedgeSpec '7'

// How the order's price is meant.
typedef char TThostFtdcOrderPriceTypeType;
#define THOST_FTDC_OPT_AnyPrice '1'
#define THOST_FTDC_OPT_LimitPrice '2'
#define THOST_FTDC_OPT_BestPrice '3'
#define THOST_FTDC_OPT_LastPrice '4'
#define THOST_FTDC_OPT_LastPricePlusOneTicks '5'
#define THOST_FTDC_OPT_LastPricePlusTwoTicks '6'
#define THOST_FTDC_OPT_LastPricePlusThreeTicks '7'
#define THOST_FTDC_OPT_AskPrice1 '8'
#define THOST_FTDC_OPT_AskPrice1PlusOneTicks '9'
#define THOST_FTDC_OPT_AskPrice1PlusTwoTicks 'A'
#define THOST_FTDC_OPT_AskPrice1PlusThreeTicks 'B'
#define THOST_FTDC_OPT_BidPrice1 'C'
#define THOST_FTDC_OPT_BidPrice1PlusOneTicks 'D'
#define THOST_FTDC_OPT_BidPrice1PlusTwoTicks 'E'
#define THOST_FTDC_OPT_BidPrice1PlusThreeTicks 'F'
#define THOST_FTDC_OPT_FiveLevelPrice 'G'

// Open or close, one character of CombOffsetFlag and the OffsetFlag of a trade.
typedef char TThostFtdcOffsetFlagType;
#define THOST_FTDC_OF_Open '0'
#define THOST_FTDC_OF_Close '1'
#define THOST_FTDC_OF_ForceClose '2'
#define THOST_FTDC_OF_CloseToday '3'
#define THOST_FTDC_OF_CloseYesterday '4'
#define THOST_FTDC_OF_ForceOff '5'
#define THOST_FTDC_OF_LocalForceClose '6'

// Why a close is forced.
typedef char TThostFtdcForceCloseReasonType;
#define THOST_FTDC_FCC_NotForceClose '0'
#define THOST_FTDC_FCC_LackDeposit '1'
#define THOST_FTDC_FCC_ClientOverPositionLimit '2'
#define THOST_FTDC_FCC_MemberOverPositionLimit '3'
#define THOST_FTDC_FCC_NotMultiple '4'
#define THOST_FTDC_FCC_Violation '5'
#define THOST_FTDC_FCC_Other '6'
#define THOST_FTDC_FCC_PersonDeliv '7'
#define THOST_FTDC_FCC_Notverifycapital '8'
#define THOST_FTDC_FCC_LocalLackDeposit '9'
#define THOST_FTDC_FCC_LocalViolationNocheck 'a'
#define THOST_FTDC_FCC_LocalViolation 'b'

typedef char TThostFtdcOrderTypeType;
#define THOST_FTDC_ORDT_Normal '0'
#define THOST_FTDC_ORDT_DeriveFromQuote '1'
#define THOST_FTDC_ORDT_DeriveFromCombination '2'
#define THOST_FTDC_ORDT_Combination '3'
#define THOST_FTDC_ORDT_ConditionalOrder '4'
#define THOST_FTDC_ORDT_Swap '5'
#define THOST_FTDC_ORDT_DeriveFromBlockTrade '6'
#define THOST_FTDC_ORDT_DeriveFromEFPTrade '7'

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
#define THOST_FTDC_CC_ParkedOrder '4'
#define THOST_FTDC_CC_LastPriceGreaterThanStopPrice '5'
#define THOST_FTDC_CC_LastPriceGreaterEqualStopPrice '6'
#define THOST_FTDC_CC_LastPriceLesserThanStopPrice '7'
#define THOST_FTDC_CC_LastPriceLesserEqualStopPrice '8'
#define THOST_FTDC_CC_AskPriceGreaterThanStopPrice '9'
#define THOST_FTDC_CC_AskPriceGreaterEqualStopPrice 'A'
#define THOST_FTDC_CC_AskPriceLesserThanStopPrice 'B'
#define THOST_FTDC_CC_AskPriceLesserEqualStopPrice 'C'
#define THOST_FTDC_CC_BidPriceGreaterThanStopPrice 'D'
#define THOST_FTDC_CC_BidPriceGreaterEqualStopPrice 'E'
#define THOST_FTDC_CC_BidPriceLesserThanStopPrice 'F'
#define THOST_FTDC_CC_BidPriceLesserEqualStopPrice 'H'

// What an order action does.
typedef char TThostFtdcActionFlagType;
#define THOST_FTDC_AF_Delete '0'
#define THOST_FTDC_AF_Modify '3'

// Where an order came from and what kind of order it is.
typedef char TThostFtdcOrderSourceType;
#define THOST_FTDC_OSRC_Participant '0'
#define THOST_FTDC_OSRC_Administrator '1'

typedef char TThostFtdcTradeTypeType;
#define THOST_FTDC_TRDT_SplitCombination '#'
#define THOST_FTDC_TRDT_Common '0'
#define THOST_FTDC_TRDT_OptionsExecution '1'
#define THOST_FTDC_TRDT_OTC '2'
#define THOST_FTDC_TRDT_EFPDerived '3'
#define THOST_FTDC_TRDT_CombinationDerived '4'
#define THOST_FTDC_TRDT_BlockTrade '5'

typedef char TThostFtdcPriceSourceType;
#define THOST_FTDC_PSRC_LastPrice '0'
#define THOST_FTDC_PSRC_Buy '1'
#define THOST_FTDC_PSRC_Sell '2'
#define THOST_FTDC_PSRC_OTC '3'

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

// Why an instrument entered its trading phase.
typedef char TThostFtdcInstStatusEnterReasonType;
#define THOST_FTDC_IER_Automatic '1'
#define THOST_FTDC_IER_Manual '2'
#define THOST_FTDC_IER_Fuse '3'

// Whether a trade came as a return or as a query answer.
typedef char TThostFtdcTradeSourceType;
#define THOST_FTDC_TSRC_NORMAL '0'
#define THOST_FTDC_TSRC_QUERY '1'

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
#define THOST_FTDC_COMBT_BUL '1'
#define THOST_FTDC_COMBT_BER '2'
#define THOST_FTDC_COMBT_STD '3'
#define THOST_FTDC_COMBT_STG '4'
#define THOST_FTDC_COMBT_PRT '5'
#define THOST_FTDC_COMBT_CAS '6'
#define THOST_FTDC_COMBT_OPL '7'
#define THOST_FTDC_COMBT_BFO '8'
#define THOST_FTDC_COMBT_BLS '9'
#define THOST_FTDC_COMBT_BES 'a'

// Kind of business of an account.
typedef char TThostFtdcBizTypeType;
#define THOST_FTDC_BZTP_Future '1'
#define THOST_FTDC_BZTP_Stock '2'

// Kind of application that authenticated.
typedef char TThostFtdcAppTypeType;
#define THOST_FTDC_APP_TYPE_Investor '1'
#define THOST_FTDC_APP_TYPE_InvestorRelay '2'
#define THOST_FTDC_APP_TYPE_OperatorRelay '3'
#define THOST_FTDC_APP_TYPE_UnKnown '4'

// Whom a margin or commission rate applies to.
typedef char TThostFtdcInvestorRangeType;
#define THOST_FTDC_IR_All '1'
#define THOST_FTDC_IR_Group '2'
#define THOST_FTDC_IR_Single '3'

// A position opened by a special kind of trade.
typedef char TThostFtdcSpecPosiTypeType;
#define THOST_FTDC_SPOST_Common '#'
#define THOST_FTDC_SPOST_Tas '0'
