// Where the vendor's API objects keep their flow files.
//
// The vendor's libraries write DialogRsp.con, QueryRsp.con, TradingDay.con (and, for
// trading, Private.con and Public.con) under the path given at creation, used as a prefix
// of the file names; a folder in that path that does not exist makes the library crash.
// Each session gets its own place, so that the two sessions never share these files.
#pragma once

#include <string>

namespace orvalis {

// The path to hand to CreateFtdc*Api for `session` ("trade" or "market"): with an empty
// `base`, the working directory with the file names prefixed "<session>_"; otherwise the
// folder "<base>/<session>/", created when missing. Throws std::runtime_error "cannot create
// flow folder {}: {}" with the folder and the cause.
std::string FlowPathFor(const std::string& base, const char* session);

}  // namespace orvalis
