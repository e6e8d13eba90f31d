// Placeholder until the asynchronous logger lands.
#include "log.h"

namespace orvalis::log {
std::uint8_t Threshold = INF;
void SetLogFile(const std::string&) {}
void SetHeaderPattern(std::string_view) {}
void StartPollingThread(std::int64_t) {}
void StopPollingThread() {}
void Poll(bool) {}
}  // namespace orvalis::log
