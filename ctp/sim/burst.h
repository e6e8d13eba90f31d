// Quote bursts: snapshots prepared under the world's lock, then handed to one market-data
// session's OnRtnDepthMarketData at full speed on its callback thread.
//
// Each job owns its table, so delivery touches no shared state but the stamp log: per
// snapshot it patches Volume and Turnover in place, takes an optional stamp and makes one
// virtual call — no allocation, no lock. A job counts as pending in the world from its
// making to its destruction (delivered, or dropped by a Release), which WaitQuoteBursts
// waits on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ThostFtdcMdApi.h"
#include "callback_thread.h"
#include "world.h"

namespace ctpsim::detail {

struct BurstJob {
    explicit BurstJob(World& w);
    ~BurstJob();
    BurstJob(const BurstJob&) = delete;
    BurstJob& operator=(const BurstJob&) = delete;

    // Hands the snapshots over; stops early when `thread` is stopping.
    void Deliver(CThostFtdcMdSpi& spi, const CallbackThread& thread);

    static constexpr std::size_t kVariants = 64;  // price variants per code, a power of two

    World& Owner;
    std::int64_t Count = 0;
    std::size_t Codes = 0;                              // entries of the code cycle
    std::vector<CThostFtdcDepthMarketDataField> Table;  // Codes x kVariants
    std::vector<double> Notional;                       // price x multiplier, per table row
    std::vector<std::size_t> Slot;                      // code entry -> distinct instrument
    std::vector<char> Wanted;                           // code entry subscribed by the session
    std::vector<int> Volume;                            // running, per distinct instrument
    std::vector<double> Turnover;
};

// Prepares and queues a burst for every logged-in market-data session subscribed to any of
// the codes, and moves the world's markets to where the burst leaves them. Returns the
// number of snapshots queued in all. Throws std::invalid_argument for an unknown code.
std::int64_t QueueBursts(World& w, const std::vector<std::string>& codes, std::int64_t count);

}  // namespace ctpsim::detail
