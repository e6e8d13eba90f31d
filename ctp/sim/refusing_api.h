// The requests of the vendor's API that the simulated front does not model.
//
// The API objects derive from these classes instead of the vendor's, and override what
// they model. Everything else answers as a front that refuses the request: a request is
// sent (0) and answered on the callback thread by OnRspError with ErrorID
// kErrUnsupportedFunction, or returns kNotConnected when the session could not send it;
// terminal-information registrations return kNotConnected; local settings (name servers,
// Fens user information, front information) are ignored.
#pragma once

#include "ThostFtdcMdApi.h"
#include "ThostFtdcTraderApi.h"

namespace ctpsim::detail {

// The response info of a refused request: kErrUnsupportedFunction with its text.
CThostFtdcRspInfoField UnsupportedFunction();

// Gives default bodies to the vendor's trader and market-data API requests that the simulated
// front does not model, so a concrete API object only overrides what it simulates and supplies one
// Refuse hook. Each class sits between the vendor interface and the simulated API object. Every
// request it declares is marked override, so its signature must match the vendor header exactly: a
// change there stops compilation instead of quietly adding an unrelated overload. Requests of the
// vendor interface not declared here are left for the derived class to override. Both classes are
// abstract through Refuse and have protected destructors, so neither can be created on its own or
// deleted through its own type.
class RefusingTraderApi : public CThostFtdcTraderApi {
  public:
    // The caller's pFrontInfo is not filled, so a client that reads it after the call sees
    // whatever the field held before.
    void GetFrontInfo(CThostFtdcFrontInfoField* pFrontInfo) override;
    // Registering a name server has no effect, so the front addresses the derived class connects
    // to are the only ones that matter.
    void RegisterNameServer(char* pszNsAddress) override;
    void RegisterFensUserInfo(CThostFtdcFensUserInfoField* pFensUserInfo) override;
    // These terminal-information calls return kNotConnected at once instead of being sent, so no
    // OnRspError arrives for them and a client must check the return value rather than wait for a
    // callback.
    int RegisterUserSystemInfo(CThostFtdcUserSystemInfoField* pUserSystemInfo) override;
    int SubmitUserSystemInfo(CThostFtdcUserSystemInfoField* pUserSystemInfo) override;
    int RegisterWechatUserSystemInfo(CThostFtdcWechatUserSystemInfoField* pUserSystemInfo) override;
    int SubmitWechatUserSystemInfo(CThostFtdcWechatUserSystemInfoField* pUserSystemInfo) override;
    // Logout is refused, so a client that sends it gets OnRspError with kErrUnsupportedFunction
    // for this nRequestID instead of OnRspUserLogout.
    int ReqUserLogout(CThostFtdcUserLogoutField* pUserLogout, int nRequestID) override;
    // Neither the user password nor the trading-account password can be changed through this API.
    int ReqUserPasswordUpdate(CThostFtdcUserPasswordUpdateField* pUserPasswordUpdate,
                              int nRequestID) override;
    int ReqTradingAccountPasswordUpdate(
        CThostFtdcTradingAccountPasswordUpdateField* pTradingAccountPasswordUpdate,
        int nRequestID) override;
    // The alternative login flows are all refused: auth-method query, captcha, text and OTP. A
    // client that depends on one of them fails at its first step with the unsupported-function
    // error.
    int ReqUserAuthMethod(CThostFtdcReqUserAuthMethodField* pReqUserAuthMethod,
                          int nRequestID) override;
    int ReqGenUserCaptcha(CThostFtdcReqGenUserCaptchaField* pReqGenUserCaptcha,
                          int nRequestID) override;
    int ReqGenUserText(CThostFtdcReqGenUserTextField* pReqGenUserText, int nRequestID) override;
    int ReqUserLoginWithCaptcha(CThostFtdcReqUserLoginWithCaptchaField* pReqUserLoginWithCaptcha,
                                int nRequestID) override;
    int ReqUserLoginWithText(CThostFtdcReqUserLoginWithTextField* pReqUserLoginWithText,
                             int nRequestID) override;
    int ReqUserLoginWithOTP(CThostFtdcReqUserLoginWithOTPField* pReqUserLoginWithOTP,
                            int nRequestID) override;
    // Parked orders are refused as a set: insertion, parked cancels, their removal, and further
    // down the queries ReqQryParkedOrder and ReqQryParkedOrderAction. A client therefore never
    // gets a parked order it could later query or remove.
    int ReqParkedOrderInsert(CThostFtdcParkedOrderField* pParkedOrder, int nRequestID) override;
    int ReqParkedOrderAction(CThostFtdcParkedOrderActionField* pParkedOrderAction,
                             int nRequestID) override;
    // The maximum-order-volume query is refused, so no OnRspQryMaxOrderVolume is produced and a
    // client has to work out the volume limit by other means.
    int ReqQryMaxOrderVolume(CThostFtdcQryMaxOrderVolumeField* pQryMaxOrderVolume,
                             int nRequestID) override;
    int ReqRemoveParkedOrder(CThostFtdcRemoveParkedOrderField* pRemoveParkedOrder,
                             int nRequestID) override;
    int ReqRemoveParkedOrderAction(CThostFtdcRemoveParkedOrderActionField* pRemoveParkedOrderAction,
                                   int nRequestID) override;
    // Option exercise, quote requests, two-sided quotes, batch cancels, option self-close and
    // combination actions are refused. Their query counterparts ReqQryExecOrder, ReqQryForQuote,
    // ReqQryQuote, ReqQryOptionSelfClose and ReqQryCombAction are refused too, so inserts and
    // queries stay consistent.
    int ReqExecOrderInsert(CThostFtdcInputExecOrderField* pInputExecOrder, int nRequestID) override;
    int ReqExecOrderAction(CThostFtdcInputExecOrderActionField* pInputExecOrderAction,
                           int nRequestID) override;
    int ReqForQuoteInsert(CThostFtdcInputForQuoteField* pInputForQuote, int nRequestID) override;
    int ReqQuoteInsert(CThostFtdcInputQuoteField* pInputQuote, int nRequestID) override;
    int ReqQuoteAction(CThostFtdcInputQuoteActionField* pInputQuoteAction, int nRequestID) override;
    int ReqBatchOrderAction(CThostFtdcInputBatchOrderActionField* pInputBatchOrderAction,
                            int nRequestID) override;
    int ReqOptionSelfCloseInsert(CThostFtdcInputOptionSelfCloseField* pInputOptionSelfClose,
                                 int nRequestID) override;
    int ReqOptionSelfCloseAction(
        CThostFtdcInputOptionSelfCloseActionField* pInputOptionSelfCloseAction,
        int nRequestID) override;
    int ReqCombActionInsert(CThostFtdcInputCombActionField* pInputCombAction,
                            int nRequestID) override;
    // Order and trade queries are refused. A client that rebuilds its order book from
    // OnRspQryOrder and OnRspQryTrade after login gets the unsupported-function error instead of
    // data.
    int ReqQryOrder(CThostFtdcQryOrderField* pQryOrder, int nRequestID) override;
    int ReqQryTrade(CThostFtdcQryTradeField* pQryTrade, int nRequestID) override;
    // The account-funds query is refused, so no OnRspQryTradingAccount is produced.
    int ReqQryTradingAccount(CThostFtdcQryTradingAccountField* pQryTradingAccount,
                             int nRequestID) override;
    // Investor, trading-code and session lookups are refused alike. Each answers through
    // OnRspError with the request's own nRequestID, so a client can match each refusal to its
    // request.
    int ReqQryInvestor(CThostFtdcQryInvestorField* pQryInvestor, int nRequestID) override;
    int ReqQryTradingCode(CThostFtdcQryTradingCodeField* pQryTradingCode, int nRequestID) override;
    int ReqQryUserSession(CThostFtdcQryUserSessionField* pQryUserSession, int nRequestID) override;
    // Exchange and product reference data cannot be queried here.
    int ReqQryExchange(CThostFtdcQryExchangeField* pQryExchange, int nRequestID) override;
    int ReqQryProduct(CThostFtdcQryProductField* pQryProduct, int nRequestID) override;
    int ReqQryTraderOffer(CThostFtdcQryTraderOfferField* pQryTraderOffer, int nRequestID) override;
    int ReqQryTransferBank(CThostFtdcQryTransferBankField* pQryTransferBank,
                           int nRequestID) override;
    int ReqQryNotice(CThostFtdcQryNoticeField* pQryNotice, int nRequestID) override;
    // Only the query of a settlement confirmation is declared here. The confirmation request
    // itself is not declared, so it is left to the derived class.
    int ReqQrySettlementInfoConfirm(
        CThostFtdcQrySettlementInfoConfirmField* pQrySettlementInfoConfirm,
        int nRequestID) override;
    // The margin-rate, commission-rate, exchange-rate and second-agent queries from here on are
    // refused one by one. Each override is separate because the vendor's field type differs per
    // request, although the answer is the same.
    int ReqQryInvestorPositionCombineDetail(
        CThostFtdcQryInvestorPositionCombineDetailField* pQryInvestorPositionCombineDetail,
        int nRequestID) override;
    int ReqQryCFMMCTradingAccountKey(
        CThostFtdcQryCFMMCTradingAccountKeyField* pQryCFMMCTradingAccountKey,
        int nRequestID) override;
    int ReqQryEWarrantOffset(CThostFtdcQryEWarrantOffsetField* pQryEWarrantOffset,
                             int nRequestID) override;
    int ReqQryInvestorProductGroupMargin(
        CThostFtdcQryInvestorProductGroupMarginField* pQryInvestorProductGroupMargin,
        int nRequestID) override;
    int ReqQryExchangeMarginRate(CThostFtdcQryExchangeMarginRateField* pQryExchangeMarginRate,
                                 int nRequestID) override;
    int ReqQryExchangeMarginRateAdjust(
        CThostFtdcQryExchangeMarginRateAdjustField* pQryExchangeMarginRateAdjust,
        int nRequestID) override;
    int ReqQryExchangeRate(CThostFtdcQryExchangeRateField* pQryExchangeRate,
                           int nRequestID) override;
    int ReqQrySecAgentACIDMap(CThostFtdcQrySecAgentACIDMapField* pQrySecAgentACIDMap,
                              int nRequestID) override;
    int ReqQryProductExchRate(CThostFtdcQryProductExchRateField* pQryProductExchRate,
                              int nRequestID) override;
    int ReqQryProductGroup(CThostFtdcQryProductGroupField* pQryProductGroup,
                           int nRequestID) override;
    int ReqQryMMInstrumentCommissionRate(
        CThostFtdcQryMMInstrumentCommissionRateField* pQryMMInstrumentCommissionRate,
        int nRequestID) override;
    int ReqQryMMOptionInstrCommRate(
        CThostFtdcQryMMOptionInstrCommRateField* pQryMMOptionInstrCommRate,
        int nRequestID) override;
    int ReqQryInstrumentOrderCommRate(
        CThostFtdcQryInstrumentOrderCommRateField* pQryInstrumentOrderCommRate,
        int nRequestID) override;
    // This override takes the same field type as ReqQryTradingAccount but is a separate virtual,
    // so refusing one says nothing about the other.
    int ReqQrySecAgentTradingAccount(CThostFtdcQryTradingAccountField* pQryTradingAccount,
                                     int nRequestID) override;
    int ReqQrySecAgentCheckMode(CThostFtdcQrySecAgentCheckModeField* pQrySecAgentCheckMode,
                                int nRequestID) override;
    int ReqQrySecAgentTradeInfo(CThostFtdcQrySecAgentTradeInfoField* pQrySecAgentTradeInfo,
                                int nRequestID) override;
    int ReqQryOptionInstrTradeCost(CThostFtdcQryOptionInstrTradeCostField* pQryOptionInstrTradeCost,
                                   int nRequestID) override;
    int ReqQryOptionInstrCommRate(CThostFtdcQryOptionInstrCommRateField* pQryOptionInstrCommRate,
                                  int nRequestID) override;
    int ReqQryExecOrder(CThostFtdcQryExecOrderField* pQryExecOrder, int nRequestID) override;
    int ReqQryForQuote(CThostFtdcQryForQuoteField* pQryForQuote, int nRequestID) override;
    int ReqQryQuote(CThostFtdcQryQuoteField* pQryQuote, int nRequestID) override;
    int ReqQryOptionSelfClose(CThostFtdcQryOptionSelfCloseField* pQryOptionSelfClose,
                              int nRequestID) override;
    int ReqQryInvestUnit(CThostFtdcQryInvestUnitField* pQryInvestUnit, int nRequestID) override;
    int ReqQryCombInstrumentGuard(CThostFtdcQryCombInstrumentGuardField* pQryCombInstrumentGuard,
                                  int nRequestID) override;
    int ReqQryCombAction(CThostFtdcQryCombActionField* pQryCombAction, int nRequestID) override;
    // The bank-side queries on transfer records, account registrations and contract banks are
    // refused, as are the transfers and the bank balance query further down.
    int ReqQryTransferSerial(CThostFtdcQryTransferSerialField* pQryTransferSerial,
                             int nRequestID) override;
    int ReqQryAccountregister(CThostFtdcQryAccountregisterField* pQryAccountregister,
                              int nRequestID) override;
    int ReqQryContractBank(CThostFtdcQryContractBankField* pQryContractBank,
                           int nRequestID) override;
    int ReqQryParkedOrder(CThostFtdcQryParkedOrderField* pQryParkedOrder, int nRequestID) override;
    int ReqQryParkedOrderAction(CThostFtdcQryParkedOrderActionField* pQryParkedOrderAction,
                                int nRequestID) override;
    // The trading-notice, broker-parameter, broker-algorithm and CFMMC token queries are refused.
    int ReqQryTradingNotice(CThostFtdcQryTradingNoticeField* pQryTradingNotice,
                            int nRequestID) override;
    int ReqQryBrokerTradingParams(CThostFtdcQryBrokerTradingParamsField* pQryBrokerTradingParams,
                                  int nRequestID) override;
    int ReqQryBrokerTradingAlgos(CThostFtdcQryBrokerTradingAlgosField* pQryBrokerTradingAlgos,
                                 int nRequestID) override;
    int ReqQueryCFMMCTradingAccountToken(
        CThostFtdcQueryCFMMCTradingAccountTokenField* pQueryCFMMCTradingAccountToken,
        int nRequestID) override;
    // Both transfer directions and the bank balance query are refused, so the funds a client sees
    // cannot change through a bank transfer made over this API.
    int ReqFromBankToFutureByFuture(CThostFtdcReqTransferField* pReqTransfer,
                                    int nRequestID) override;
    int ReqFromFutureToBankByFuture(CThostFtdcReqTransferField* pReqTransfer,
                                    int nRequestID) override;
    int ReqQueryBankAccountMoneyByFuture(CThostFtdcReqQueryAccountField* pReqQueryAccount,
                                         int nRequestID) override;
    // The classified-instrument query is refused even though it also returns instrument data.
    // Instrument lookup, if modelled, goes through a request not declared here.
    int ReqQryClassifiedInstrument(CThostFtdcQryClassifiedInstrumentField* pQryClassifiedInstrument,
                                   int nRequestID) override;
    // All queries from here to ReqQryInvestorInfoCommRec belong to portfolio margin models (SPBM,
    // SPMM, RCAMS, RULE) and their settings, and are refused. A client that asks for portfolio
    // margin gets OnRspError for each.
    int ReqQryCombPromotionParam(CThostFtdcQryCombPromotionParamField* pQryCombPromotionParam,
                                 int nRequestID) override;
    int ReqQryRiskSettleInvstPosition(
        CThostFtdcQryRiskSettleInvstPositionField* pQryRiskSettleInvstPosition,
        int nRequestID) override;
    int ReqQryRiskSettleProductStatus(
        CThostFtdcQryRiskSettleProductStatusField* pQryRiskSettleProductStatus,
        int nRequestID) override;
    int ReqQrySPBMFutureParameter(CThostFtdcQrySPBMFutureParameterField* pQrySPBMFutureParameter,
                                  int nRequestID) override;
    int ReqQrySPBMOptionParameter(CThostFtdcQrySPBMOptionParameterField* pQrySPBMOptionParameter,
                                  int nRequestID) override;
    int ReqQrySPBMIntraParameter(CThostFtdcQrySPBMIntraParameterField* pQrySPBMIntraParameter,
                                 int nRequestID) override;
    int ReqQrySPBMInterParameter(CThostFtdcQrySPBMInterParameterField* pQrySPBMInterParameter,
                                 int nRequestID) override;
    int ReqQrySPBMPortfDefinition(CThostFtdcQrySPBMPortfDefinitionField* pQrySPBMPortfDefinition,
                                  int nRequestID) override;
    int ReqQrySPBMInvestorPortfDef(CThostFtdcQrySPBMInvestorPortfDefField* pQrySPBMInvestorPortfDef,
                                   int nRequestID) override;
    int ReqQryInvestorPortfMarginRatio(
        CThostFtdcQryInvestorPortfMarginRatioField* pQryInvestorPortfMarginRatio,
        int nRequestID) override;
    int ReqQryInvestorProdSPBMDetail(
        CThostFtdcQryInvestorProdSPBMDetailField* pQryInvestorProdSPBMDetail,
        int nRequestID) override;
    int ReqQryInvestorCommoditySPMMMargin(
        CThostFtdcQryInvestorCommoditySPMMMarginField* pQryInvestorCommoditySPMMMargin,
        int nRequestID) override;
    int ReqQryInvestorCommodityGroupSPMMMargin(
        CThostFtdcQryInvestorCommodityGroupSPMMMarginField* pQryInvestorCommodityGroupSPMMMargin,
        int nRequestID) override;
    int ReqQrySPMMInstParam(CThostFtdcQrySPMMInstParamField* pQrySPMMInstParam,
                            int nRequestID) override;
    int ReqQrySPMMProductParam(CThostFtdcQrySPMMProductParamField* pQrySPMMProductParam,
                               int nRequestID) override;
    int ReqQrySPBMAddOnInterParameter(
        CThostFtdcQrySPBMAddOnInterParameterField* pQrySPBMAddOnInterParameter,
        int nRequestID) override;
    int ReqQryRCAMSCombProductInfo(CThostFtdcQryRCAMSCombProductInfoField* pQryRCAMSCombProductInfo,
                                   int nRequestID) override;
    int ReqQryRCAMSInstrParameter(CThostFtdcQryRCAMSInstrParameterField* pQryRCAMSInstrParameter,
                                  int nRequestID) override;
    int ReqQryRCAMSIntraParameter(CThostFtdcQryRCAMSIntraParameterField* pQryRCAMSIntraParameter,
                                  int nRequestID) override;
    int ReqQryRCAMSInterParameter(CThostFtdcQryRCAMSInterParameterField* pQryRCAMSInterParameter,
                                  int nRequestID) override;
    int ReqQryRCAMSShortOptAdjustParam(
        CThostFtdcQryRCAMSShortOptAdjustParamField* pQryRCAMSShortOptAdjustParam,
        int nRequestID) override;
    int ReqQryRCAMSInvestorCombPosition(
        CThostFtdcQryRCAMSInvestorCombPositionField* pQryRCAMSInvestorCombPosition,
        int nRequestID) override;
    int ReqQryInvestorProdRCAMSMargin(
        CThostFtdcQryInvestorProdRCAMSMarginField* pQryInvestorProdRCAMSMargin,
        int nRequestID) override;
    int ReqQryRULEInstrParameter(CThostFtdcQryRULEInstrParameterField* pQryRULEInstrParameter,
                                 int nRequestID) override;
    int ReqQryRULEIntraParameter(CThostFtdcQryRULEIntraParameterField* pQryRULEIntraParameter,
                                 int nRequestID) override;
    int ReqQryRULEInterParameter(CThostFtdcQryRULEInterParameterField* pQryRULEInterParameter,
                                 int nRequestID) override;
    int ReqQryInvestorProdRULEMargin(
        CThostFtdcQryInvestorProdRULEMarginField* pQryInvestorProdRULEMargin,
        int nRequestID) override;
    int ReqQryInvestorPortfSetting(CThostFtdcQryInvestorPortfSettingField* pQryInvestorPortfSetting,
                                   int nRequestID) override;
    int ReqQryInvestorInfoCommRec(CThostFtdcQryInvestorInfoCommRecField* pQryInvestorInfoCommRec,
                                  int nRequestID) override;
    // The combination-leg query and the three offset-setting requests are refused. The offset
    // insert and cancel share one field type, yet each is overridden separately.
    int ReqQryCombLeg(CThostFtdcQryCombLegField* pQryCombLeg, int nRequestID) override;
    int ReqOffsetSetting(CThostFtdcInputOffsetSettingField* pInputOffsetSetting,
                         int nRequestID) override;
    int ReqCancelOffsetSetting(CThostFtdcInputOffsetSettingField* pInputOffsetSetting,
                               int nRequestID) override;
    int ReqQryOffsetSetting(CThostFtdcQryOffsetSettingField* pQryOffsetSetting,
                            int nRequestID) override;

  protected:
    // The destructor is protected and non-virtual, so code outside the hierarchy cannot delete
    // through a RefusingTraderApi pointer. Ending the object is left to the derived class.
    ~RefusingTraderApi() = default;

    // The answer to a refused request: see above.
    virtual int Refuse(int nRequestID) = 0;
};

// This is the market-data counterpart. It follows the same rules as RefusingTraderApi, but it
// covers far fewer requests because the market-data interface is small. It is refused through its
// own Refuse hook.
class RefusingMdApi : public CThostFtdcMdApi {
  public:
    // The name-server and Fens registrations are ignored here as on the trader side, so connection
    // setup depends only on what the derived class accepts.
    void RegisterNameServer(char* pszNsAddress) override;
    void RegisterFensUserInfo(CThostFtdcFensUserInfoField* pFensUserInfo) override;
    // Quote-request subscriptions are refused, whatever the array or nCount. These calls have no
    // nRequestID, and the class shows no ID that answers them.
    int SubscribeForQuoteRsp(char* ppInstrumentID[], int nCount) override;
    int UnSubscribeForQuoteRsp(char* ppInstrumentID[], int nCount) override;
    // Market-data logout is refused just as trader logout is.
    int ReqUserLogout(CThostFtdcUserLogoutField* pUserLogout, int nRequestID) override;
    // The multicast-instrument query is refused, so no OnRspQryMulticastInstrument arrives.
    int ReqQryMulticastInstrument(CThostFtdcQryMulticastInstrumentField* pQryMulticastInstrument,
                                  int nRequestID) override;

  protected:
    // This destructor is protected for the same reason as RefusingTraderApi's.
    ~RefusingMdApi() = default;

    // This hook is pure virtual, so only a derived market-data object that supplies the session's
    // answer can be created. Its return value is what the caller of a refused request receives.
    virtual int Refuse(int nRequestID) = 0;
};

}  // namespace ctpsim::detail
