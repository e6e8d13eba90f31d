// Fills in a replay under the exchange's fill model, end to end through the engine: small
// hand-made journals whose right fills are worked out by hand (the queue at a price, latency
// meeting a later book, a cancel racing a fill, sweeping the shown levels, FOK against a thin
// book), and the same fills again for the same journal, model and seed.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine_test_support.h"
#include "journal_format.h"
#include "latency_journal.h"
#include "replay.h"

namespace orvalis {
namespace {

using namespace testing_support;
using Levels = std::vector<std::pair<double, int>>;

// One recorded book of kShfe1 (tick 1, multiplier 10): cumulative volume and turnover, and
// the levels from the best.
struct Book {
    int Volume = 0;
    double Turnover = 0;
    Levels Bids, Asks;
};

// What the strategy does on a quote: send an order (Size != 0) or cancel its last one.
struct Act {
    int AtQuote;
    int Size;
    double Price = 0;
    OrderType Type = OrderType::GFD;
    bool CancelLast = false;
};

// Sends the acts and writes what it sees: "q<k>" per quote, "t<size>@<price>" per fill.
struct Script : Strategy {
    std::vector<Act> Acts;
    Contract C;
    std::string Seen;
    std::vector<Order*> Sent;
    int Quotes = 0;

    void OnQuote(const Quote&) override {
        const int k = Quotes++;
        Seen += fmt::format("q{} ", k);
        for (const Act& a : Acts) {
            if (a.AtQuote != k) continue;
            if (a.CancelLast) {
                Cancel(*Sent.back());
            } else {
                NewOrder o;
                o.Instrument = C;
                o.Size = a.Size;
                o.Price = a.Price;
                o.Type = a.Type;
                Sent.push_back(Insert(o));
            }
        }
    }
    void OnTrade(const Trade& t, const Order&) override {
        Seen += fmt::format("t{}@{} ", t.Size, t.Price);
    }
    // The orders' final states: F filled, C canceled, Q still queuing, other letters else.
    std::string States() const {
        std::string s;
        for (const Order* o : Sent) {
            s += o == nullptr                             ? '-'
                 : o->Status == OrderStatus::Filled       ? 'F'
                 : o->Status == OrderStatus::Canceled     ? 'C'
                 : o->Status == OrderStatus::Queuing      ? 'Q'
                                                          : '?';
        }
        return s;
    }
};

class ReplayFills : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // A contract's first snapshot only fills GetQuote: one live one first, so that every
        // replayed one reaches OnQuote.
        ctpsim::PushQuote(QuoteOf(kShfe1));
        Strategy idle;
        ASSERT_TRUE(RunUntil(idle, [] { return GetQuote(C(kShfe1)).ReceiveTime != 0; }));
    }

    void TearDown() override {
        ctpsim::StopReplay();
        EngineFixture::TearDown();
    }

    // A journal of `books`, 500 ms apart from now on.
    static std::string WriteJournal(const std::vector<Book>& books) {
        const std::string path = TempPath("fills.journal");
        char day[9];
        std::snprintf(day, sizeof day, "%s", TradingDay().c_str());
        const JournalHeader header = MakeJournalHeader(day);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(&header, sizeof header, 1, f);
        const TimePoint start = BeijingNow();
        for (std::size_t i = 0; i < books.size(); ++i) {
            JournalRecord r{};
            r.ReceiveTime = start + static_cast<TimePoint>(i) * 500 * kMillisecond;
            CThostFtdcDepthMarketDataField& d = r.Snapshot;
            std::snprintf(d.InstrumentID, sizeof d.InstrumentID, "%s", kShfe1);
            std::snprintf(d.TradingDay, sizeof d.TradingDay, "%s", day);
            std::snprintf(d.UpdateTime, sizeof d.UpdateTime, "10:00:00");
            d.Volume = books[i].Volume;
            d.Turnover = books[i].Turnover;
            d.LastPrice = 1000;
            d.UpperLimitPrice = 1100;
            d.LowerLimitPrice = 900;
            double* bp[5] = {&d.BidPrice1, &d.BidPrice2, &d.BidPrice3, &d.BidPrice4, &d.BidPrice5};
            double* ap[5] = {&d.AskPrice1, &d.AskPrice2, &d.AskPrice3, &d.AskPrice4, &d.AskPrice5};
            int* bv[5] = {&d.BidVolume1, &d.BidVolume2, &d.BidVolume3, &d.BidVolume4,
                          &d.BidVolume5};
            int* av[5] = {&d.AskVolume1, &d.AskVolume2, &d.AskVolume3, &d.AskVolume4,
                          &d.AskVolume5};
            for (std::size_t k = 0; k < 5; ++k) {
                *bp[k] = *ap[k] = DBL_MAX;
                if (k < books[i].Bids.size()) std::tie(*bp[k], *bv[k]) = books[i].Bids[k];
                if (k < books[i].Asks.size()) std::tie(*ap[k], *av[k]) = books[i].Asks[k];
            }
            std::fwrite(&r, sizeof r, 1, f);
        }
        std::fclose(f);
        return path;
    }

    // Replays `books` through a Script of `acts` under `model`; "<seen> | <states>".
    static std::string Play(const std::vector<Book>& books, const std::vector<Act>& acts,
                            const ctpsim::FillModel& model) {
        const std::string path = WriteJournal(books);
        Script s;
        s.C = C(kShfe1);
        s.Acts = acts;
        EXPECT_EQ(ctpsim::StartReplay({path}, 0.0, false, model),
                  static_cast<std::int64_t>(books.size()));
        EXPECT_TRUE(RunUntil(s, [] { return ctpsim::GetReplayProgress().Done; }, 20'000));
        // Whatever the replay left resting goes, so the next case starts flat.
        for (Order* o : s.Sent) {
            if (o != nullptr && o->Status == OrderStatus::Queuing) Cancel(*o);
        }
        const std::string out = s.Seen + "| " + s.States();
        Strategy idle;
        RunFor(idle, 50);
        return out;
    }

    static ctpsim::FillModel Model(ctpsim::QueueModel queue, std::int64_t entryUs = 0,
                                   std::int64_t responseUs = 0) {
        ctpsim::FillModel m;
        m.Queue = queue;
        m.EntryLatencyUs = entryUs;
        m.ResponseLatencyUs = responseUs;
        return m;
    }
};

constexpr double kMoney = 10;  // kShfe1's multiplier: turnover = price x lots x 10

struct Case {
    const char* Name;
    std::vector<Book> Books;
    std::vector<Act> Acts;
    ctpsim::FillModel Model;
    std::string Expected;
};

TEST_F(ReplayFills, hand_worked_journals_fill_as_worked_out) {
    using ctpsim::QueueModel;
    const Levels ask = {{1001, 10}};
    // A buy at the bid behind 10 lots: 6 trade at the bid (4 left ahead), then 4 (none
    // ahead, nothing reaches it), then 1, which fills it.
    const std::vector<Book> queue = {
        {0, 0, {{1000, 10}}, ask},
        {6, 6 * 1000 * kMoney, {{1000, 4}}, ask},
        {10, 10 * 1000 * kMoney, {{1000, 5}}, ask},
        {11, 11 * 1000 * kMoney, {{1000, 5}}, ask},
    };
    // A FAK buy at 1002 sent on quote 0 against asks at 1001, 1003, then 1002.
    const std::vector<Book> moving = {
        {0, 0, {{999, 5}}, {{1001, 5}}},
        {0, 0, {{999, 5}}, {{1003, 5}}},
        {0, 0, {{999, 5}}, {{1002, 5}}},
        {0, 0, {{999, 5}}, {{1002, 5}}},
    };
    const std::vector<Act> fak = {{0, 1, 1002, OrderType::FAK}};
    // A buy at 1000 inside the spread (nothing ahead), cancelled on the next quote; then 3
    // lots sell at 999, through its price.
    const std::vector<Book> race = {
        {0, 0, {{999, 5}}, {{1001, 5}}},
        {0, 0, {{999, 5}}, {{1001, 5}}},
        {3, 3 * 999 * kMoney, {{999, 2}}, {{1001, 5}}},
        {3, 3 * 999 * kMoney, {{999, 2}}, {{1001, 5}}},
    };
    const std::vector<Act> buyThenCancel = {{0, 1, 1000}, {1, 0, 0, OrderType::GFD, true}};
    // Three ask levels, 9 lots in all, shown twice.
    const Book deep = {0, 0, {{999, 5}}, {{1001, 2}, {1002, 3}, {1003, 4}}};
    const std::vector<Book> sweep = {deep, deep, deep};
    const std::vector<Act> sweeps = {
        {0, 8, 1003, OrderType::FAK},   // 2 + 3 + 3
        {0, 2, 1003, OrderType::FAK},   // the 1 our first order left at 1003
        {0, 1, 1003, OrderType::FOK},   // nothing left in this snapshot
        {1, 10, 1003, OrderType::FOK},  // more than the 9 shown: nothing
        {1, 9, 1003, OrderType::FOK},   // all 9
    };
    // A measured round trip of 1.2 s to the exchange's acceptance: 600 ms each way.
    const std::string measured = TempPath("orders.latency");
    {
        std::FILE* f = std::fopen(measured.c_str(), "wb");
        const LatencyHeader h = MakeLatencyHeader("20260303");
        const LatencyRecord r{BeijingNow(), 1'000'000, 1'200'000'000, 0};
        std::fwrite(&h, sizeof h, 1, f);
        std::fwrite(&r, sizeof r, 1, f);
        std::fclose(f);
    }
    ctpsim::FillModel fromJournal = Model(QueueModel::RiskAverse, 1, 1);
    fromJournal.LatencyJournal = measured;
    const Case cases[] = {
        {"queue: fills once 10 lots traded at the bid", queue, {{0, 1, 1000}},
         Model(QueueModel::RiskAverse), "q0 q1 q2 t1@1000 q3 | F"},
        {"queue: None_ never fills at the bid", queue, {{0, 1, 1000}}, Model(QueueModel::None_),
         "q0 q1 q2 q3 | Q"},
        {"latency 0: the book of that quote", moving, fak, Model(QueueModel::RiskAverse),
         "q0 t1@1001 q1 q2 q3 | F"},
        {"latency 100 ms: the next book", moving, fak, Model(QueueModel::RiskAverse, 100'000),
         "q0 q1 q2 q3 | C"},
        {"latency 600 ms: book k+2", moving, fak, Model(QueueModel::RiskAverse, 600'000),
         "q0 q1 t1@1002 q2 q3 | F"},
        {"600 ms each way from a latency journal", moving, fak, fromJournal,
         "q0 q1 q2 q3 t1@1002 | F"},
        {"answers 300 ms later: after that book's quote", moving, fak,
         Model(QueueModel::RiskAverse, 600'000, 300'000), "q0 q1 q2 t1@1002 q3 | F"},
        {"no latency: the cancel comes first", race, buyThenCancel, Model(QueueModel::RiskAverse),
         "q0 q1 q2 q3 | C"},
        {"300 ms each way: the fill beats the cancel", race, buyThenCancel,
         Model(QueueModel::RiskAverse, 300'000), "q0 q1 t1@1000 q2 q3 | F"},
        {"sweep across three levels, FOK on a thin book", sweep, sweeps,
         Model(QueueModel::RiskAverse),
         "q0 t2@1001 t3@1002 t3@1003 t1@1003 q1 t2@1001 t3@1002 t4@1003 q2 | FCCCF"},
        {"None_: the best level only", sweep, {{0, 8, 1003, OrderType::FAK}},
         Model(QueueModel::None_), "q0 t2@1001 q1 q2 | C"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Play(c.Books, c.Acts, c.Model), c.Expected) << c.Name;
    }
}

// Quotes one lot at the best bid and ask, re-quoting when the best moves: many queues.
struct Quoter : Script {
    Order* Buy = nullptr;
    Order* Sell = nullptr;
    void OnQuote(const Quote& q) override {
        ++Quotes;
        Requote(Buy, 1, q.BidPrice1);
        Requote(Sell, -1, q.AskPrice1);
    }
    void Requote(Order*& o, int size, double price) {
        if (o != nullptr && !o->Terminated()) {
            if (o->Price != price && !o->Canceling) Cancel(*o);
            return;
        }
        NewOrder n;
        n.Instrument = C;
        n.Size = size;
        n.Price = price;
        o = Insert(n);
        Sent.push_back(o);
    }
};

TEST_F(ReplayFills, the_same_journal_model_and_seed_give_the_same_fills) {
    // A random walk of the best prices with random sizes and volume on both sides, from a
    // fixed seed of its own.
    std::vector<Book> books;
    std::uint64_t x = 12345;
    const auto next = [&](int n) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((x >> 33) % static_cast<std::uint64_t>(n));
    };
    int bid = 1000, volume = 0;
    double turnover = 0;
    for (int i = 0; i < 300; ++i) {
        // The best moves one time in three: queues live a few snapshots.
        const int move = next(6);
        bid += move == 0 ? -1 : move == 1 ? 1 : 0;
        const int traded = next(12);
        const double at = bid + next(2);
        volume += traded;
        turnover += traded * at * kMoney;
        books.push_back({volume, turnover, {{bid, 1 + next(20)}, {bid - 1, 1 + next(20)}},
                         {{bid + 1, 1 + next(20)}, {bid + 2, 1 + next(20)}}});
    }
    const std::string path = WriteJournal(books);
    const auto play = [&](ctpsim::QueueModel queue, std::uint64_t seed) {
        ctpsim::FillModel m = Model(queue, 200'000, 100'000);
        m.QueuePower = 3;
        m.Seed = seed;
        Quoter s;
        s.C = C(kShfe1);
        const std::size_t before = ctpsim::GetTrades().size();
        EXPECT_EQ(ctpsim::StartReplay({path}, 0.0, false, m), 300);
        EXPECT_TRUE(RunUntil(s, [] { return ctpsim::GetReplayProgress().Done; }, 20'000));
        for (Order* o : s.Sent) {
            if (o != nullptr && !o->Terminated()) Cancel(*o);
        }
        Strategy idle;
        RunFor(idle, 50);
        std::string fills;
        const std::vector<CThostFtdcTradeField> trades = ctpsim::GetTrades();
        for (std::size_t i = before; i < trades.size(); ++i) {
            const CThostFtdcTradeField& t = trades[i];
            fills += fmt::format("{}{}@{} {} ", t.Direction, t.Volume, t.Price, t.TradeTime);
        }
        return s.Seen + "| " + fills;
    };
    const std::string first = play(ctpsim::QueueModel::Power, 7);
    EXPECT_GT(std::count(first.begin(), first.end(), 't'), 20) << "a fair number of fills";
    EXPECT_EQ(play(ctpsim::QueueModel::Power, 7), first);
    // Log: f(behind) and f(ahead) closer than Power's, so the draws go both ways.
    EXPECT_NE(play(ctpsim::QueueModel::Log, 7), play(ctpsim::QueueModel::Log, 8))
        << "the draws depend on the seed";
}

}  // namespace
}  // namespace orvalis
