// What the gateway's rooms share: the vendor's fixed-size text fields read and written,
// the pacing of requests the front may refuse for flow control, and the error numbers the
// gateway branches on. For the gateway's own files only.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "clock.h"
#include "ctp_gateway.h"
#include "log.h"

namespace orvalis {

// A fixed-size vendor text field as a view, bounded by the field even without a NUL.
template <std::size_t N>
std::string_view Text(const char (&field)[N]) noexcept {
    return {field, ::strnlen(field, N)};
}

// Copies `text` into a vendor field, cut to the field size minus one and NUL-terminated.
template <std::size_t N>
void Copy(char (&field)[N], std::string_view text) noexcept {
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

inline bool HasError(const CThostFtdcRspInfoField* info) noexcept {
    return info != nullptr && info->ErrorID != 0;
}

// The reference text of an order: the decimal Ref, at most 12 characters. Written by hand:
// it runs for every order, and the digits of an int32 need no formatting machinery.
template <std::size_t N>
void WriteRef(char (&field)[N], std::int32_t ref) noexcept {
    static_assert(N >= 13);
    char digits[12];
    std::size_t n = 0;
    std::uint32_t magnitude =
        ref < 0 ? 0u - static_cast<std::uint32_t>(ref) : static_cast<std::uint32_t>(ref);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // Cleared as a whole first: a fixed-size clear is a few stores, a measured one a call.
    std::memset(field, 0, N);
    std::size_t at = 0;
    if (ref < 0) field[at++] = '-';
    while (n > 0) field[at++] = digits[--n];
}

// Reads like strtoll, saturating instead of overflowing.
inline std::int64_t ReadDecimal(const char* text, std::size_t size, std::int64_t low,
                         std::int64_t high) noexcept {
    std::size_t i = 0;
    while (i < size && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (!negative) {
            value = value > (high - digit) / 10 ? high : value * 10 + digit;
        } else {
            value = value < (low + digit) / 10 ? low : value * 10 - digit;
        }
    }
    return value;
}

// Start-up queries meet the front's flow control (one query at a time, about one a second):
// a refusal (-2, -3, or ErrorID 90 in the answer) is retried after a pause, a bounded
// number of times, and fails the start-up only when the front keeps refusing.
inline constexpr int kQueryTries = 40;
inline constexpr std::int64_t kQueryPauseMillis = 250;
inline constexpr int kErrorNeedRetry = 90;

inline bool FlowControlled(int rc) noexcept {
    return rc == -2 || rc == -3;
}

inline bool NeedsRetry(const CThostFtdcRspInfoField* info) noexcept {
    return info != nullptr && info->ErrorID == kErrorNeedRetry;
}

template <class Send>
int SendPaced(const char* request, Send&& send) {
    int rc = send();
    for (int tries = 1; tries < kQueryTries && FlowControlled(rc); ++tries) {
        // Routine: a real front takes about one query a second, so the position query that
        // follows the instrument answer is often paced. Told, but not as a warning.
        logi("{} refused by flow control ({}), sent again shortly", request, rc);
        SleepMillis(kQueryPauseMillis);
        rc = send();
    }
    return rc;
}

// Exchanges give no ErrorID with a refusal: the engine reports the vendor's "the exchange
// returned an error", so the user sees a non-zero error on every rejected order.
inline constexpr std::int32_t kErrorExchangeRefused = 91;

// Login refusals that do not pass by themselves: wrong user or password (3, 48),
// authentication refused (63, a wrong AppID or AuthCode), logins forbidden after too many
// failures (75). Trying the same credentials again only adds to the front's count.
inline bool LoginRefusedForGood(std::int32_t errorId) noexcept {
    return errorId == 3 || errorId == 48 || errorId == 63 || errorId == 75;
}

static_assert(sizeof(CThostFtdcRspInfoField::ErrorMsg) == kVendorMessageBytes &&
              sizeof(CThostFtdcOrderField::StatusMsg) == kVendorMessageBytes);


// A query of the account's records: zero but for BrokerID and InvestorID, sent paced.
template <class Field, class Send>
int SendAccountQuery(const Config& c, const char* request, Send&& send) {
    Field req{};
    Copy(req.BrokerID, c.BrokerID);
    Copy(req.InvestorID, c.UserID);
    return SendPaced(request, [&] { return send(&req); });
}

}  // namespace orvalis
