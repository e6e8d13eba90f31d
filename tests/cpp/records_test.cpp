// The records' derived values and their text forms in the log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "contract_table.h"
#include "orvalis.h"
#include "record_format.h"

namespace orvalis {
namespace {

// Each test starts from a table holding only the two contracts added here, so the indices 1 and 2
// that rb and index use stay fixed.
class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetContractTableForTest();
        AddContract("rb2605", Market::SHFE, 1.0, 10);  // index 1
        AddContract("IF2601", Market::CFFEX, 0.2, 300);  // index 2
    }
    const Contract rb{1};
    const Contract index{2};
};

// ToTicks divides the price by the tick and rounds halves away from zero, so 4000.2 / 0.2 gives
// 20001. A null contract, NaN or a quotient past int32 all give 0.
TEST_F(RecordsTest, ToTicksRoundsHalvesAwayFromZero) {
    struct {
        Contract c;
        double price;
        std::int32_t ticks;
    } cases[] = {
        {rb, 10.5, 11}, {rb, 9.5, 10}, {rb, -0.5, -1}, {rb, 3500.0, 3500},
        {index, 4000.2, 20001},
        // No tick to count in: the null contract, and quotients beyond int32.
        {Contract(), 10.0, 0}, {rb, 1e12, 0}, {rb, std::nan(""), 0},
    };
    // The streamed code and price name the failing case.
    for (const auto& c : cases) {
        EXPECT_EQ(c.c.ToTicks(c.price), c.ticks) << c.c.Code() << " " << c.price;
    }
}

TEST_F(RecordsTest, DerivedValuesUseTheContractMultiplier) {
    Order o;
    o.Instrument = rb;
    // With no traded size the average is 0 rather than a division by zero.
    EXPECT_EQ(o.AveragePrice(), 0.0);
    o.TradedSize = -2;
    o.TradedValue = 700;
    // The sign of the size is dropped: 700 / (2 lots x 10) = 35.
    EXPECT_EQ(o.AveragePrice(), 35.0);

    Trade t;
    t.Instrument = rb;
    t.Size = -3;
    t.Price = 10.5;
    // 3 lots x 10.5 x multiplier 10 = 315, positive even for a sale.
    EXPECT_EQ(t.Value(), 315.0);

    // Only these three statuses count as terminated; the three below stay live.
    for (OrderStatus s : {OrderStatus::Filled, OrderStatus::Canceled, OrderStatus::Rejected}) {
        o.Status = s;
        EXPECT_TRUE(o.Terminated());
    }
    for (OrderStatus s : {OrderStatus::Other, OrderStatus::Sent, OrderStatus::Queuing}) {
        o.Status = s;
        EXPECT_FALSE(o.Terminated());
    }
}

TEST_F(RecordsTest, TextForms) {
    Order o;
    o.Instrument = rb;
    o.Ref = 7;
    o.Size = 2;
    o.Price = 3500.5;
    o.Status = OrderStatus::Sent;
    EXPECT_EQ(fmt::format("{}", o),
              "rb2605, Ref:7, Size:+2, Price:3500.5, Type:GFD, Flag:Auto, Status:Sent, Error:0, "
              "FilledSize:+0, TradedSize:+0, TradedValue:0, Canceling:false");

    Trade t;
    t.Instrument = rb;
    t.Size = -3;
    t.Price = 0.1 + 0.2;  // shortest round-trip form
    t.Flag = static_cast<TradeFlag>(7);
    t.OrderRef = -1;
    // A flag outside the named values prints as empty text after Flag:.
    EXPECT_EQ(fmt::format("{}", t), "rb2605, Size:-3, Price:0.30000000000000004, Flag:, OrderRef:-1");

    Position p{5, 2, 0, 0};
    EXPECT_EQ(fmt::format("{}", p), "Long:5, LongToday:2, Short:0, ShortToday:0");
    PositionEntry e;
    // A default entry's code is the text NULL, not an empty string.
    EXPECT_EQ(fmt::format("{}", e), "Code:NULL, Long:0, LongToday:0, Short:0, ShortToday:0");
    std::strcpy(e.Code, "IF2601");
    e.Short = 1;
    EXPECT_EQ(fmt::format("{}", e), "Code:IF2601, Long:0, LongToday:0, Short:1, ShortToday:0");

    EXPECT_EQ(fmt::format("{}", Contract()), "NULL");
    // A contract honours fmt width specs by padding its code.
    EXPECT_EQ(fmt::format("[{:>8}]", rb), "[  rb2605]");
    // An out-of-range status prints as empty text, like the flag above.
    EXPECT_EQ(fmt::format("{}|{}|{}|{}", OrderType::FOK, TradeFlag::CloseYesterday, OrderStatus::Rejected,
                          static_cast<OrderStatus>(6)),
              "FOK|CloseYesterday|Rejected|");
}

TEST(RecordLayoutTest, DefaultsAreZeroOrDocumented) {
    const Config c;
    EXPECT_EQ(c.MaxOrderCount, 1000);
    EXPECT_FALSE(c.SleepOnIdle);
    EXPECT_TRUE(c.UserID.empty() && c.Password.empty() && c.LogPath.empty());
    const NewOrder n;
    EXPECT_EQ(n.Instrument, Contract());
    EXPECT_EQ(n.Type, OrderType::GFD);
    EXPECT_EQ(n.Flag, TradeFlag::Auto);
    EXPECT_STREQ(PositionEntry().Code, "NULL");
}

}  // namespace
}  // namespace orvalis
