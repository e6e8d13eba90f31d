// The replay job: the snapshots of an armed replay and their delivery (see replay.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ThostFtdcMdApi.h"
#include "fill_model.h"
#include "journal_format.h"
#include "journal_reader.h"
#include "replay_feed.h"

namespace ctpsim::detail {

class MdSession;
class World;

struct ReplayJob {
    std::vector<Journal> Journals;                      // mapped; Records point into them
    std::vector<const orvalis::JournalRecord*> Records;  // merged, in delivery order
    double Speed = 0;                             // 0: as fast as the engine takes them
    bool InterruptAtEnd = true;
    FillModel Fills;
    bool Started = false;   // replay.cpp's mutex
    bool Finished = false;  // replay.cpp's mutex
    std::atomic<bool> Stopped{false};
    std::atomic<std::int64_t> Delivered{0};
    MdSession* Session = nullptr;  // whose subscription started it; set before it runs
    // Set on the session's callback thread once every quote it was given before the replay
    // started has been delivered: from then on Step is the session's only sender.
    std::atomic<bool> SessionQuiet{false};

    // The engine's main loop's, through the feed's Step (replay.cpp's step lock held).
    std::size_t Next = 0;  // the record to apply next
    bool Held = false;     // Records[Next - 1] is applied, its delivery waits for its fills
    bool Begun = false;    // Begin and Origin are set
    std::chrono::steady_clock::time_point Begin;  // when the first event was taken (paced)
    orvalis::TimePoint Origin = 0;                // history's time of that event

    // Moves on by one snapshot (replay_feed.h): applies the next record to the world, or
    // hands the applied one to the session's engine.
    orvalis::ReplayStep Step();
};

// Starts the armed replay, if any, on this session (world lock held): after its
// subscription, the first session to subscribe takes it.
void StartArmedReplay(World& w, MdSession& session);

}  // namespace ctpsim::detail
