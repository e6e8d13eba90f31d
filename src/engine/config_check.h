// ConfigCheck: what InitEngine and MakeCache refuse in a Config before anything starts.
//
// A text field goes to the front in a fixed-size vendor field, which would cut it without a
// word: "sim\0user" would log in as "sim", a long UserID as its first bytes, both another
// account. So a field is refused when it holds a NUL byte or is longer than the vendor's
// field (UserID goes into InvestorID as well, whose 12 bytes are the smaller). The paths
// (LogPath, CachePath, FlowPath, RecordPath) and the front addresses reach the system and
// the vendor's library as C strings, whole: only a NUL byte would cut them; their length is
// for the system to judge.
//
// MaxOrderCount reserves the memory of every order at start-up, so it is bounded: a value
// beyond kMaxOrderCount would ask the system for memory it may promise and never give
// (the out-of-memory killer, not an error, would answer).
#pragma once

#include <cstdint>

#include "orvalis.h"

namespace orvalis {

// The most orders one process may send: five orders a second through every trading hour of
// a day, night session included, come to under 200,000, and a busy day sends far fewer. At
// this ceiling start-up reserves about 120 MB (order records, risk links, the gateway's keys).
inline constexpr std::int32_t kMaxOrderCount = 1'000'000;

// Throws std::runtime_error naming the first field that cannot be used as given, and why.
void CheckConfig(const Config& config);

}  // namespace orvalis
