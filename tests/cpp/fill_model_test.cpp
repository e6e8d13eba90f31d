// The simulated exchange's fill model in pieces: trades inferred from two snapshots (sides,
// levels, turnover conventions, a new day), a resting order's queue under each model, and
// latencies taken from an order latency journal.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "inferred_trades.h"
#include "latency_journal.h"
#include "latency_reader.h"
#include "queue_position.h"

namespace ctpsim::detail {
namespace {

// A snapshot of day `day` with cumulative `volume` and `turnover` and the given levels
// (price, lots) from the best.
CThostFtdcDepthMarketDataField Snap(const char* day, int volume, double turnover,
                                    std::vector<std::pair<double, int>> bids,
                                    std::vector<std::pair<double, int>> asks) {
    CThostFtdcDepthMarketDataField d{};
    std::snprintf(d.TradingDay, sizeof d.TradingDay, "%s", day);
    d.Volume = volume;
    d.Turnover = turnover;
    double* bp[5] = {&d.BidPrice1, &d.BidPrice2, &d.BidPrice3, &d.BidPrice4, &d.BidPrice5};
    double* ap[5] = {&d.AskPrice1, &d.AskPrice2, &d.AskPrice3, &d.AskPrice4, &d.AskPrice5};
    int* bv[5] = {&d.BidVolume1, &d.BidVolume2, &d.BidVolume3, &d.BidVolume4, &d.BidVolume5};
    int* av[5] = {&d.AskVolume1, &d.AskVolume2, &d.AskVolume3, &d.AskVolume4, &d.AskVolume5};
    for (int k = 0; k < 5; ++k) {
        *bp[k] = *ap[k] = DBL_MAX;
        if (k < static_cast<int>(bids.size())) std::tie(*bp[k], *bv[k]) = bids[k];
        if (k < static_cast<int>(asks.size())) std::tie(*ap[k], *av[k]) = asks[k];
    }
    return d;
}

struct Inference {
    const char* Name;
    CThostFtdcDepthMarketDataField Before, After;
    double Multiple;
    bool Compared;
    std::vector<int> Bid, Ask;  // lots per earlier level
};

TEST(InferredTrades, split_by_the_average_and_attributed_to_levels) {
    const auto book = [](const char* day, int v, double t, double bestBid = 1000) {
        return Snap(day, v, t, {{bestBid, 10}, {bestBid - 1, 10}, {bestBid - 2, 10}},
                    {{bestBid + 1, 10}, {bestBid + 2, 10}});
    };
    const char* d = "20260303";
    const Inference cases[] = {
        {"all at the bid", book(d, 100, 1e6), book(d, 110, 1e6 + 10 * 1000 * 10), 10, true,
         {10, 0, 0}, {0, 0}},
        {"all at the ask", book(d, 100, 1e6), book(d, 110, 1e6 + 10 * 1001 * 10), 10, true,
         {0, 0, 0}, {10, 0}},
        {"at the mid, half each", book(d, 100, 1e6), book(d, 110, 1e6 + 10 * 1000.5 * 10), 10,
         true, {5, 0, 0}, {5, 0}},
        {"a quarter of the way up", book(d, 100, 1e6), book(d, 108, 1e6 + 8 * 1000.25 * 10), 10,
         true, {6, 0, 0}, {2, 0}},
        // 25 sold through two levels that are gone: 10 + 10, the rest at the new best.
        {"through the levels the book lost", book(d, 100, 1e6),
         book(d, 125, 1e6 + (10 * 1000 + 10 * 999 + 5 * 998) * 10, 998), 10, true, {10, 10, 5},
         {0, 0}},
        {"refilled: all at the best still shown", book(d, 100, 1e6),
         book(d, 125, 1e6 + 25 * 999.2 * 10), 10, true, {25, 0, 0}, {0, 0}},
        // CZCE: turnover is money there too (multiplier 5)...
        {"CZCE turnover in money", book(d, 100, 1e6), book(d, 110, 1e6 + 10 * 1001 * 5), 5, true,
         {0, 0, 0}, {10, 0}},
        // ...and turnover counted without the multiplier reads the same.
        {"turnover without the multiplier", book(d, 100, 1e6), book(d, 110, 1e6 + 10 * 1001), 5,
         true, {0, 0, 0}, {10, 0}},
        {"no turnover: the mid", book(d, 100, 1e6), book(d, 110, 1e6), 10, true, {5, 0, 0},
         {5, 0}},
        {"nothing traded", book(d, 100, 1e6), book(d, 100, 1e6), 10, false, {0, 0, 0}, {0, 0}},
        {"a new trading day", book(d, 100, 1e6), book("20260304", 110, 1e6 + 1e5), 10, false,
         {0, 0, 0}, {0, 0}},
        {"volume reset", book(d, 100, 1e6), book(d, 4, 4e4), 10, false, {0, 0, 0}, {0, 0}},
    };
    for (const Inference& c : cases) {
        ShownBook was, now;
        ReadShownBook(c.Before, 1.0, 5, was);
        ReadShownBook(c.After, 1.0, 5, now);
        TradedLevels t;
        EXPECT_EQ(InferTrades(c.Before, was, c.After, now, 1.0, c.Multiple, t), c.Compared)
            << c.Name;
        EXPECT_EQ(std::vector<int>(t.Bid, t.Bid + 3), c.Bid) << c.Name;
        EXPECT_EQ(std::vector<int>(t.Ask, t.Ask + 2), c.Ask) << c.Name;
    }
}

struct QueueCase {
    const char* Name;
    QueueModel Model;
    std::int64_t Ahead;
    LevelChange Change;
    std::int64_t AheadAfter;
    int Reach;
};

TEST(QueuePosition, trades_come_off_the_front_and_the_shown_quantity_caps_it) {
    const QueueCase cases[] = {
        {"trades shorten the queue", QueueModel::RiskAverse, 10, {10, 4, true, 6, 0}, 4, 0},
        {"the rest of the trades reach it", QueueModel::RiskAverse, 4, {4, 1, true, 7, 0}, 0, 3},
        // 5 lots joined behind and left again: nothing moves under RiskAverse.
        {"a cancel behind it", QueueModel::RiskAverse, 10, {15, 10, true, 0, 0}, 10, 0},
        {"never above the shown", QueueModel::RiskAverse, 10, {10, 3, true, 0, 0}, 3, 0},
        {"volume beyond its price: the level is gone", QueueModel::RiskAverse, 10,
         {10, 0, true, 2, 5}, 0, 0},
        {"beyond the shown levels: unseen", QueueModel::RiskAverse, 10, {0, 0, false, 0, 0}, 10,
         0},
    };
    for (const QueueCase& c : cases) {
        FillModel model;
        model.Queue = c.Model;
        QueueDraw draw(1);
        std::int64_t ahead = c.Ahead;
        EXPECT_EQ(AdvanceQueue(model, draw, ahead, c.Change), c.Reach) << c.Name;
        EXPECT_EQ(ahead, c.AheadAfter) << c.Name;
    }
    // Through: 2 at its price and 5 beyond, 10 ahead: the level was swept, 0 ahead; what
    // reaches it is what passed the 10 ahead.
    FillModel model;
    QueueDraw draw;
    std::int64_t ahead = 3;
    EXPECT_EQ(AdvanceQueue(model, draw, ahead, {10, 0, true, 2, 5}), 4);
    EXPECT_EQ(ahead, 0);
}

TEST(QueuePosition, a_cancel_moves_it_with_the_models_probability_over_seeded_runs) {
    // 10 ahead, 5 behind; the 5 shown lots that leave without a trade come from ahead with
    // probability f(5) / (f(5) + f(10)).
    struct Model {
        QueueModel Queue;
        double Power;
        double Share;
    };
    const Model models[] = {
        {QueueModel::Power, 2, 25.0 / (25 + 100)},
        {QueueModel::Power, 3, 125.0 / (125 + 1000)},
        {QueueModel::Log, 2, std::log(6.0) / (std::log(6.0) + std::log(11.0))},
    };
    constexpr int kRuns = 20000;
    for (const Model& m : models) {
        FillModel model;
        model.Queue = m.Queue;
        model.QueuePower = m.Power;
        EXPECT_NEAR(AheadShare(model, 10, 5), m.Share, 1e-12);
        int advanced = 0;
        QueueDraw draw(42);
        for (int run = 0; run < kRuns; ++run) {
            std::int64_t ahead = 10;
            AdvanceQueue(model, draw, ahead, {15, 10, true, 0, 0});
            ASSERT_TRUE(ahead == 10 || ahead == 5) << ahead;
            advanced += ahead == 5;
        }
        // Four standard deviations of the binomial count.
        const double sd = std::sqrt(kRuns * m.Share * (1 - m.Share));
        EXPECT_NEAR(advanced, kRuns * m.Share, 4 * sd) << m.Power;
    }
    // A fall larger than the lots behind takes the excess from ahead whatever the draw.
    FillModel power;
    power.Queue = QueueModel::Power;
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        QueueDraw draw(seed);
        std::int64_t ahead = 10;
        AdvanceQueue(power, draw, ahead, {15, 7, true, 0, 0});
        EXPECT_TRUE(ahead == 7 || ahead == 2) << ahead;
    }
}

TEST(LatencyJournal, interpolated_by_send_time_and_refused_when_damaged) {
    using orvalis::kSecond;
    constexpr orvalis::TimePoint t0 = 20515LL * orvalis::kDay;
    // One-way: half the measured time to the exchange's acceptance, in 100 ns ticks.
    const LatencyTable table =
        LatencyTable::FromPoints({{t0, 2'000'000}, {t0 + 5, -1}, {t0 + 10 * kSecond, 4'000'000}});
    EXPECT_EQ(table.OneWay(t0 - kSecond), 10'000);  // before the first: the first
    EXPECT_EQ(table.OneWay(t0), 10'000);
    EXPECT_EQ(table.OneWay(t0 + 5 * kSecond), 15'000);  // -1 passed over
    EXPECT_EQ(table.OneWay(t0 + 20 * kSecond), 20'000);  // after the last: the last

    const std::string path = orvalis::testing_support::TempPath("orders.latency");
    const auto write = [&](std::vector<orvalis::LatencyRecord> records, bool goodHeader = true) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        orvalis::LatencyHeader h = orvalis::MakeLatencyHeader("20260303");
        if (!goodHeader) h.Version = 99;
        std::fwrite(&h, sizeof h, 1, f);
        for (const auto& r : records) std::fwrite(&r, sizeof r, 1, f);
        std::fputs("cut", f);  // a cut-short last record is skipped
        std::fclose(f);
    };
    write({{t0, 100, 3'000'000, 0}, {t0 + kSecond, -1, -1, 0}});
    EXPECT_EQ(LatencyTable::Read(path).OneWay(t0 + 9 * kSecond), 15'000);
    struct Damage {
        std::vector<orvalis::LatencyRecord> Records;
        bool GoodHeader;
        const char* Says;
    };
    const Damage damaged[] = {
        {{{t0, 1, 1, 0}}, false, "latency journal version 99"},
        {{{t0, 1, 1, 0}, {t0 - 1, 1, 1, 0}}, true, "record 1 (byte 96) has send time"},
        {{{0, 1, 1, 0}}, true, "record 0 (byte 64) has send time 0, outside"},
        {{{t0, 1, -5, 0}}, true, "record 0 (byte 64) has latencies 1 ns and -5 ns"},
        {{{t0, -1, -1, 0}}, true, "no order with a measured acceptance"},
    };
    for (const Damage& d : damaged) {
        write(d.Records, d.GoodHeader);
        try {
            LatencyTable::Read(path);
            ADD_FAILURE() << d.Says;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(d.Says), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace ctpsim::detail
