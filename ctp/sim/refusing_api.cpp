// The requests the simulated front refuses; see refusing_api.h.
#include "refusing_api.h"

#include "ctpsim.h"
#include "rsp_info.h"

namespace ctpsim::detail {

// Bodies for the trader and market-data API calls that the simulated front does not serve.
// Registration calls with no result do nothing. The four user-system-info calls return
// kNotConnected at once with no callback. Every other request hands its request ID to Refuse and
// returns Refuse's result unchanged. UnsupportedFunction builds the response info for such
// refusals from kErrUnsupportedFunction, and MdSession::Refuse sends that info in OnRspError.
CThostFtdcRspInfoField UnsupportedFunction() {
    return RspInfoOf(kErrUnsupportedFunction);
}

// Leaves *pFrontInfo untouched, so the caller reads back whatever the struct held before the call.
void RefusingTraderApi::GetFrontInfo(CThostFtdcFrontInfoField* pFrontInfo) {
    (void)pFrontInfo;
}

// The name-server address is not stored; the cast to void only marks the argument unused.
void RefusingTraderApi::RegisterNameServer(char* pszNsAddress) {
    (void)pszNsAddress;
}

// FENS user info is discarded the same way. A null pointer is accepted because it is never
// dereferenced.
void RefusingTraderApi::RegisterFensUserInfo(CThostFtdcFensUserInfoField* pFensUserInfo) {
    (void)pFensUserInfo;
}

// Returns kNotConnected without taking the world's lock or queuing an answer, whatever the
// session's state. A caller that treats non-zero as failure therefore sees this call fail every
// time.
int RefusingTraderApi::RegisterUserSystemInfo(CThostFtdcUserSystemInfoField* pUserSystemInfo) {
    (void)pUserSystemInfo;
    return kNotConnected;
}

// Submitting fails exactly like registering: kNotConnected and no callback.
int RefusingTraderApi::SubmitUserSystemInfo(CThostFtdcUserSystemInfoField* pUserSystemInfo) {
    (void)pUserSystemInfo;
    return kNotConnected;
}

// The Wechat form of system-info registration, which also returns kNotConnected with nothing
// queued.
int RefusingTraderApi::RegisterWechatUserSystemInfo(
    CThostFtdcWechatUserSystemInfoField* pUserSystemInfo) {
    (void)pUserSystemInfo;
    return kNotConnected;
}

// Its submit form behaves the same. These four calls never go through Refuse.
int RefusingTraderApi::SubmitWechatUserSystemInfo(
    CThostFtdcWechatUserSystemInfoField* pUserSystemInfo) {
    (void)pUserSystemInfo;
    return kNotConnected;
}

// Logout goes through Refuse with nRequestID unchanged, so any answer Refuse queues can be matched
// to this call.
int RefusingTraderApi::ReqUserLogout(CThostFtdcUserLogoutField* pUserLogout, int nRequestID) {
    (void)pUserLogout;
    return Refuse(nRequestID);
}

// A password change of the user is refused; the struct holding the old and new values is never
// read.
int RefusingTraderApi::ReqUserPasswordUpdate(CThostFtdcUserPasswordUpdateField* pUserPasswordUpdate,
                                             int nRequestID) {
    (void)pUserPasswordUpdate;
    return Refuse(nRequestID);
}

// The trading account's password change is refused the same way.
int RefusingTraderApi::ReqTradingAccountPasswordUpdate(
    CThostFtdcTradingAccountPasswordUpdateField* pTradingAccountPasswordUpdate, int nRequestID) {
    (void)pTradingAccountPasswordUpdate;
    return Refuse(nRequestID);
}

// The auth-method query and the captcha and text generation requests below it all return Refuse's
// result.
int RefusingTraderApi::ReqUserAuthMethod(CThostFtdcReqUserAuthMethodField* pReqUserAuthMethod,
                                         int nRequestID) {
    (void)pReqUserAuthMethod;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqGenUserCaptcha(CThostFtdcReqGenUserCaptchaField* pReqGenUserCaptcha,
                                         int nRequestID) {
    (void)pReqGenUserCaptcha;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqGenUserText(CThostFtdcReqGenUserTextField* pReqGenUserText,
                                      int nRequestID) {
    (void)pReqGenUserText;
    return Refuse(nRequestID);
}

// The captcha, text and OTP login forms are refused, whatever their structs contain.
int RefusingTraderApi::ReqUserLoginWithCaptcha(
    CThostFtdcReqUserLoginWithCaptchaField* pReqUserLoginWithCaptcha, int nRequestID) {
    (void)pReqUserLoginWithCaptcha;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqUserLoginWithText(
    CThostFtdcReqUserLoginWithTextField* pReqUserLoginWithText, int nRequestID) {
    (void)pReqUserLoginWithText;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqUserLoginWithOTP(CThostFtdcReqUserLoginWithOTPField* pReqUserLoginWithOTP,
                                           int nRequestID) {
    (void)pReqUserLoginWithOTP;
    return Refuse(nRequestID);
}

// Parked orders, their actions and the two parked-order removal requests further down are refused.
int RefusingTraderApi::ReqParkedOrderInsert(CThostFtdcParkedOrderField* pParkedOrder,
                                            int nRequestID) {
    (void)pParkedOrder;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqParkedOrderAction(CThostFtdcParkedOrderActionField* pParkedOrderAction,
                                            int nRequestID) {
    (void)pParkedOrderAction;
    return Refuse(nRequestID);
}

// The max-order-volume query gives no volume; its result is Refuse's.
int RefusingTraderApi::ReqQryMaxOrderVolume(CThostFtdcQryMaxOrderVolumeField* pQryMaxOrderVolume,
                                            int nRequestID) {
    (void)pQryMaxOrderVolume;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqRemoveParkedOrder(CThostFtdcRemoveParkedOrderField* pRemoveParkedOrder,
                                            int nRequestID) {
    (void)pRemoveParkedOrder;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqRemoveParkedOrderAction(
    CThostFtdcRemoveParkedOrderActionField* pRemoveParkedOrderAction, int nRequestID) {
    (void)pRemoveParkedOrderAction;
    return Refuse(nRequestID);
}

// Exec order insert and action return Refuse's result.
int RefusingTraderApi::ReqExecOrderInsert(CThostFtdcInputExecOrderField* pInputExecOrder,
                                          int nRequestID) {
    (void)pInputExecOrder;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqExecOrderAction(
    CThostFtdcInputExecOrderActionField* pInputExecOrderAction, int nRequestID) {
    (void)pInputExecOrderAction;
    return Refuse(nRequestID);
}

// For-quote and quote insert and action are refused, each passing its own request ID through.
int RefusingTraderApi::ReqForQuoteInsert(CThostFtdcInputForQuoteField* pInputForQuote,
                                         int nRequestID) {
    (void)pInputForQuote;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQuoteInsert(CThostFtdcInputQuoteField* pInputQuote, int nRequestID) {
    (void)pInputQuote;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQuoteAction(CThostFtdcInputQuoteActionField* pInputQuoteAction,
                                      int nRequestID) {
    (void)pInputQuoteAction;
    return Refuse(nRequestID);
}

// Batch order actions are refused as a whole; no single order in the batch is looked at.
int RefusingTraderApi::ReqBatchOrderAction(
    CThostFtdcInputBatchOrderActionField* pInputBatchOrderAction, int nRequestID) {
    (void)pInputBatchOrderAction;
    return Refuse(nRequestID);
}

// Option self-close insert and action, and comb action insert after them, are refused.
int RefusingTraderApi::ReqOptionSelfCloseInsert(
    CThostFtdcInputOptionSelfCloseField* pInputOptionSelfClose, int nRequestID) {
    (void)pInputOptionSelfClose;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqOptionSelfCloseAction(
    CThostFtdcInputOptionSelfCloseActionField* pInputOptionSelfCloseAction, int nRequestID) {
    (void)pInputOptionSelfCloseAction;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqCombActionInsert(CThostFtdcInputCombActionField* pInputCombAction,
                                           int nRequestID) {
    (void)pInputCombAction;
    return Refuse(nRequestID);
}

// At this level the order and trade queries are refused like any other query.
int RefusingTraderApi::ReqQryOrder(CThostFtdcQryOrderField* pQryOrder, int nRequestID) {
    (void)pQryOrder;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryTrade(CThostFtdcQryTradeField* pQryTrade, int nRequestID) {
    (void)pQryTrade;
    return Refuse(nRequestID);
}

// The trading-account query is refused; the investor and trading-code queries below follow the
// same path.
int RefusingTraderApi::ReqQryTradingAccount(CThostFtdcQryTradingAccountField* pQryTradingAccount,
                                            int nRequestID) {
    (void)pQryTradingAccount;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryInvestor(CThostFtdcQryInvestorField* pQryInvestor, int nRequestID) {
    (void)pQryInvestor;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryTradingCode(CThostFtdcQryTradingCodeField* pQryTradingCode,
                                         int nRequestID) {
    (void)pQryTradingCode;
    return Refuse(nRequestID);
}

// The user-session query returns Refuse's result.
int RefusingTraderApi::ReqQryUserSession(CThostFtdcQryUserSessionField* pQryUserSession,
                                         int nRequestID) {
    (void)pQryUserSession;
    return Refuse(nRequestID);
}

// Exchange and product queries are refused alike.
int RefusingTraderApi::ReqQryExchange(CThostFtdcQryExchangeField* pQryExchange, int nRequestID) {
    (void)pQryExchange;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryProduct(CThostFtdcQryProductField* pQryProduct, int nRequestID) {
    (void)pQryProduct;
    return Refuse(nRequestID);
}

// Trader-offer and transfer-bank queries are refused.
int RefusingTraderApi::ReqQryTraderOffer(CThostFtdcQryTraderOfferField* pQryTraderOffer,
                                         int nRequestID) {
    (void)pQryTraderOffer;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryTransferBank(CThostFtdcQryTransferBankField* pQryTransferBank,
                                          int nRequestID) {
    (void)pQryTransferBank;
    return Refuse(nRequestID);
}

// The notice query is refused, and so is the settlement-info-confirm query after it.
int RefusingTraderApi::ReqQryNotice(CThostFtdcQryNoticeField* pQryNotice, int nRequestID) {
    (void)pQryNotice;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQrySettlementInfoConfirm(
    CThostFtdcQrySettlementInfoConfirmField* pQrySettlementInfoConfirm, int nRequestID) {
    (void)pQrySettlementInfoConfirm;
    return Refuse(nRequestID);
}

// The combine-detail query is refused; its argument's type is the only thing that differs from the
// calls around it.
int RefusingTraderApi::ReqQryInvestorPositionCombineDetail(
    CThostFtdcQryInvestorPositionCombineDetailField* pQryInvestorPositionCombineDetail,
    int nRequestID) {
    (void)pQryInvestorPositionCombineDetail;
    return Refuse(nRequestID);
}

// The CFMMC account-key query returns Refuse's result.
int RefusingTraderApi::ReqQryCFMMCTradingAccountKey(
    CThostFtdcQryCFMMCTradingAccountKeyField* pQryCFMMCTradingAccountKey, int nRequestID) {
    (void)pQryCFMMCTradingAccountKey;
    return Refuse(nRequestID);
}

// EWarrant offset and product-group margin queries are refused.
int RefusingTraderApi::ReqQryEWarrantOffset(CThostFtdcQryEWarrantOffsetField* pQryEWarrantOffset,
                                            int nRequestID) {
    (void)pQryEWarrantOffset;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryInvestorProductGroupMargin(
    CThostFtdcQryInvestorProductGroupMarginField* pQryInvestorProductGroupMargin, int nRequestID) {
    (void)pQryInvestorProductGroupMargin;
    return Refuse(nRequestID);
}

// Exchange margin-rate queries, plain and adjusted, are refused.
int RefusingTraderApi::ReqQryExchangeMarginRate(
    CThostFtdcQryExchangeMarginRateField* pQryExchangeMarginRate, int nRequestID) {
    (void)pQryExchangeMarginRate;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryExchangeMarginRateAdjust(
    CThostFtdcQryExchangeMarginRateAdjustField* pQryExchangeMarginRateAdjust, int nRequestID) {
    (void)pQryExchangeMarginRateAdjust;
    return Refuse(nRequestID);
}

// Exchange-rate, SecAgent ACID map and product exchange-rate queries are refused.
int RefusingTraderApi::ReqQryExchangeRate(CThostFtdcQryExchangeRateField* pQryExchangeRate,
                                          int nRequestID) {
    (void)pQryExchangeRate;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQrySecAgentACIDMap(CThostFtdcQrySecAgentACIDMapField* pQrySecAgentACIDMap,
                                             int nRequestID) {
    (void)pQrySecAgentACIDMap;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryProductExchRate(CThostFtdcQryProductExchRateField* pQryProductExchRate,
                                             int nRequestID) {
    (void)pQryProductExchRate;
    return Refuse(nRequestID);
}

// The product-group query is refused.
int RefusingTraderApi::ReqQryProductGroup(CThostFtdcQryProductGroupField* pQryProductGroup,
                                          int nRequestID) {
    (void)pQryProductGroup;
    return Refuse(nRequestID);
}

// MM commission-rate queries for instruments and options, and the instrument order commission
// rate, are refused.
int RefusingTraderApi::ReqQryMMInstrumentCommissionRate(
    CThostFtdcQryMMInstrumentCommissionRateField* pQryMMInstrumentCommissionRate, int nRequestID) {
    (void)pQryMMInstrumentCommissionRate;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryMMOptionInstrCommRate(
    CThostFtdcQryMMOptionInstrCommRateField* pQryMMOptionInstrCommRate, int nRequestID) {
    (void)pQryMMOptionInstrCommRate;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryInstrumentOrderCommRate(
    CThostFtdcQryInstrumentOrderCommRateField* pQryInstrumentOrderCommRate, int nRequestID) {
    (void)pQryInstrumentOrderCommRate;
    return Refuse(nRequestID);
}

// Takes the same CThostFtdcQryTradingAccountField as ReqQryTradingAccount and ends the same way,
// in Refuse.
int RefusingTraderApi::ReqQrySecAgentTradingAccount(
    CThostFtdcQryTradingAccountField* pQryTradingAccount, int nRequestID) {
    (void)pQryTradingAccount;
    return Refuse(nRequestID);
}

// SecAgent check-mode and trade-info queries are refused.
int RefusingTraderApi::ReqQrySecAgentCheckMode(
    CThostFtdcQrySecAgentCheckModeField* pQrySecAgentCheckMode, int nRequestID) {
    (void)pQrySecAgentCheckMode;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQrySecAgentTradeInfo(
    CThostFtdcQrySecAgentTradeInfoField* pQrySecAgentTradeInfo, int nRequestID) {
    (void)pQrySecAgentTradeInfo;
    return Refuse(nRequestID);
}

// The option trade-cost and commission-rate queries return Refuse's result.
int RefusingTraderApi::ReqQryOptionInstrTradeCost(
    CThostFtdcQryOptionInstrTradeCostField* pQryOptionInstrTradeCost, int nRequestID) {
    (void)pQryOptionInstrTradeCost;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryOptionInstrCommRate(
    CThostFtdcQryOptionInstrCommRateField* pQryOptionInstrCommRate, int nRequestID) {
    (void)pQryOptionInstrCommRate;
    return Refuse(nRequestID);
}

// Queries for exec orders, for-quotes, quotes and option self-closes are refused, mirroring the
// refused inserts above.
int RefusingTraderApi::ReqQryExecOrder(CThostFtdcQryExecOrderField* pQryExecOrder, int nRequestID) {
    (void)pQryExecOrder;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryForQuote(CThostFtdcQryForQuoteField* pQryForQuote, int nRequestID) {
    (void)pQryForQuote;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryQuote(CThostFtdcQryQuoteField* pQryQuote, int nRequestID) {
    (void)pQryQuote;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryOptionSelfClose(CThostFtdcQryOptionSelfCloseField* pQryOptionSelfClose,
                                             int nRequestID) {
    (void)pQryOptionSelfClose;
    return Refuse(nRequestID);
}

// The invest-unit query is refused.
int RefusingTraderApi::ReqQryInvestUnit(CThostFtdcQryInvestUnitField* pQryInvestUnit,
                                        int nRequestID) {
    (void)pQryInvestUnit;
    return Refuse(nRequestID);
}

// Comb instrument guard and comb action queries are refused.
int RefusingTraderApi::ReqQryCombInstrumentGuard(
    CThostFtdcQryCombInstrumentGuardField* pQryCombInstrumentGuard, int nRequestID) {
    (void)pQryCombInstrumentGuard;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryCombAction(CThostFtdcQryCombActionField* pQryCombAction,
                                        int nRequestID) {
    (void)pQryCombAction;
    return Refuse(nRequestID);
}

// Transfer-serial, account-register and contract-bank queries are refused.
int RefusingTraderApi::ReqQryTransferSerial(CThostFtdcQryTransferSerialField* pQryTransferSerial,
                                            int nRequestID) {
    (void)pQryTransferSerial;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryAccountregister(CThostFtdcQryAccountregisterField* pQryAccountregister,
                                             int nRequestID) {
    (void)pQryAccountregister;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryContractBank(CThostFtdcQryContractBankField* pQryContractBank,
                                          int nRequestID) {
    (void)pQryContractBank;
    return Refuse(nRequestID);
}

// The parked-order queries match the refused parked-order inserts and return Refuse's result.
int RefusingTraderApi::ReqQryParkedOrder(CThostFtdcQryParkedOrderField* pQryParkedOrder,
                                         int nRequestID) {
    (void)pQryParkedOrder;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryParkedOrderAction(
    CThostFtdcQryParkedOrderActionField* pQryParkedOrderAction, int nRequestID) {
    (void)pQryParkedOrderAction;
    return Refuse(nRequestID);
}

// The trading-notice query is refused.
int RefusingTraderApi::ReqQryTradingNotice(CThostFtdcQryTradingNoticeField* pQryTradingNotice,
                                           int nRequestID) {
    (void)pQryTradingNotice;
    return Refuse(nRequestID);
}

// Broker trading params and algos queries are refused.
int RefusingTraderApi::ReqQryBrokerTradingParams(
    CThostFtdcQryBrokerTradingParamsField* pQryBrokerTradingParams, int nRequestID) {
    (void)pQryBrokerTradingParams;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryBrokerTradingAlgos(
    CThostFtdcQryBrokerTradingAlgosField* pQryBrokerTradingAlgos, int nRequestID) {
    (void)pQryBrokerTradingAlgos;
    return Refuse(nRequestID);
}

// The CFMMC token query is refused.
int RefusingTraderApi::ReqQueryCFMMCTradingAccountToken(
    CThostFtdcQueryCFMMCTradingAccountTokenField* pQueryCFMMCTradingAccountToken, int nRequestID) {
    (void)pQueryCFMMCTradingAccountToken;
    return Refuse(nRequestID);
}

// Bank-to-future and future-to-bank transfers both return Refuse's result, and the bank balance
// query after them does too.
int RefusingTraderApi::ReqFromBankToFutureByFuture(CThostFtdcReqTransferField* pReqTransfer,
                                                   int nRequestID) {
    (void)pReqTransfer;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqFromFutureToBankByFuture(CThostFtdcReqTransferField* pReqTransfer,
                                                   int nRequestID) {
    (void)pReqTransfer;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQueryBankAccountMoneyByFuture(
    CThostFtdcReqQueryAccountField* pReqQueryAccount, int nRequestID) {
    (void)pReqQueryAccount;
    return Refuse(nRequestID);
}

// The classified-instrument query is refused.
int RefusingTraderApi::ReqQryClassifiedInstrument(
    CThostFtdcQryClassifiedInstrumentField* pQryClassifiedInstrument, int nRequestID) {
    (void)pQryClassifiedInstrument;
    return Refuse(nRequestID);
}

// The comb promotion parameter query is refused.
int RefusingTraderApi::ReqQryCombPromotionParam(
    CThostFtdcQryCombPromotionParamField* pQryCombPromotionParam, int nRequestID) {
    (void)pQryCombPromotionParam;
    return Refuse(nRequestID);
}

// Both RiskSettle queries are refused.
int RefusingTraderApi::ReqQryRiskSettleInvstPosition(
    CThostFtdcQryRiskSettleInvstPositionField* pQryRiskSettleInvstPosition, int nRequestID) {
    (void)pQryRiskSettleInvstPosition;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryRiskSettleProductStatus(
    CThostFtdcQryRiskSettleProductStatusField* pQryRiskSettleProductStatus, int nRequestID) {
    (void)pQryRiskSettleProductStatus;
    return Refuse(nRequestID);
}

// Each SPBM parameter, portfolio-definition and investor-definition query below returns Refuse's
// result.
int RefusingTraderApi::ReqQrySPBMFutureParameter(
    CThostFtdcQrySPBMFutureParameterField* pQrySPBMFutureParameter, int nRequestID) {
    (void)pQrySPBMFutureParameter;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQrySPBMOptionParameter(
    CThostFtdcQrySPBMOptionParameterField* pQrySPBMOptionParameter, int nRequestID) {
    (void)pQrySPBMOptionParameter;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQrySPBMIntraParameter(
    CThostFtdcQrySPBMIntraParameterField* pQrySPBMIntraParameter, int nRequestID) {
    (void)pQrySPBMIntraParameter;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQrySPBMInterParameter(
    CThostFtdcQrySPBMInterParameterField* pQrySPBMInterParameter, int nRequestID) {
    (void)pQrySPBMInterParameter;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQrySPBMPortfDefinition(
    CThostFtdcQrySPBMPortfDefinitionField* pQrySPBMPortfDefinition, int nRequestID) {
    (void)pQrySPBMPortfDefinition;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQrySPBMInvestorPortfDef(
    CThostFtdcQrySPBMInvestorPortfDefField* pQrySPBMInvestorPortfDef, int nRequestID) {
    (void)pQrySPBMInvestorPortfDef;
    return Refuse(nRequestID);
}

// The investor portfolio margin-ratio query is refused.
int RefusingTraderApi::ReqQryInvestorPortfMarginRatio(
    CThostFtdcQryInvestorPortfMarginRatioField* pQryInvestorPortfMarginRatio, int nRequestID) {
    (void)pQryInvestorPortfMarginRatio;
    return Refuse(nRequestID);
}

// The investor product SPBM detail query is refused.
int RefusingTraderApi::ReqQryInvestorProdSPBMDetail(
    CThostFtdcQryInvestorProdSPBMDetailField* pQryInvestorProdSPBMDetail, int nRequestID) {
    (void)pQryInvestorProdSPBMDetail;
    return Refuse(nRequestID);
}

// SPMM commodity and commodity-group margin queries are refused.
int RefusingTraderApi::ReqQryInvestorCommoditySPMMMargin(
    CThostFtdcQryInvestorCommoditySPMMMarginField* pQryInvestorCommoditySPMMMargin,
    int nRequestID) {
    (void)pQryInvestorCommoditySPMMMargin;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryInvestorCommodityGroupSPMMMargin(
    CThostFtdcQryInvestorCommodityGroupSPMMMarginField* pQryInvestorCommodityGroupSPMMMargin,
    int nRequestID) {
    (void)pQryInvestorCommodityGroupSPMMMargin;
    return Refuse(nRequestID);
}

// SPMM instrument and product parameter queries are refused.
int RefusingTraderApi::ReqQrySPMMInstParam(CThostFtdcQrySPMMInstParamField* pQrySPMMInstParam,
                                           int nRequestID) {
    (void)pQrySPMMInstParam;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQrySPMMProductParam(
    CThostFtdcQrySPMMProductParamField* pQrySPMMProductParam, int nRequestID) {
    (void)pQrySPMMProductParam;
    return Refuse(nRequestID);
}

// The SPBM add-on inter parameter query is refused.
int RefusingTraderApi::ReqQrySPBMAddOnInterParameter(
    CThostFtdcQrySPBMAddOnInterParameterField* pQrySPBMAddOnInterParameter, int nRequestID) {
    (void)pQrySPBMAddOnInterParameter;
    return Refuse(nRequestID);
}

// Each RCAMS query from here down to the investor product RCAMS margin is refused.
int RefusingTraderApi::ReqQryRCAMSCombProductInfo(
    CThostFtdcQryRCAMSCombProductInfoField* pQryRCAMSCombProductInfo, int nRequestID) {
    (void)pQryRCAMSCombProductInfo;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryRCAMSInstrParameter(
    CThostFtdcQryRCAMSInstrParameterField* pQryRCAMSInstrParameter, int nRequestID) {
    (void)pQryRCAMSInstrParameter;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryRCAMSIntraParameter(
    CThostFtdcQryRCAMSIntraParameterField* pQryRCAMSIntraParameter, int nRequestID) {
    (void)pQryRCAMSIntraParameter;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryRCAMSInterParameter(
    CThostFtdcQryRCAMSInterParameterField* pQryRCAMSInterParameter, int nRequestID) {
    (void)pQryRCAMSInterParameter;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryRCAMSShortOptAdjustParam(
    CThostFtdcQryRCAMSShortOptAdjustParamField* pQryRCAMSShortOptAdjustParam, int nRequestID) {
    (void)pQryRCAMSShortOptAdjustParam;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryRCAMSInvestorCombPosition(
    CThostFtdcQryRCAMSInvestorCombPositionField* pQryRCAMSInvestorCombPosition, int nRequestID) {
    (void)pQryRCAMSInvestorCombPosition;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryInvestorProdRCAMSMargin(
    CThostFtdcQryInvestorProdRCAMSMarginField* pQryInvestorProdRCAMSMargin, int nRequestID) {
    (void)pQryInvestorProdRCAMSMargin;
    return Refuse(nRequestID);
}

// RULE parameter queries and the investor product RULE margin query are refused.
int RefusingTraderApi::ReqQryRULEInstrParameter(
    CThostFtdcQryRULEInstrParameterField* pQryRULEInstrParameter, int nRequestID) {
    (void)pQryRULEInstrParameter;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryRULEIntraParameter(
    CThostFtdcQryRULEIntraParameterField* pQryRULEIntraParameter, int nRequestID) {
    (void)pQryRULEIntraParameter;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryRULEInterParameter(
    CThostFtdcQryRULEInterParameterField* pQryRULEInterParameter, int nRequestID) {
    (void)pQryRULEInterParameter;
    return Refuse(nRequestID);
}

int RefusingTraderApi::ReqQryInvestorProdRULEMargin(
    CThostFtdcQryInvestorProdRULEMarginField* pQryInvestorProdRULEMargin, int nRequestID) {
    (void)pQryInvestorProdRULEMargin;
    return Refuse(nRequestID);
}

// The investor portfolio-setting query is refused.
int RefusingTraderApi::ReqQryInvestorPortfSetting(
    CThostFtdcQryInvestorPortfSettingField* pQryInvestorPortfSetting, int nRequestID) {
    (void)pQryInvestorPortfSetting;
    return Refuse(nRequestID);
}

// The info-comm-rec query is refused.
int RefusingTraderApi::ReqQryInvestorInfoCommRec(
    CThostFtdcQryInvestorInfoCommRecField* pQryInvestorInfoCommRec, int nRequestID) {
    (void)pQryInvestorInfoCommRec;
    return Refuse(nRequestID);
}

// The comb-leg query is refused.
int RefusingTraderApi::ReqQryCombLeg(CThostFtdcQryCombLegField* pQryCombLeg, int nRequestID) {
    (void)pQryCombLeg;
    return Refuse(nRequestID);
}

// Offset setting is refused; the cancel below takes the same CThostFtdcInputOffsetSettingField.
int RefusingTraderApi::ReqOffsetSetting(CThostFtdcInputOffsetSettingField* pInputOffsetSetting,
                                        int nRequestID) {
    (void)pInputOffsetSetting;
    return Refuse(nRequestID);
}

// The cancel of an offset setting is refused even when no setting was ever made.
int RefusingTraderApi::ReqCancelOffsetSetting(
    CThostFtdcInputOffsetSettingField* pInputOffsetSetting, int nRequestID) {
    (void)pInputOffsetSetting;
    return Refuse(nRequestID);
}

// The offset-setting query returns Refuse's result.
int RefusingTraderApi::ReqQryOffsetSetting(CThostFtdcQryOffsetSettingField* pQryOffsetSetting,
                                           int nRequestID) {
    (void)pQryOffsetSetting;
    return Refuse(nRequestID);
}

// The market-data side drops name-server and FENS registration just as the trader side does.
void RefusingMdApi::RegisterNameServer(char* pszNsAddress) {
    (void)pszNsAddress;
}

void RefusingMdApi::RegisterFensUserInfo(CThostFtdcFensUserInfoField* pFensUserInfo) {
    (void)pFensUserInfo;
}

// Passes 0 as the request ID because this call carries none. The array and count are not read, so
// a null array or a count of 0 is refused exactly like a full list.
int RefusingMdApi::SubscribeForQuoteRsp(char* ppInstrumentID[], int nCount) {
    (void)ppInstrumentID, (void)nCount;
    return Refuse(0);
}

// Unsubscribing from quote responses is refused the same way, also with request ID 0.
int RefusingMdApi::UnSubscribeForQuoteRsp(char* ppInstrumentID[], int nCount) {
    (void)ppInstrumentID, (void)nCount;
    return Refuse(0);
}

// Market-data logout returns Refuse's result with the caller's request ID.
int RefusingMdApi::ReqUserLogout(CThostFtdcUserLogoutField* pUserLogout, int nRequestID) {
    (void)pUserLogout;
    return Refuse(nRequestID);
}

// The multicast-instrument query is refused.
int RefusingMdApi::ReqQryMulticastInstrument(
    CThostFtdcQryMulticastInstrumentField* pQryMulticastInstrument, int nRequestID) {
    (void)pQryMulticastInstrument;
    return Refuse(nRequestID);
}

}  // namespace ctpsim::detail
