// The CTP trading API: the callback interface a client implements and the API object it
// drives.
//
// Our own declarations of the operations the engine uses. Every request takes a record and
// a request id and returns 0 when it was sent, non-zero otherwise (-1 no connection or no
// login, -2 too many requests waiting, -3 too many requests per second); its answer comes
// later through the callbacks. All callbacks of one API object run on that object's own
// thread, one at a time, in order. Records handed to a callback live only during the call.
#pragma once

#include "ThostFtdcUserApiStruct.h"

#if defined(_WIN32)
#define TRADER_API_EXPORT __declspec(dllexport)
#else
#define TRADER_API_EXPORT __attribute__((visibility("default")))
#endif

class CThostFtdcTraderSpi {
  public:
    // The connection to the front is up (also after a reconnection).
    virtual void OnFrontConnected() {}

    // The connection is down; the API tries to reconnect by itself.
    // nReason: 0x1001 read failure, 0x1002 write failure, 0x2001 heartbeat timeout,
    // 0x2002 heartbeat send failure, 0x2003 bad message.
    virtual void OnFrontDisconnected(int nReason) { (void)nReason; }

    virtual void OnHeartBeatWarning(int nTimeLapse) { (void)nTimeLapse; }

    virtual void OnRspAuthenticate(CThostFtdcRspAuthenticateField* pRspAuthenticateField,
                                   CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
        (void)pRspAuthenticateField, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }

    virtual void OnRspUserLogin(CThostFtdcRspUserLoginField* pRspUserLogin,
                                CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
        (void)pRspUserLogin, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }

    virtual void OnRspUserLogout(CThostFtdcUserLogoutField* pUserLogout,
                                 CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
        (void)pUserLogout, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }

    virtual void OnRspSettlementInfoConfirm(
        CThostFtdcSettlementInfoConfirmField* pSettlementInfoConfirm,
        CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
        (void)pSettlementInfoConfirm, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }

    virtual void OnRspQryInstrument(CThostFtdcInstrumentField* pInstrument,
                                    CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                    bool bIsLast) {
        (void)pInstrument, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }

    virtual void OnRspQryInvestorPosition(CThostFtdcInvestorPositionField* pInvestorPosition,
                                          CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                          bool bIsLast) {
        (void)pInvestorPosition, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }

    // The broker refused an order (only refusals are answered here).
    virtual void OnRspOrderInsert(CThostFtdcInputOrderField* pInputOrder,
                                  CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
        (void)pInputOrder, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }

    // The broker refused a cancel (only refusals are answered here).
    virtual void OnRspOrderAction(CThostFtdcInputOrderActionField* pInputOrderAction,
                                  CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
        (void)pInputOrderAction, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }

    virtual void OnRspError(CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
        (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }

    // An order of the account changed state (any session of the account).
    virtual void OnRtnOrder(CThostFtdcOrderField* pOrder) { (void)pOrder; }

    // An order of the account was filled (any session of the account).
    virtual void OnRtnTrade(CThostFtdcTradeField* pTrade) { (void)pTrade; }

    // A refused order, told to every session of the account.
    virtual void OnErrRtnOrderInsert(CThostFtdcInputOrderField* pInputOrder,
                                     CThostFtdcRspInfoField* pRspInfo) {
        (void)pInputOrder, (void)pRspInfo;
    }

    // A refused cancel, told to every session of the account.
    virtual void OnErrRtnOrderAction(CThostFtdcOrderActionField* pOrderAction,
                                     CThostFtdcRspInfoField* pRspInfo) {
        (void)pOrderAction, (void)pRspInfo;
    }

    // Recovery queries, funds and instrument status.
    virtual void OnRspQryOrder(CThostFtdcOrderField* pOrder, CThostFtdcRspInfoField* pRspInfo,
                               int nRequestID, bool bIsLast) {
        (void)pOrder, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }
    virtual void OnRspQryTrade(CThostFtdcTradeField* pTrade, CThostFtdcRspInfoField* pRspInfo,
                               int nRequestID, bool bIsLast) {
        (void)pTrade, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }
    virtual void OnRspQryTradingAccount(CThostFtdcTradingAccountField* pTradingAccount,
                                        CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                        bool bIsLast) {
        (void)pTradingAccount, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }
    virtual void OnRtnInstrumentStatus(CThostFtdcInstrumentStatusField* pInstrumentStatus) {
        (void)pInstrumentStatus;
    }

    virtual ~CThostFtdcTraderSpi() = default;
};

class TRADER_API_EXPORT CThostFtdcTraderApi {
  public:
    // A new API object; pszFlowPath is the folder of its flow files.
    static CThostFtdcTraderApi* CreateFtdcTraderApi(const char* pszFlowPath = "",
                                                    bool bIsProductionMode = true);

    // The library's version text.
    static const char* GetApiVersion();

    // Stops the callback thread, waits for a running callback to end and deletes the
    // object. No callback runs after it returns.
    virtual void Release() = 0;

    // Starts the callback thread and the connection to the registered front.
    virtual void Init() = 0;

    // Blocks until the object is released; returns 0.
    virtual int Join() = 0;

    // The trading day of the login, "yyyyMMdd".
    virtual const char* GetTradingDay() = 0;

    // pszFrontAddress: "tcp://host:port".
    virtual void RegisterFront(char* pszFrontAddress) = 0;

    virtual void RegisterSpi(CThostFtdcTraderSpi* pSpi) = 0;

    virtual void SubscribePrivateTopic(THOST_TE_RESUME_TYPE nResumeType) = 0;
    virtual void SubscribePublicTopic(THOST_TE_RESUME_TYPE nResumeType) = 0;

    virtual int ReqAuthenticate(CThostFtdcReqAuthenticateField* pReqAuthenticateField,
                                int nRequestID) = 0;
    virtual int ReqUserLogin(CThostFtdcReqUserLoginField* pReqUserLoginField, int nRequestID) = 0;
    virtual int ReqSettlementInfoConfirm(
        CThostFtdcSettlementInfoConfirmField* pSettlementInfoConfirm, int nRequestID) = 0;
    virtual int ReqQryInstrument(CThostFtdcQryInstrumentField* pQryInstrument, int nRequestID) = 0;
    virtual int ReqQryInvestorPosition(CThostFtdcQryInvestorPositionField* pQryInvestorPosition,
                                       int nRequestID) = 0;
    virtual int ReqOrderInsert(CThostFtdcInputOrderField* pInputOrder, int nRequestID) = 0;
    virtual int ReqOrderAction(CThostFtdcInputOrderActionField* pInputOrderAction,
                               int nRequestID) = 0;

    // Recovery queries and funds.
    virtual int ReqQryOrder(CThostFtdcQryOrderField* pQryOrder, int nRequestID) = 0;
    virtual int ReqQryTrade(CThostFtdcQryTradeField* pQryTrade, int nRequestID) = 0;
    virtual int ReqQryTradingAccount(CThostFtdcQryTradingAccountField* pQryTradingAccount,
                                     int nRequestID) = 0;

  protected:
    // Only Release deletes the object.
    virtual ~CThostFtdcTraderApi() = default;
};
