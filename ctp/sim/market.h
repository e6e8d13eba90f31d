// Each instrument's simulated market: the day's limits, a one-level book that moves by a
// random walk in whole ticks, the day's volume, turnover and open interest, and the depth
// snapshots made from it. All functions expect the world's lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ThostFtdcUserApiStruct.h"
#include "clock.h"
#include "world.h"

namespace ctpsim::detail {

inline double PriceOf(const Instrument& ins, std::int64_t ticks) {
    return static_cast<double>(ticks) * ins.Info.PriceTick;
}

// The nearest whole number of ticks to `price`.
std::int64_t NearestTicks(const Instrument& ins, double price);

// True when `price` is a whole number of ticks (within rounding noise); `ticks` is set.
bool ExactTicks(const Instrument& ins, double price, std::int64_t& ticks);

// Starts the instrument's day at `preTicks`: limits, bid at it, ask one tick above.
void InitMarket(World& w, Instrument& ins, std::int64_t preTicks);

// New shown sizes at the best levels, all of them available to fills again.
void RenewLevels(World& w, Instrument& ins);

// One random-walk step of the book, with some market volume traded at the new last price.
void StepMarket(World& w, Instrument& ins);

// A trade of `lots` at `ticks` moves last, high, low, volume, turnover and open interest.
void RecordTrade(Instrument& ins, int lots, std::int64_t ticks, bool opens);

// The depth snapshot of the instrument's market at `now`.
void FillSnapshot(const World& w, const Instrument& ins, orvalis::TimePoint now,
                  CThostFtdcDepthMarketDataField& out);

// Sends the current snapshots of these instruments to their subscribers.
void PublishQuotes(World& w, const std::vector<std::size_t>& instruments);

// One automatic-quote step: every instrument subscribed by a logged-in market-data session,
// or holding resting orders, moves one step; resting orders it crosses fill; subscribers
// get their snapshots.
void AutoQuoteStep(World& w);

}  // namespace ctpsim::detail
