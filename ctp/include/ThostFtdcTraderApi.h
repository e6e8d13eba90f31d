// The CTP trading API: the callback interface a client implements and the API object it
// drives.
//
// Our own declarations of the vendor's classes (SDK 6.7.11): every virtual method, in the
// vendor's order and with the vendor's signature, so that a program built against either
// header set calls the same slots. Every request takes a record and a request id and
// returns 0 when it was sent, non-zero otherwise (-1 no connection or no login, -2 too
// many requests waiting, -3 too many requests per second); its answer comes later through
// the callbacks. All callbacks of one API object run on that object's own thread, one at
// a time, in order. Records handed to a callback live only during the call.
//
// As in the vendor's SDK, the callback class has no virtual destructor and the API object
// is destroyed only by its Release.
#pragma once

#include "ThostFtdcUserApiStruct.h"

#if defined(_WIN32)
#define TRADER_API_EXPORT __declspec(dllexport)
#else
#define TRADER_API_EXPORT __attribute__((visibility("default")))
#endif

// Every callback does nothing unless overridden. OnFrontDisconnected's nReason: 0x1001 read
// failure, 0x1002 write failure, 0x2001 heartbeat timeout, 0x2002 heartbeat send failure,
// 0x2003 bad message; the API then reconnects by itself and calls OnFrontConnected again.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class CThostFtdcTraderSpi {
  public:
    virtual void OnFrontConnected() {}
    virtual void OnFrontDisconnected(int nReason) {}
    virtual void OnHeartBeatWarning(int nTimeLapse) {}
    virtual void OnRspAuthenticate(CThostFtdcRspAuthenticateField* pRspAuthenticateField,
                                   CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
    }
    virtual void OnRspUserLogin(CThostFtdcRspUserLoginField* pRspUserLogin,
                                CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspUserLogout(CThostFtdcUserLogoutField* pUserLogout,
                                 CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspUserPasswordUpdate(CThostFtdcUserPasswordUpdateField* pUserPasswordUpdate,
                                         CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                         bool bIsLast) {}
    virtual void OnRspTradingAccountPasswordUpdate(
        CThostFtdcTradingAccountPasswordUpdateField* pTradingAccountPasswordUpdate,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspUserAuthMethod(CThostFtdcRspUserAuthMethodField* pRspUserAuthMethod,
                                     CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                     bool bIsLast) {}
    virtual void OnRspGenUserCaptcha(CThostFtdcRspGenUserCaptchaField* pRspGenUserCaptcha,
                                     CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                     bool bIsLast) {}
    virtual void OnRspGenUserText(CThostFtdcRspGenUserTextField* pRspGenUserText,
                                  CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspOrderInsert(CThostFtdcInputOrderField* pInputOrder,
                                  CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspParkedOrderInsert(CThostFtdcParkedOrderField* pParkedOrder,
                                        CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                        bool bIsLast) {}
    virtual void OnRspParkedOrderAction(CThostFtdcParkedOrderActionField* pParkedOrderAction,
                                        CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                        bool bIsLast) {}
    virtual void OnRspOrderAction(CThostFtdcInputOrderActionField* pInputOrderAction,
                                  CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryMaxOrderVolume(CThostFtdcQryMaxOrderVolumeField* pQryMaxOrderVolume,
                                        CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                        bool bIsLast) {}
    virtual void OnRspSettlementInfoConfirm(
        CThostFtdcSettlementInfoConfirmField* pSettlementInfoConfirm,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspRemoveParkedOrder(CThostFtdcRemoveParkedOrderField* pRemoveParkedOrder,
                                        CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                        bool bIsLast) {}
    virtual void OnRspRemoveParkedOrderAction(
        CThostFtdcRemoveParkedOrderActionField* pRemoveParkedOrderAction,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspExecOrderInsert(CThostFtdcInputExecOrderField* pInputExecOrder,
                                      CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                      bool bIsLast) {}
    virtual void OnRspExecOrderAction(CThostFtdcInputExecOrderActionField* pInputExecOrderAction,
                                      CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                      bool bIsLast) {}
    virtual void OnRspForQuoteInsert(CThostFtdcInputForQuoteField* pInputForQuote,
                                     CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                     bool bIsLast) {}
    virtual void OnRspQuoteInsert(CThostFtdcInputQuoteField* pInputQuote,
                                  CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQuoteAction(CThostFtdcInputQuoteActionField* pInputQuoteAction,
                                  CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspBatchOrderAction(CThostFtdcInputBatchOrderActionField* pInputBatchOrderAction,
                                       CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                       bool bIsLast) {}
    virtual void OnRspOptionSelfCloseInsert(
        CThostFtdcInputOptionSelfCloseField* pInputOptionSelfClose,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspOptionSelfCloseAction(
        CThostFtdcInputOptionSelfCloseActionField* pInputOptionSelfCloseAction,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspCombActionInsert(CThostFtdcInputCombActionField* pInputCombAction,
                                       CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                       bool bIsLast) {}
    virtual void OnRspQryOrder(CThostFtdcOrderField* pOrder, CThostFtdcRspInfoField* pRspInfo,
                               int nRequestID, bool bIsLast) {}
    virtual void OnRspQryTrade(CThostFtdcTradeField* pTrade, CThostFtdcRspInfoField* pRspInfo,
                               int nRequestID, bool bIsLast) {}
    virtual void OnRspQryInvestorPosition(CThostFtdcInvestorPositionField* pInvestorPosition,
                                          CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                          bool bIsLast) {}
    virtual void OnRspQryTradingAccount(CThostFtdcTradingAccountField* pTradingAccount,
                                        CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                        bool bIsLast) {}
    virtual void OnRspQryInvestor(CThostFtdcInvestorField* pInvestor,
                                  CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryTradingCode(CThostFtdcTradingCodeField* pTradingCode,
                                     CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                     bool bIsLast) {}
    virtual void OnRspQryInstrumentMarginRate(
        CThostFtdcInstrumentMarginRateField* pInstrumentMarginRate,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryInstrumentCommissionRate(
        CThostFtdcInstrumentCommissionRateField* pInstrumentCommissionRate,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryUserSession(CThostFtdcUserSessionField* pUserSession,
                                     CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                     bool bIsLast) {}
    virtual void OnRspQryExchange(CThostFtdcExchangeField* pExchange,
                                  CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryProduct(CThostFtdcProductField* pProduct, CThostFtdcRspInfoField* pRspInfo,
                                 int nRequestID, bool bIsLast) {}
    virtual void OnRspQryInstrument(CThostFtdcInstrumentField* pInstrument,
                                    CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                    bool bIsLast) {}
    virtual void OnRspQryDepthMarketData(CThostFtdcDepthMarketDataField* pDepthMarketData,
                                         CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                         bool bIsLast) {}
    virtual void OnRspQryTraderOffer(CThostFtdcTraderOfferField* pTraderOffer,
                                     CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                     bool bIsLast) {}
    virtual void OnRspQrySettlementInfo(CThostFtdcSettlementInfoField* pSettlementInfo,
                                        CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                        bool bIsLast) {}
    virtual void OnRspQryTransferBank(CThostFtdcTransferBankField* pTransferBank,
                                      CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                      bool bIsLast) {}
    virtual void OnRspQryInvestorPositionDetail(
        CThostFtdcInvestorPositionDetailField* pInvestorPositionDetail,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryNotice(CThostFtdcNoticeField* pNotice, CThostFtdcRspInfoField* pRspInfo,
                                int nRequestID, bool bIsLast) {}
    virtual void OnRspQrySettlementInfoConfirm(
        CThostFtdcSettlementInfoConfirmField* pSettlementInfoConfirm,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryInvestorPositionCombineDetail(
        CThostFtdcInvestorPositionCombineDetailField* pInvestorPositionCombineDetail,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryCFMMCTradingAccountKey(
        CThostFtdcCFMMCTradingAccountKeyField* pCFMMCTradingAccountKey,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryEWarrantOffset(CThostFtdcEWarrantOffsetField* pEWarrantOffset,
                                        CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                        bool bIsLast) {}
    virtual void OnRspQryInvestorProductGroupMargin(
        CThostFtdcInvestorProductGroupMarginField* pInvestorProductGroupMargin,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryExchangeMarginRate(CThostFtdcExchangeMarginRateField* pExchangeMarginRate,
                                            CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                            bool bIsLast) {}
    virtual void OnRspQryExchangeMarginRateAdjust(
        CThostFtdcExchangeMarginRateAdjustField* pExchangeMarginRateAdjust,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryExchangeRate(CThostFtdcExchangeRateField* pExchangeRate,
                                      CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                      bool bIsLast) {}
    virtual void OnRspQrySecAgentACIDMap(CThostFtdcSecAgentACIDMapField* pSecAgentACIDMap,
                                         CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                         bool bIsLast) {}
    virtual void OnRspQryProductExchRate(CThostFtdcProductExchRateField* pProductExchRate,
                                         CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                         bool bIsLast) {}
    virtual void OnRspQryProductGroup(CThostFtdcProductGroupField* pProductGroup,
                                      CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                      bool bIsLast) {}
    virtual void OnRspQryMMInstrumentCommissionRate(
        CThostFtdcMMInstrumentCommissionRateField* pMMInstrumentCommissionRate,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryMMOptionInstrCommRate(
        CThostFtdcMMOptionInstrCommRateField* pMMOptionInstrCommRate,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryInstrumentOrderCommRate(
        CThostFtdcInstrumentOrderCommRateField* pInstrumentOrderCommRate,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQrySecAgentTradingAccount(CThostFtdcTradingAccountField* pTradingAccount,
                                                CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                                bool bIsLast) {}
    virtual void OnRspQrySecAgentCheckMode(CThostFtdcSecAgentCheckModeField* pSecAgentCheckMode,
                                           CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                           bool bIsLast) {}
    virtual void OnRspQrySecAgentTradeInfo(CThostFtdcSecAgentTradeInfoField* pSecAgentTradeInfo,
                                           CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                           bool bIsLast) {}
    virtual void OnRspQryOptionInstrTradeCost(
        CThostFtdcOptionInstrTradeCostField* pOptionInstrTradeCost,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryOptionInstrCommRate(
        CThostFtdcOptionInstrCommRateField* pOptionInstrCommRate, CThostFtdcRspInfoField* pRspInfo,
        int nRequestID, bool bIsLast) {}
    virtual void OnRspQryExecOrder(CThostFtdcExecOrderField* pExecOrder,
                                   CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
    }
    virtual void OnRspQryForQuote(CThostFtdcForQuoteField* pForQuote,
                                  CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryQuote(CThostFtdcQuoteField* pQuote, CThostFtdcRspInfoField* pRspInfo,
                               int nRequestID, bool bIsLast) {}
    virtual void OnRspQryOptionSelfClose(CThostFtdcOptionSelfCloseField* pOptionSelfClose,
                                         CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                         bool bIsLast) {}
    virtual void OnRspQryInvestUnit(CThostFtdcInvestUnitField* pInvestUnit,
                                    CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                    bool bIsLast) {}
    virtual void OnRspQryCombInstrumentGuard(
        CThostFtdcCombInstrumentGuardField* pCombInstrumentGuard, CThostFtdcRspInfoField* pRspInfo,
        int nRequestID, bool bIsLast) {}
    virtual void OnRspQryCombAction(CThostFtdcCombActionField* pCombAction,
                                    CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                    bool bIsLast) {}
    virtual void OnRspQryTransferSerial(CThostFtdcTransferSerialField* pTransferSerial,
                                        CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                        bool bIsLast) {}
    virtual void OnRspQryAccountregister(CThostFtdcAccountregisterField* pAccountregister,
                                         CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                         bool bIsLast) {}
    virtual void OnRspError(CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRtnOrder(CThostFtdcOrderField* pOrder) {}
    virtual void OnRtnTrade(CThostFtdcTradeField* pTrade) {}
    virtual void OnErrRtnOrderInsert(CThostFtdcInputOrderField* pInputOrder,
                                     CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnErrRtnOrderAction(CThostFtdcOrderActionField* pOrderAction,
                                     CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnRtnInstrumentStatus(CThostFtdcInstrumentStatusField* pInstrumentStatus) {}
    virtual void OnRtnBulletin(CThostFtdcBulletinField* pBulletin) {}
    virtual void OnRtnTradingNotice(CThostFtdcTradingNoticeInfoField* pTradingNoticeInfo) {}
    virtual void OnRtnErrorConditionalOrder(
        CThostFtdcErrorConditionalOrderField* pErrorConditionalOrder) {}
    virtual void OnRtnExecOrder(CThostFtdcExecOrderField* pExecOrder) {}
    virtual void OnErrRtnExecOrderInsert(CThostFtdcInputExecOrderField* pInputExecOrder,
                                         CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnErrRtnExecOrderAction(CThostFtdcExecOrderActionField* pExecOrderAction,
                                         CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnErrRtnForQuoteInsert(CThostFtdcInputForQuoteField* pInputForQuote,
                                        CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnRtnQuote(CThostFtdcQuoteField* pQuote) {}
    virtual void OnErrRtnQuoteInsert(CThostFtdcInputQuoteField* pInputQuote,
                                     CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnErrRtnQuoteAction(CThostFtdcQuoteActionField* pQuoteAction,
                                     CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnRtnForQuoteRsp(CThostFtdcForQuoteRspField* pForQuoteRsp) {}
    virtual void OnRtnCFMMCTradingAccountToken(
        CThostFtdcCFMMCTradingAccountTokenField* pCFMMCTradingAccountToken) {}
    virtual void OnErrRtnBatchOrderAction(CThostFtdcBatchOrderActionField* pBatchOrderAction,
                                          CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnRtnOptionSelfClose(CThostFtdcOptionSelfCloseField* pOptionSelfClose) {}
    virtual void OnErrRtnOptionSelfCloseInsert(
        CThostFtdcInputOptionSelfCloseField* pInputOptionSelfClose,
        CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnErrRtnOptionSelfCloseAction(
        CThostFtdcOptionSelfCloseActionField* pOptionSelfCloseAction,
        CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnRtnCombAction(CThostFtdcCombActionField* pCombAction) {}
    virtual void OnErrRtnCombActionInsert(CThostFtdcInputCombActionField* pInputCombAction,
                                          CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnRspQryContractBank(CThostFtdcContractBankField* pContractBank,
                                      CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                      bool bIsLast) {}
    virtual void OnRspQryParkedOrder(CThostFtdcParkedOrderField* pParkedOrder,
                                     CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                     bool bIsLast) {}
    virtual void OnRspQryParkedOrderAction(CThostFtdcParkedOrderActionField* pParkedOrderAction,
                                           CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                           bool bIsLast) {}
    virtual void OnRspQryTradingNotice(CThostFtdcTradingNoticeField* pTradingNotice,
                                       CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                       bool bIsLast) {}
    virtual void OnRspQryBrokerTradingParams(
        CThostFtdcBrokerTradingParamsField* pBrokerTradingParams, CThostFtdcRspInfoField* pRspInfo,
        int nRequestID, bool bIsLast) {}
    virtual void OnRspQryBrokerTradingAlgos(CThostFtdcBrokerTradingAlgosField* pBrokerTradingAlgos,
                                            CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                            bool bIsLast) {}
    virtual void OnRspQueryCFMMCTradingAccountToken(
        CThostFtdcQueryCFMMCTradingAccountTokenField* pQueryCFMMCTradingAccountToken,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRtnFromBankToFutureByBank(CThostFtdcRspTransferField* pRspTransfer) {}
    virtual void OnRtnFromFutureToBankByBank(CThostFtdcRspTransferField* pRspTransfer) {}
    virtual void OnRtnRepealFromBankToFutureByBank(CThostFtdcRspRepealField* pRspRepeal) {}
    virtual void OnRtnRepealFromFutureToBankByBank(CThostFtdcRspRepealField* pRspRepeal) {}
    virtual void OnRtnFromBankToFutureByFuture(CThostFtdcRspTransferField* pRspTransfer) {}
    virtual void OnRtnFromFutureToBankByFuture(CThostFtdcRspTransferField* pRspTransfer) {}
    virtual void OnRtnRepealFromBankToFutureByFutureManual(CThostFtdcRspRepealField* pRspRepeal) {}
    virtual void OnRtnRepealFromFutureToBankByFutureManual(CThostFtdcRspRepealField* pRspRepeal) {}
    virtual void OnRtnQueryBankBalanceByFuture(
        CThostFtdcNotifyQueryAccountField* pNotifyQueryAccount) {}
    virtual void OnErrRtnBankToFutureByFuture(CThostFtdcReqTransferField* pReqTransfer,
                                              CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnErrRtnFutureToBankByFuture(CThostFtdcReqTransferField* pReqTransfer,
                                              CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnErrRtnRepealBankToFutureByFutureManual(CThostFtdcReqRepealField* pReqRepeal,
                                                          CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnErrRtnRepealFutureToBankByFutureManual(CThostFtdcReqRepealField* pReqRepeal,
                                                          CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnErrRtnQueryBankBalanceByFuture(CThostFtdcReqQueryAccountField* pReqQueryAccount,
                                                  CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnRtnRepealFromBankToFutureByFuture(CThostFtdcRspRepealField* pRspRepeal) {}
    virtual void OnRtnRepealFromFutureToBankByFuture(CThostFtdcRspRepealField* pRspRepeal) {}
    virtual void OnRspFromBankToFutureByFuture(CThostFtdcReqTransferField* pReqTransfer,
                                               CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                               bool bIsLast) {}
    virtual void OnRspFromFutureToBankByFuture(CThostFtdcReqTransferField* pReqTransfer,
                                               CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                               bool bIsLast) {}
    virtual void OnRspQueryBankAccountMoneyByFuture(
        CThostFtdcReqQueryAccountField* pReqQueryAccount, CThostFtdcRspInfoField* pRspInfo,
        int nRequestID, bool bIsLast) {}
    virtual void OnRtnOpenAccountByBank(CThostFtdcOpenAccountField* pOpenAccount) {}
    virtual void OnRtnCancelAccountByBank(CThostFtdcCancelAccountField* pCancelAccount) {}
    virtual void OnRtnChangeAccountByBank(CThostFtdcChangeAccountField* pChangeAccount) {}
    virtual void OnRspQryClassifiedInstrument(CThostFtdcInstrumentField* pInstrument,
                                              CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                              bool bIsLast) {}
    virtual void OnRspQryCombPromotionParam(CThostFtdcCombPromotionParamField* pCombPromotionParam,
                                            CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                            bool bIsLast) {}
    virtual void OnRspQryRiskSettleInvstPosition(
        CThostFtdcRiskSettleInvstPositionField* pRiskSettleInvstPosition,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryRiskSettleProductStatus(
        CThostFtdcRiskSettleProductStatusField* pRiskSettleProductStatus,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQrySPBMFutureParameter(
        CThostFtdcSPBMFutureParameterField* pSPBMFutureParameter, CThostFtdcRspInfoField* pRspInfo,
        int nRequestID, bool bIsLast) {}
    virtual void OnRspQrySPBMOptionParameter(
        CThostFtdcSPBMOptionParameterField* pSPBMOptionParameter, CThostFtdcRspInfoField* pRspInfo,
        int nRequestID, bool bIsLast) {}
    virtual void OnRspQrySPBMIntraParameter(CThostFtdcSPBMIntraParameterField* pSPBMIntraParameter,
                                            CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                            bool bIsLast) {}
    virtual void OnRspQrySPBMInterParameter(CThostFtdcSPBMInterParameterField* pSPBMInterParameter,
                                            CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                            bool bIsLast) {}
    virtual void OnRspQrySPBMPortfDefinition(
        CThostFtdcSPBMPortfDefinitionField* pSPBMPortfDefinition, CThostFtdcRspInfoField* pRspInfo,
        int nRequestID, bool bIsLast) {}
    virtual void OnRspQrySPBMInvestorPortfDef(
        CThostFtdcSPBMInvestorPortfDefField* pSPBMInvestorPortfDef,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryInvestorPortfMarginRatio(
        CThostFtdcInvestorPortfMarginRatioField* pInvestorPortfMarginRatio,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryInvestorProdSPBMDetail(
        CThostFtdcInvestorProdSPBMDetailField* pInvestorProdSPBMDetail,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryInvestorCommoditySPMMMargin(
        CThostFtdcInvestorCommoditySPMMMarginField* pInvestorCommoditySPMMMargin,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryInvestorCommodityGroupSPMMMargin(
        CThostFtdcInvestorCommodityGroupSPMMMarginField* pInvestorCommodityGroupSPMMMargin,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQrySPMMInstParam(CThostFtdcSPMMInstParamField* pSPMMInstParam,
                                       CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                       bool bIsLast) {}
    virtual void OnRspQrySPMMProductParam(CThostFtdcSPMMProductParamField* pSPMMProductParam,
                                          CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                          bool bIsLast) {}
    virtual void OnRspQrySPBMAddOnInterParameter(
        CThostFtdcSPBMAddOnInterParameterField* pSPBMAddOnInterParameter,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryRCAMSCombProductInfo(
        CThostFtdcRCAMSCombProductInfoField* pRCAMSCombProductInfo,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryRCAMSInstrParameter(
        CThostFtdcRCAMSInstrParameterField* pRCAMSInstrParameter, CThostFtdcRspInfoField* pRspInfo,
        int nRequestID, bool bIsLast) {}
    virtual void OnRspQryRCAMSIntraParameter(
        CThostFtdcRCAMSIntraParameterField* pRCAMSIntraParameter, CThostFtdcRspInfoField* pRspInfo,
        int nRequestID, bool bIsLast) {}
    virtual void OnRspQryRCAMSInterParameter(
        CThostFtdcRCAMSInterParameterField* pRCAMSInterParameter, CThostFtdcRspInfoField* pRspInfo,
        int nRequestID, bool bIsLast) {}
    virtual void OnRspQryRCAMSShortOptAdjustParam(
        CThostFtdcRCAMSShortOptAdjustParamField* pRCAMSShortOptAdjustParam,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryRCAMSInvestorCombPosition(
        CThostFtdcRCAMSInvestorCombPositionField* pRCAMSInvestorCombPosition,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryInvestorProdRCAMSMargin(
        CThostFtdcInvestorProdRCAMSMarginField* pInvestorProdRCAMSMargin,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryRULEInstrParameter(CThostFtdcRULEInstrParameterField* pRULEInstrParameter,
                                            CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                            bool bIsLast) {}
    virtual void OnRspQryRULEIntraParameter(CThostFtdcRULEIntraParameterField* pRULEIntraParameter,
                                            CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                            bool bIsLast) {}
    virtual void OnRspQryRULEInterParameter(CThostFtdcRULEInterParameterField* pRULEInterParameter,
                                            CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                            bool bIsLast) {}
    virtual void OnRspQryInvestorProdRULEMargin(
        CThostFtdcInvestorProdRULEMarginField* pInvestorProdRULEMargin,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryInvestorPortfSetting(
        CThostFtdcInvestorPortfSettingField* pInvestorPortfSetting,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryInvestorInfoCommRec(
        CThostFtdcInvestorInfoCommRecField* pInvestorInfoCommRec, CThostFtdcRspInfoField* pRspInfo,
        int nRequestID, bool bIsLast) {}
    virtual void OnRspQryCombLeg(CThostFtdcCombLegField* pCombLeg, CThostFtdcRspInfoField* pRspInfo,
                                 int nRequestID, bool bIsLast) {}
    virtual void OnRspOffsetSetting(CThostFtdcInputOffsetSettingField* pInputOffsetSetting,
                                    CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                    bool bIsLast) {}
    virtual void OnRspCancelOffsetSetting(CThostFtdcInputOffsetSettingField* pInputOffsetSetting,
                                          CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                          bool bIsLast) {}
    virtual void OnRtnOffsetSetting(CThostFtdcOffsetSettingField* pOffsetSetting) {}
    virtual void OnErrRtnOffsetSetting(CThostFtdcInputOffsetSettingField* pInputOffsetSetting,
                                       CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnErrRtnCancelOffsetSetting(
        CThostFtdcCancelOffsetSettingField* pCancelOffsetSetting,
        CThostFtdcRspInfoField* pRspInfo) {}
    virtual void OnRspQryOffsetSetting(CThostFtdcOffsetSettingField* pOffsetSetting,
                                       CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                       bool bIsLast) {}
};
#pragma GCC diagnostic pop

class TRADER_API_EXPORT CThostFtdcTraderApi {
  public:
    static CThostFtdcTraderApi* CreateFtdcTraderApi(const char* pszFlowPath = "",
                                                    bool bIsProductionMode = true);
    static const char* GetApiVersion();
    virtual void Release() = 0;
    virtual void Init() = 0;
    virtual int Join() = 0;
    virtual const char* GetTradingDay() = 0;
    virtual void GetFrontInfo(CThostFtdcFrontInfoField* pFrontInfo) = 0;
    virtual void RegisterFront(char* pszFrontAddress) = 0;
    virtual void RegisterNameServer(char* pszNsAddress) = 0;
    virtual void RegisterFensUserInfo(CThostFtdcFensUserInfoField* pFensUserInfo) = 0;
    virtual void RegisterSpi(CThostFtdcTraderSpi* pSpi) = 0;
    virtual void SubscribePrivateTopic(THOST_TE_RESUME_TYPE nResumeType) = 0;
    virtual void SubscribePublicTopic(THOST_TE_RESUME_TYPE nResumeType) = 0;
    virtual int ReqAuthenticate(CThostFtdcReqAuthenticateField* pReqAuthenticateField,
                                int nRequestID) = 0;
    virtual int RegisterUserSystemInfo(CThostFtdcUserSystemInfoField* pUserSystemInfo) = 0;
    virtual int SubmitUserSystemInfo(CThostFtdcUserSystemInfoField* pUserSystemInfo) = 0;
    virtual int RegisterWechatUserSystemInfo(
        CThostFtdcWechatUserSystemInfoField* pUserSystemInfo) = 0;
    virtual int SubmitWechatUserSystemInfo(
        CThostFtdcWechatUserSystemInfoField* pUserSystemInfo) = 0;
    virtual int ReqUserLogin(CThostFtdcReqUserLoginField* pReqUserLoginField, int nRequestID) = 0;
    virtual int ReqUserLogout(CThostFtdcUserLogoutField* pUserLogout, int nRequestID) = 0;
    virtual int ReqUserPasswordUpdate(CThostFtdcUserPasswordUpdateField* pUserPasswordUpdate,
                                      int nRequestID) = 0;
    virtual int ReqTradingAccountPasswordUpdate(
        CThostFtdcTradingAccountPasswordUpdateField* pTradingAccountPasswordUpdate,
        int nRequestID) = 0;
    virtual int ReqUserAuthMethod(CThostFtdcReqUserAuthMethodField* pReqUserAuthMethod,
                                  int nRequestID) = 0;
    virtual int ReqGenUserCaptcha(CThostFtdcReqGenUserCaptchaField* pReqGenUserCaptcha,
                                  int nRequestID) = 0;
    virtual int ReqGenUserText(CThostFtdcReqGenUserTextField* pReqGenUserText, int nRequestID) = 0;
    virtual int ReqUserLoginWithCaptcha(
        CThostFtdcReqUserLoginWithCaptchaField* pReqUserLoginWithCaptcha, int nRequestID) = 0;
    virtual int ReqUserLoginWithText(CThostFtdcReqUserLoginWithTextField* pReqUserLoginWithText,
                                     int nRequestID) = 0;
    virtual int ReqUserLoginWithOTP(CThostFtdcReqUserLoginWithOTPField* pReqUserLoginWithOTP,
                                    int nRequestID) = 0;
    virtual int ReqOrderInsert(CThostFtdcInputOrderField* pInputOrder, int nRequestID) = 0;
    virtual int ReqParkedOrderInsert(CThostFtdcParkedOrderField* pParkedOrder, int nRequestID) = 0;
    virtual int ReqParkedOrderAction(CThostFtdcParkedOrderActionField* pParkedOrderAction,
                                     int nRequestID) = 0;
    virtual int ReqOrderAction(CThostFtdcInputOrderActionField* pInputOrderAction,
                               int nRequestID) = 0;
    virtual int ReqQryMaxOrderVolume(CThostFtdcQryMaxOrderVolumeField* pQryMaxOrderVolume,
                                     int nRequestID) = 0;
    virtual int ReqSettlementInfoConfirm(
        CThostFtdcSettlementInfoConfirmField* pSettlementInfoConfirm, int nRequestID) = 0;
    virtual int ReqRemoveParkedOrder(CThostFtdcRemoveParkedOrderField* pRemoveParkedOrder,
                                     int nRequestID) = 0;
    virtual int ReqRemoveParkedOrderAction(
        CThostFtdcRemoveParkedOrderActionField* pRemoveParkedOrderAction, int nRequestID) = 0;
    virtual int ReqExecOrderInsert(CThostFtdcInputExecOrderField* pInputExecOrder,
                                   int nRequestID) = 0;
    virtual int ReqExecOrderAction(CThostFtdcInputExecOrderActionField* pInputExecOrderAction,
                                   int nRequestID) = 0;
    virtual int ReqForQuoteInsert(CThostFtdcInputForQuoteField* pInputForQuote, int nRequestID) = 0;
    virtual int ReqQuoteInsert(CThostFtdcInputQuoteField* pInputQuote, int nRequestID) = 0;
    virtual int ReqQuoteAction(CThostFtdcInputQuoteActionField* pInputQuoteAction,
                               int nRequestID) = 0;
    virtual int ReqBatchOrderAction(CThostFtdcInputBatchOrderActionField* pInputBatchOrderAction,
                                    int nRequestID) = 0;
    virtual int ReqOptionSelfCloseInsert(CThostFtdcInputOptionSelfCloseField* pInputOptionSelfClose,
                                         int nRequestID) = 0;
    virtual int ReqOptionSelfCloseAction(
        CThostFtdcInputOptionSelfCloseActionField* pInputOptionSelfCloseAction, int nRequestID) = 0;
    virtual int ReqCombActionInsert(CThostFtdcInputCombActionField* pInputCombAction,
                                    int nRequestID) = 0;
    virtual int ReqQryOrder(CThostFtdcQryOrderField* pQryOrder, int nRequestID) = 0;
    virtual int ReqQryTrade(CThostFtdcQryTradeField* pQryTrade, int nRequestID) = 0;
    virtual int ReqQryInvestorPosition(CThostFtdcQryInvestorPositionField* pQryInvestorPosition,
                                       int nRequestID) = 0;
    virtual int ReqQryTradingAccount(CThostFtdcQryTradingAccountField* pQryTradingAccount,
                                     int nRequestID) = 0;
    virtual int ReqQryInvestor(CThostFtdcQryInvestorField* pQryInvestor, int nRequestID) = 0;
    virtual int ReqQryTradingCode(CThostFtdcQryTradingCodeField* pQryTradingCode,
                                  int nRequestID) = 0;
    virtual int ReqQryInstrumentMarginRate(
        CThostFtdcQryInstrumentMarginRateField* pQryInstrumentMarginRate, int nRequestID) = 0;
    virtual int ReqQryInstrumentCommissionRate(
        CThostFtdcQryInstrumentCommissionRateField* pQryInstrumentCommissionRate,
        int nRequestID) = 0;
    virtual int ReqQryUserSession(CThostFtdcQryUserSessionField* pQryUserSession,
                                  int nRequestID) = 0;
    virtual int ReqQryExchange(CThostFtdcQryExchangeField* pQryExchange, int nRequestID) = 0;
    virtual int ReqQryProduct(CThostFtdcQryProductField* pQryProduct, int nRequestID) = 0;
    virtual int ReqQryInstrument(CThostFtdcQryInstrumentField* pQryInstrument, int nRequestID) = 0;
    virtual int ReqQryDepthMarketData(CThostFtdcQryDepthMarketDataField* pQryDepthMarketData,
                                      int nRequestID) = 0;
    virtual int ReqQryTraderOffer(CThostFtdcQryTraderOfferField* pQryTraderOffer,
                                  int nRequestID) = 0;
    virtual int ReqQrySettlementInfo(CThostFtdcQrySettlementInfoField* pQrySettlementInfo,
                                     int nRequestID) = 0;
    virtual int ReqQryTransferBank(CThostFtdcQryTransferBankField* pQryTransferBank,
                                   int nRequestID) = 0;
    virtual int ReqQryInvestorPositionDetail(
        CThostFtdcQryInvestorPositionDetailField* pQryInvestorPositionDetail, int nRequestID) = 0;
    virtual int ReqQryNotice(CThostFtdcQryNoticeField* pQryNotice, int nRequestID) = 0;
    virtual int ReqQrySettlementInfoConfirm(
        CThostFtdcQrySettlementInfoConfirmField* pQrySettlementInfoConfirm, int nRequestID) = 0;
    virtual int ReqQryInvestorPositionCombineDetail(
        CThostFtdcQryInvestorPositionCombineDetailField* pQryInvestorPositionCombineDetail,
        int nRequestID) = 0;
    virtual int ReqQryCFMMCTradingAccountKey(
        CThostFtdcQryCFMMCTradingAccountKeyField* pQryCFMMCTradingAccountKey, int nRequestID) = 0;
    virtual int ReqQryEWarrantOffset(CThostFtdcQryEWarrantOffsetField* pQryEWarrantOffset,
                                     int nRequestID) = 0;
    virtual int ReqQryInvestorProductGroupMargin(
        CThostFtdcQryInvestorProductGroupMarginField* pQryInvestorProductGroupMargin,
        int nRequestID) = 0;
    virtual int ReqQryExchangeMarginRate(
        CThostFtdcQryExchangeMarginRateField* pQryExchangeMarginRate, int nRequestID) = 0;
    virtual int ReqQryExchangeMarginRateAdjust(
        CThostFtdcQryExchangeMarginRateAdjustField* pQryExchangeMarginRateAdjust,
        int nRequestID) = 0;
    virtual int ReqQryExchangeRate(CThostFtdcQryExchangeRateField* pQryExchangeRate,
                                   int nRequestID) = 0;
    virtual int ReqQrySecAgentACIDMap(CThostFtdcQrySecAgentACIDMapField* pQrySecAgentACIDMap,
                                      int nRequestID) = 0;
    virtual int ReqQryProductExchRate(CThostFtdcQryProductExchRateField* pQryProductExchRate,
                                      int nRequestID) = 0;
    virtual int ReqQryProductGroup(CThostFtdcQryProductGroupField* pQryProductGroup,
                                   int nRequestID) = 0;
    virtual int ReqQryMMInstrumentCommissionRate(
        CThostFtdcQryMMInstrumentCommissionRateField* pQryMMInstrumentCommissionRate,
        int nRequestID) = 0;
    virtual int ReqQryMMOptionInstrCommRate(
        CThostFtdcQryMMOptionInstrCommRateField* pQryMMOptionInstrCommRate, int nRequestID) = 0;
    virtual int ReqQryInstrumentOrderCommRate(
        CThostFtdcQryInstrumentOrderCommRateField* pQryInstrumentOrderCommRate, int nRequestID) = 0;
    virtual int ReqQrySecAgentTradingAccount(CThostFtdcQryTradingAccountField* pQryTradingAccount,
                                             int nRequestID) = 0;
    virtual int ReqQrySecAgentCheckMode(CThostFtdcQrySecAgentCheckModeField* pQrySecAgentCheckMode,
                                        int nRequestID) = 0;
    virtual int ReqQrySecAgentTradeInfo(CThostFtdcQrySecAgentTradeInfoField* pQrySecAgentTradeInfo,
                                        int nRequestID) = 0;
    virtual int ReqQryOptionInstrTradeCost(
        CThostFtdcQryOptionInstrTradeCostField* pQryOptionInstrTradeCost, int nRequestID) = 0;
    virtual int ReqQryOptionInstrCommRate(
        CThostFtdcQryOptionInstrCommRateField* pQryOptionInstrCommRate, int nRequestID) = 0;
    virtual int ReqQryExecOrder(CThostFtdcQryExecOrderField* pQryExecOrder, int nRequestID) = 0;
    virtual int ReqQryForQuote(CThostFtdcQryForQuoteField* pQryForQuote, int nRequestID) = 0;
    virtual int ReqQryQuote(CThostFtdcQryQuoteField* pQryQuote, int nRequestID) = 0;
    virtual int ReqQryOptionSelfClose(CThostFtdcQryOptionSelfCloseField* pQryOptionSelfClose,
                                      int nRequestID) = 0;
    virtual int ReqQryInvestUnit(CThostFtdcQryInvestUnitField* pQryInvestUnit, int nRequestID) = 0;
    virtual int ReqQryCombInstrumentGuard(
        CThostFtdcQryCombInstrumentGuardField* pQryCombInstrumentGuard, int nRequestID) = 0;
    virtual int ReqQryCombAction(CThostFtdcQryCombActionField* pQryCombAction, int nRequestID) = 0;
    virtual int ReqQryTransferSerial(CThostFtdcQryTransferSerialField* pQryTransferSerial,
                                     int nRequestID) = 0;
    virtual int ReqQryAccountregister(CThostFtdcQryAccountregisterField* pQryAccountregister,
                                      int nRequestID) = 0;
    virtual int ReqQryContractBank(CThostFtdcQryContractBankField* pQryContractBank,
                                   int nRequestID) = 0;
    virtual int ReqQryParkedOrder(CThostFtdcQryParkedOrderField* pQryParkedOrder,
                                  int nRequestID) = 0;
    virtual int ReqQryParkedOrderAction(CThostFtdcQryParkedOrderActionField* pQryParkedOrderAction,
                                        int nRequestID) = 0;
    virtual int ReqQryTradingNotice(CThostFtdcQryTradingNoticeField* pQryTradingNotice,
                                    int nRequestID) = 0;
    virtual int ReqQryBrokerTradingParams(
        CThostFtdcQryBrokerTradingParamsField* pQryBrokerTradingParams, int nRequestID) = 0;
    virtual int ReqQryBrokerTradingAlgos(
        CThostFtdcQryBrokerTradingAlgosField* pQryBrokerTradingAlgos, int nRequestID) = 0;
    virtual int ReqQueryCFMMCTradingAccountToken(
        CThostFtdcQueryCFMMCTradingAccountTokenField* pQueryCFMMCTradingAccountToken,
        int nRequestID) = 0;
    virtual int ReqFromBankToFutureByFuture(CThostFtdcReqTransferField* pReqTransfer,
                                            int nRequestID) = 0;
    virtual int ReqFromFutureToBankByFuture(CThostFtdcReqTransferField* pReqTransfer,
                                            int nRequestID) = 0;
    virtual int ReqQueryBankAccountMoneyByFuture(CThostFtdcReqQueryAccountField* pReqQueryAccount,
                                                 int nRequestID) = 0;
    virtual int ReqQryClassifiedInstrument(
        CThostFtdcQryClassifiedInstrumentField* pQryClassifiedInstrument, int nRequestID) = 0;
    virtual int ReqQryCombPromotionParam(
        CThostFtdcQryCombPromotionParamField* pQryCombPromotionParam, int nRequestID) = 0;
    virtual int ReqQryRiskSettleInvstPosition(
        CThostFtdcQryRiskSettleInvstPositionField* pQryRiskSettleInvstPosition, int nRequestID) = 0;
    virtual int ReqQryRiskSettleProductStatus(
        CThostFtdcQryRiskSettleProductStatusField* pQryRiskSettleProductStatus, int nRequestID) = 0;
    virtual int ReqQrySPBMFutureParameter(
        CThostFtdcQrySPBMFutureParameterField* pQrySPBMFutureParameter, int nRequestID) = 0;
    virtual int ReqQrySPBMOptionParameter(
        CThostFtdcQrySPBMOptionParameterField* pQrySPBMOptionParameter, int nRequestID) = 0;
    virtual int ReqQrySPBMIntraParameter(
        CThostFtdcQrySPBMIntraParameterField* pQrySPBMIntraParameter, int nRequestID) = 0;
    virtual int ReqQrySPBMInterParameter(
        CThostFtdcQrySPBMInterParameterField* pQrySPBMInterParameter, int nRequestID) = 0;
    virtual int ReqQrySPBMPortfDefinition(
        CThostFtdcQrySPBMPortfDefinitionField* pQrySPBMPortfDefinition, int nRequestID) = 0;
    virtual int ReqQrySPBMInvestorPortfDef(
        CThostFtdcQrySPBMInvestorPortfDefField* pQrySPBMInvestorPortfDef, int nRequestID) = 0;
    virtual int ReqQryInvestorPortfMarginRatio(
        CThostFtdcQryInvestorPortfMarginRatioField* pQryInvestorPortfMarginRatio,
        int nRequestID) = 0;
    virtual int ReqQryInvestorProdSPBMDetail(
        CThostFtdcQryInvestorProdSPBMDetailField* pQryInvestorProdSPBMDetail, int nRequestID) = 0;
    virtual int ReqQryInvestorCommoditySPMMMargin(
        CThostFtdcQryInvestorCommoditySPMMMarginField* pQryInvestorCommoditySPMMMargin,
        int nRequestID) = 0;
    virtual int ReqQryInvestorCommodityGroupSPMMMargin(
        CThostFtdcQryInvestorCommodityGroupSPMMMarginField* pQryInvestorCommodityGroupSPMMMargin,
        int nRequestID) = 0;
    virtual int ReqQrySPMMInstParam(CThostFtdcQrySPMMInstParamField* pQrySPMMInstParam,
                                    int nRequestID) = 0;
    virtual int ReqQrySPMMProductParam(CThostFtdcQrySPMMProductParamField* pQrySPMMProductParam,
                                       int nRequestID) = 0;
    virtual int ReqQrySPBMAddOnInterParameter(
        CThostFtdcQrySPBMAddOnInterParameterField* pQrySPBMAddOnInterParameter, int nRequestID) = 0;
    virtual int ReqQryRCAMSCombProductInfo(
        CThostFtdcQryRCAMSCombProductInfoField* pQryRCAMSCombProductInfo, int nRequestID) = 0;
    virtual int ReqQryRCAMSInstrParameter(
        CThostFtdcQryRCAMSInstrParameterField* pQryRCAMSInstrParameter, int nRequestID) = 0;
    virtual int ReqQryRCAMSIntraParameter(
        CThostFtdcQryRCAMSIntraParameterField* pQryRCAMSIntraParameter, int nRequestID) = 0;
    virtual int ReqQryRCAMSInterParameter(
        CThostFtdcQryRCAMSInterParameterField* pQryRCAMSInterParameter, int nRequestID) = 0;
    virtual int ReqQryRCAMSShortOptAdjustParam(
        CThostFtdcQryRCAMSShortOptAdjustParamField* pQryRCAMSShortOptAdjustParam,
        int nRequestID) = 0;
    virtual int ReqQryRCAMSInvestorCombPosition(
        CThostFtdcQryRCAMSInvestorCombPositionField* pQryRCAMSInvestorCombPosition,
        int nRequestID) = 0;
    virtual int ReqQryInvestorProdRCAMSMargin(
        CThostFtdcQryInvestorProdRCAMSMarginField* pQryInvestorProdRCAMSMargin, int nRequestID) = 0;
    virtual int ReqQryRULEInstrParameter(
        CThostFtdcQryRULEInstrParameterField* pQryRULEInstrParameter, int nRequestID) = 0;
    virtual int ReqQryRULEIntraParameter(
        CThostFtdcQryRULEIntraParameterField* pQryRULEIntraParameter, int nRequestID) = 0;
    virtual int ReqQryRULEInterParameter(
        CThostFtdcQryRULEInterParameterField* pQryRULEInterParameter, int nRequestID) = 0;
    virtual int ReqQryInvestorProdRULEMargin(
        CThostFtdcQryInvestorProdRULEMarginField* pQryInvestorProdRULEMargin, int nRequestID) = 0;
    virtual int ReqQryInvestorPortfSetting(
        CThostFtdcQryInvestorPortfSettingField* pQryInvestorPortfSetting, int nRequestID) = 0;
    virtual int ReqQryInvestorInfoCommRec(
        CThostFtdcQryInvestorInfoCommRecField* pQryInvestorInfoCommRec, int nRequestID) = 0;
    virtual int ReqQryCombLeg(CThostFtdcQryCombLegField* pQryCombLeg, int nRequestID) = 0;
    virtual int ReqOffsetSetting(CThostFtdcInputOffsetSettingField* pInputOffsetSetting,
                                 int nRequestID) = 0;
    virtual int ReqCancelOffsetSetting(CThostFtdcInputOffsetSettingField* pInputOffsetSetting,
                                       int nRequestID) = 0;
    virtual int ReqQryOffsetSetting(CThostFtdcQryOffsetSettingField* pQryOffsetSetting,
                                    int nRequestID) = 0;

  protected:
    ~CThostFtdcTraderApi() {}
};
