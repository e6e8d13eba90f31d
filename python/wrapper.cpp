// The Python module _orvalis: the engine's functions, records and Strategy class.
#include <nanobind/nanobind.h>
#include <nanobind/stl/chrono.h>
#include <nanobind/stl/string.h>

#include "clock.h"
#include "log.h"
#include "orvalis.h"

namespace nb = nanobind;
using namespace orvalis;

namespace {

// The Python log functions record this file as their site, one line per level.
void LogText(log::Level level, const std::string& text) {
    switch (level) {
        case log::INF: ORVALIS_LOG_AT(log::INF, "python/wrapper", 285, "{}", text); break;
        case log::WRN: ORVALIS_LOG_AT(log::WRN, "python/wrapper", 286, "{}", text); break;
        case log::ERR: ORVALIS_LOG_AT(log::ERR, "python/wrapper", 287, "{}", text); break;
        default: ORVALIS_LOG_AT(log::DBG, "python/wrapper", 288, "{}", text); break;
    }
}

}  // namespace

NB_MODULE(_orvalis, m) {
    m.doc() = "Orvalis Python bindings";

    m.def("Now", [] { return ToLocalShownTime(BeijingNow()); }, "当前北京时间");
    m.def("TradingDay", &TradingDay,
          "\n获取当前交易日。\n规则：18:00 前返回当日，否则返回次日，周末顺延至周一。\nReturns:\n\tstr: "
          "交易日，格式 \"yyyyMMdd\"\n");
    m.def("logi", [](const std::string& text) { LogText(log::INF, text); });
    m.def("logw", [](const std::string& text) { LogText(log::WRN, text); });
    m.def("loge", [](const std::string& text) { LogText(log::ERR, text); });
    m.def("logd", [](const std::string& text) { LogText(log::DBG, text); });
}
