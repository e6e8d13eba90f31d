// The response-info records of refusals.
#include "rsp_info.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "ctpsim.h"
#include "text.h"
#include "vendor_texts.h"

namespace ctpsim::detail {

namespace {

const char* MessageOf(int errorID) {
    for (const ErrorPrompt& p : kErrorPrompts) {
        if (p.ErrorID == errorID) return p.Text;
    }
    return kUnknownErrorPrompt;
}

// Texts set by SetErrorText. A lock of their own: RspInfoOf runs both with and without the
// world's lock held, and takes nothing else while holding this one.
std::mutex g_textsMutex;
std::map<int, std::string> g_texts;

}  // namespace

CThostFtdcRspInfoField RspInfoOf(int errorID) {
    CThostFtdcRspInfoField info{};
    info.ErrorID = errorID;
    {
        std::lock_guard<std::mutex> lock(g_textsMutex);
        const auto set = g_texts.find(errorID);
        if (set != g_texts.end()) {
            CopyText(info.ErrorMsg, set->second);
            return info;
        }
    }
    CopyText(info.ErrorMsg, MessageOf(errorID));
    return info;
}

void ClearErrorTexts() {
    std::lock_guard<std::mutex> lock(g_textsMutex);
    g_texts.clear();
}

}  // namespace ctpsim::detail

namespace ctpsim {

void SetErrorText(int errorId, const std::string& message) {
    if (errorId == 0) throw std::invalid_argument("SetErrorText: ErrorID 0 is success");
    std::lock_guard<std::mutex> lock(detail::g_textsMutex);
    detail::g_texts[errorId] = message.substr(0, sizeof(CThostFtdcRspInfoField::ErrorMsg) - 1);
}

std::string ErrorText(int errorId) {
    const CThostFtdcRspInfoField info = detail::RspInfoOf(errorId);
    return std::string(detail::Text(info.ErrorMsg));
}

}  // namespace ctpsim
