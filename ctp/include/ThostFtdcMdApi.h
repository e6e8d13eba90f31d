// The CTP market-data API: the callback interface a client implements and the API object
// it drives.
//
// Our own declarations of the operations the engine uses. Requests return 0 when sent and
// non-zero otherwise; answers and snapshots come through the callbacks, all on the API
// object's own thread, one at a time, in order. Records handed to a callback live only
// during the call.
#pragma once

#include "ThostFtdcUserApiStruct.h"

#if defined(_WIN32)
#define MD_API_EXPORT __declspec(dllexport)
#else
#define MD_API_EXPORT __attribute__((visibility("default")))
#endif

class CThostFtdcMdSpi {
  public:
    virtual void OnFrontConnected() {}

    // See CThostFtdcTraderSpi::OnFrontDisconnected for the reason codes.
    virtual void OnFrontDisconnected(int nReason) { (void)nReason; }

    virtual void OnHeartBeatWarning(int nTimeLapse) { (void)nTimeLapse; }

    virtual void OnRspUserLogin(CThostFtdcRspUserLoginField* pRspUserLogin,
                                CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
        (void)pRspUserLogin, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }

    virtual void OnRspUserLogout(CThostFtdcUserLogoutField* pUserLogout,
                                 CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
        (void)pUserLogout, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }

    virtual void OnRspError(CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
        (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }

    // One answer per code of a subscription; bIsLast on the last code.
    virtual void OnRspSubMarketData(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                                    CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                    bool bIsLast) {
        (void)pSpecificInstrument, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }

    virtual void OnRspUnSubMarketData(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                                      CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                      bool bIsLast) {
        (void)pSpecificInstrument, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }

    virtual void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* pDepthMarketData) {
        (void)pDepthMarketData;
    }

    virtual ~CThostFtdcMdSpi() = default;
};

class MD_API_EXPORT CThostFtdcMdApi {
  public:
    // A new API object; pszFlowPath is the folder of its flow files.
    static CThostFtdcMdApi* CreateFtdcMdApi(const char* pszFlowPath = "",
                                            const bool bIsUsingUdp = false,
                                            const bool bIsMulticast = false,
                                            bool bIsProductionMode = true);

    // The library's version text.
    static const char* GetApiVersion();

    // Stops the callback thread, waits for a running callback to end and deletes the
    // object. No callback runs after it returns.
    virtual void Release() = 0;

    virtual void Init() = 0;

    // Blocks until the object is released; returns 0.
    virtual int Join() = 0;

    virtual const char* GetTradingDay() = 0;

    virtual void RegisterFront(char* pszFrontAddress) = 0;

    virtual void RegisterSpi(CThostFtdcMdSpi* pSpi) = 0;

    virtual int ReqUserLogin(CThostFtdcReqUserLoginField* pReqUserLoginField, int nRequestID) = 0;

    // ppInstrumentID: nCount code texts.
    virtual int SubscribeMarketData(char* ppInstrumentID[], int nCount) = 0;
    virtual int UnSubscribeMarketData(char* ppInstrumentID[], int nCount) = 0;

  protected:
    // Only Release deletes the object.
    virtual ~CThostFtdcMdApi() = default;
};
