// The CTP market-data API: the callback interface a client implements and the API object
// it drives.
//
// Our own declarations of the vendor's classes (SDK 6.7.11), with the vendor's virtual
// methods in the vendor's order. Requests return 0 when sent and non-zero otherwise;
// answers and snapshots come through the callbacks, all on the API object's own thread,
// one at a time, in order. Records handed to a callback live only during the call. As in
// the vendor's SDK, the callback class has no virtual destructor and the API object is
// destroyed only by its Release.
#pragma once

#include "ThostFtdcUserApiStruct.h"

#if defined(_WIN32)
#define MD_API_EXPORT __declspec(dllexport)
#else
#define MD_API_EXPORT __attribute__((visibility("default")))
#endif

// Every callback does nothing unless overridden; see CThostFtdcTraderSpi for the reason
// codes of OnFrontDisconnected.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class CThostFtdcMdSpi {
  public:
    virtual void OnFrontConnected() {}
    virtual void OnFrontDisconnected(int nReason) {}
    virtual void OnHeartBeatWarning(int nTimeLapse) {}
    virtual void OnRspUserLogin(CThostFtdcRspUserLoginField* pRspUserLogin,
                                CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspUserLogout(CThostFtdcUserLogoutField* pUserLogout,
                                 CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspQryMulticastInstrument(
        CThostFtdcMulticastInstrumentField* pMulticastInstrument, CThostFtdcRspInfoField* pRspInfo,
        int nRequestID, bool bIsLast) {}
    virtual void OnRspError(CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {}
    virtual void OnRspSubMarketData(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                                    CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                    bool bIsLast) {}
    virtual void OnRspUnSubMarketData(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                                      CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                      bool bIsLast) {}
    virtual void OnRspSubForQuoteRsp(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                                     CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                     bool bIsLast) {}
    virtual void OnRspUnSubForQuoteRsp(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                                       CThostFtdcRspInfoField* pRspInfo, int nRequestID,
                                       bool bIsLast) {}
    virtual void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* pDepthMarketData) {}
    virtual void OnRtnForQuoteRsp(CThostFtdcForQuoteRspField* pForQuoteRsp) {}
};
#pragma GCC diagnostic pop

class MD_API_EXPORT CThostFtdcMdApi {
  public:
    static CThostFtdcMdApi* CreateFtdcMdApi(const char* pszFlowPath = "",
                                            const bool bIsUsingUdp = false,
                                            const bool bIsMulticast = false,
                                            bool bIsProductionMode = true);
    static const char* GetApiVersion();
    virtual void Release() = 0;
    virtual void Init() = 0;
    virtual int Join() = 0;
    virtual const char* GetTradingDay() = 0;
    virtual void RegisterFront(char* pszFrontAddress) = 0;
    virtual void RegisterNameServer(char* pszNsAddress) = 0;
    virtual void RegisterFensUserInfo(CThostFtdcFensUserInfoField* pFensUserInfo) = 0;
    virtual void RegisterSpi(CThostFtdcMdSpi* pSpi) = 0;
    virtual int SubscribeMarketData(char* ppInstrumentID[], int nCount) = 0;
    virtual int UnSubscribeMarketData(char* ppInstrumentID[], int nCount) = 0;
    virtual int SubscribeForQuoteRsp(char* ppInstrumentID[], int nCount) = 0;
    virtual int UnSubscribeForQuoteRsp(char* ppInstrumentID[], int nCount) = 0;
    virtual int ReqUserLogin(CThostFtdcReqUserLoginField* pReqUserLoginField, int nRequestID) = 0;
    virtual int ReqUserLogout(CThostFtdcUserLogoutField* pUserLogout, int nRequestID) = 0;
    virtual int ReqQryMulticastInstrument(
        CThostFtdcQryMulticastInstrumentField* pQryMulticastInstrument, int nRequestID) = 0;

  protected:
    ~CThostFtdcMdApi() {}
};
