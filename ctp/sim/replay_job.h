// The replay job: the snapshots of an armed replay and their delivery (see replay.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "ThostFtdcMdApi.h"
#include "journal_format.h"

namespace ctpsim::detail {

class MdSession;
class World;

struct ReplayJob {
    std::vector<orvalis::JournalRecord> Records;  // merged, in delivery order
    double Speed = 0;                             // 0: as fast as the engine takes them
    bool InterruptAtEnd = true;
    bool Started = false;   // replay.cpp's mutex
    bool Finished = false;  // replay.cpp's mutex
    std::atomic<bool> Stopped{false};
    std::atomic<std::int64_t> Delivered{0};

    // Runs on the session's callback thread: the whole replay, one snapshot at a time.
    void Deliver(MdSession& session, CThostFtdcMdSpi& spi);
};

// Starts the armed replay, if any, on this session (world lock held): after its
// subscription, the first session to subscribe takes it.
void StartArmedReplay(World& w, MdSession& session);

}  // namespace ctpsim::detail
