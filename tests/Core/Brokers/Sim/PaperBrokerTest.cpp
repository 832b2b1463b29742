#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "Core/Brokers/Sim/PaperBroker.h"
#include "Core/Common/Errors.h"

using namespace vc::core::brokers;

namespace {

constexpr double Tick = 0.25;
const double NaN = std::nan("");

// A broker holding a position of `quantity` at `price`, filled through a market order.
PaperBroker Holding(int quantity, double price) {
    PaperBroker broker(Tick);
    if (quantity != 0) {
        broker.PlaceOrder(quantity > 0 ? Side::Buy : Side::Sell, OrderKind::Market, 0, std::abs(quantity));
        broker.OnQuote(price, price);
    }
    return broker;
}

std::vector<int> Ids(const PaperBroker& broker) {
    std::vector<int> ids;
    for (const Order& o : broker.Orders()) ids.push_back(o.OrderId);
    return ids;
}

TEST(PaperBrokerTest, FillRule) {
    struct Case {
        Side side;
        OrderKind kind;
        double price;
        std::optional<double> bid;
        std::optional<double> ask;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {Side::Buy, OrderKind::Limit, 100, 99.75, 100.00, 100.00},   // equality fills
        {Side::Buy, OrderKind::Limit, 100, 99.50, 99.75, 99.75},     // at the better ask
        {Side::Buy, OrderKind::Limit, 100, 100.00, 100.25, std::nullopt},
        {Side::Sell, OrderKind::Limit, 100, 100.00, 100.25, 100.00},
        {Side::Sell, OrderKind::Limit, 100, 99.75, 100.00, std::nullopt},
        {Side::Buy, OrderKind::Stop, 100, 100.75, 101.00, 101.00},   // a gap through the stop fills at the quote
        {Side::Buy, OrderKind::Stop, 100, 99.50, 99.75, std::nullopt},
        {Side::Sell, OrderKind::Stop, 99, 99.00, 99.25, 99.00},
        {Side::Sell, OrderKind::Stop, 99, 98.00, 98.25, 98.00},
        {Side::Buy, OrderKind::Market, 0, 99.75, 100.00, 100.00},
        {Side::Sell, OrderKind::Market, 0, 99.75, 100.00, 99.75},
        {Side::Buy, OrderKind::Market, 0, 99.75, std::nullopt, std::nullopt},  // one-sided quotes fill nothing
        {Side::Sell, OrderKind::Market, 0, std::nullopt, 100.00, std::nullopt},
        {Side::Buy, OrderKind::Market, 0, NaN, 100.00, std::nullopt},      // a side that is not a number is absent
        {Side::Sell, OrderKind::Limit, 100, INFINITY, 100.25, std::nullopt},
    };
    for (const Case& c : cases) {
        const Order order(1, c.side, c.kind, c.price, 1);
        EXPECT_EQ(PaperBroker::FillPrice(order, c.bid, c.ask), c.expected) << order.Description();
    }
}

TEST(PaperBrokerTest, PlacingSnapsAndNeverFills) {
    PaperBroker broker(Tick);
    const Order& order = broker.PlaceOrder(Side::Buy, OrderKind::Limit, 100.10, 3);
    EXPECT_EQ(order.OrderId, 1);
    EXPECT_EQ(order.Price, 100.00);
    EXPECT_EQ(broker.PlaceOrder(Side::Buy, OrderKind::Market, 100.13, 1).Price, 100.25);
    EXPECT_EQ(broker.PlaceOrder(Side::Sell, OrderKind::Limit, 101, 1).OrderId, 3);
    EXPECT_TRUE(broker.IsFlat());
    EXPECT_THROW(broker.PlaceOrder(Side::Buy, OrderKind::Limit, 100, 0), vc::core::common::ArgumentOutOfRangeError);
    EXPECT_THROW(broker.PlaceOrder(Side::Buy, OrderKind::Stop, NaN, 1), vc::core::common::ArgumentOutOfRangeError);
    EXPECT_EQ(broker.Orders().size(), 3u);
}

TEST(PaperBrokerTest, AveragingReductionAndReversal) {
    struct Case {
        int start;
        Side side;
        int quantity;
        double price;
        int position;
        double average;
        double realized;
    };
    const Case cases[] = {
        {2, Side::Sell, 3, 101, -1, 101, 2},    // reversal: average is the fill price
        {1, Side::Buy, 1, 102, 2, 101, 0},      // adding averages in
        {3, Side::Sell, 1, 104, 2, 100, 4},     // partial reduction keeps the average
        {-2, Side::Buy, 2, 97, 0, 0, 6},        // a short closed flat
        {-1, Side::Sell, 2, 103, -3, 102, 0},
    };
    for (const Case& c : cases) {
        PaperBroker broker = Holding(c.start, 100);
        broker.ApplyFill(c.side, c.quantity, c.price);
        EXPECT_EQ(broker.PositionQuantity(), c.position) << c.start;
        EXPECT_EQ(broker.AveragePrice(), c.average) << c.start;
        EXPECT_EQ(broker.RealizedPoints(), c.realized) << c.start;
    }
}

TEST(PaperBrokerTest, AFilledTargetTakesTheStopAndEveryOtherExitWithIt) {
    PaperBroker broker = Holding(2, 100);
    broker.PlaceOrder(Side::Sell, OrderKind::Stop, 98, 2).IsProtective = true;
    broker.PlaceOrder(Side::Sell, OrderKind::Limit, 102, 2);
    broker.PlaceOrder(Side::Sell, OrderKind::Limit, 105, 1);
    broker.PlaceOrder(Side::Buy, OrderKind::Limit, 95, 1);
    const std::vector<Fill> fills = broker.OnQuote(102, 102.25);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].Order.OrderId, 3);
    EXPECT_EQ(fills[0].Price, 102);
    EXPECT_TRUE(broker.IsFlat());
    EXPECT_EQ(broker.RealizedPoints(), 4);
    EXPECT_EQ(Ids(broker), std::vector<int>{5});  // only the entry-side order stays
}

TEST(PaperBrokerTest, ExitsFollowThePosition) {
    // Long 3 with targets of 3 and 1: a partial exit to long 1 cuts the 3 down to 1, and the
    // farther target, which would sell a second contract of the one held, goes.
    PaperBroker broker = Holding(3, 100);
    broker.PlaceOrder(Side::Sell, OrderKind::Limit, 110, 3);
    broker.PlaceOrder(Side::Sell, OrderKind::Limit, 112, 1);
    broker.PlaceOrder(Side::Sell, OrderKind::Stop, 95, 3).IsProtective = true;
    broker.PlaceOrder(Side::Sell, OrderKind::Market, 0, 2);
    broker.OnQuote(101, 101.25);
    ASSERT_EQ(broker.PositionQuantity(), 1);
    ASSERT_EQ(broker.Orders().size(), 2u);
    EXPECT_EQ(broker.Orders()[0].Price, 110);
    EXPECT_EQ(broker.Orders()[0].Quantity, 1);
    EXPECT_EQ(broker.Orders()[1].Quantity, 1);  // the protective stop follows the position

    // Adding back to long 3 raises every exit of 1 to 3.
    broker.PlaceOrder(Side::Buy, OrderKind::Market, 0, 2);
    broker.OnQuote(101, 101.25);
    ASSERT_EQ(broker.PositionQuantity(), 3);
    for (const Order& o : broker.Orders()) EXPECT_EQ(o.Quantity, 3) << o.Description();
}

TEST(PaperBrokerTest, AReversalCancelsTheFormerSidesExitsAsACloseDoes) {
    PaperBroker broker = Holding(2, 100);
    broker.PlaceOrder(Side::Sell, OrderKind::Limit, 110, 2);
    broker.PlaceOrder(Side::Sell, OrderKind::Stop, 95, 2).IsProtective = true;
    broker.PlaceOrder(Side::Buy, OrderKind::Limit, 90, 1);
    broker.PlaceOrder(Side::Sell, OrderKind::Market, 0, 3);
    broker.OnQuote(99, 99.25);
    EXPECT_EQ(broker.PositionQuantity(), -1);
    // The long's target would add to the short and its stop would sell more: both go. The buy
    // limit, now on the short's exit side, stays as it was.
    ASSERT_EQ(broker.Orders().size(), 1u);
    EXPECT_EQ(broker.Orders()[0].Side, Side::Buy);
    EXPECT_EQ(broker.Orders()[0].Quantity, 1);
}

TEST(PaperBrokerTest, AnOrderThatTurnsThePositionKeepsTheTradersSize) {
    // Short 3 with its stop; a buy of 4 turns it. Exits by hand of 1 and then 2 leave it at 4.
    PaperBroker broker = Holding(-3, 100);
    broker.PlaceOrder(Side::Buy, OrderKind::Stop, 105, 3).IsProtective = true;
    const int turn = broker.PlaceOrder(Side::Buy, OrderKind::Limit, 95, 4).OrderId;
    broker.PlaceOrder(Side::Buy, OrderKind::Market, 0, 1);
    broker.OnQuote(100, 100.25);
    ASSERT_EQ(broker.PositionQuantity(), -2);
    ASSERT_NE(broker.Find(turn), nullptr);
    EXPECT_EQ(broker.Find(turn)->Quantity, 4);
    broker.PlaceOrder(Side::Buy, OrderKind::Market, 0, 2);
    broker.OnQuote(100, 100.25);
    ASSERT_TRUE(broker.IsFlat());
    EXPECT_EQ(Ids(broker), std::vector<int>{turn});
    EXPECT_EQ(broker.Find(turn)->Quantity, 4);
}

TEST(PaperBrokerTest, TwoProtectiveStopsNeverCoverMoreThanThePosition) {
    PaperBroker broker = Holding(2, 100);
    broker.PlaceOrder(Side::Sell, OrderKind::Stop, 95, 2).IsProtective = true;
    broker.PlaceOrder(Side::Sell, OrderKind::Stop, 96, 2).IsProtective = true;
    broker.PlaceOrder(Side::Buy, OrderKind::Market, 0, 1);
    broker.OnQuote(101, 101.25);
    ASSERT_EQ(broker.PositionQuantity(), 3);
    ASSERT_EQ(broker.Orders().size(), 1u);
    EXPECT_EQ(broker.Orders()[0].Price, 95);
    EXPECT_EQ(broker.Orders()[0].Quantity, 3);
}

TEST(PaperBrokerTest, TwoFillsInOnePassInPlacementOrder) {
    PaperBroker broker(Tick);
    broker.PlaceOrder(Side::Buy, OrderKind::Limit, 101, 1);
    broker.PlaceOrder(Side::Buy, OrderKind::Limit, 99, 1);
    broker.PlaceOrder(Side::Buy, OrderKind::Market, 0, 1);
    const std::vector<Fill> fills = broker.OnQuote(98.75, 99);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0].Order.OrderId, 1);
    EXPECT_EQ(fills[1].Order.OrderId, 2);
    EXPECT_EQ(fills[2].Order.OrderId, 3);
    EXPECT_EQ(broker.PositionQuantity(), 3);
    EXPECT_TRUE(broker.OnQuote(98.75, std::nullopt).empty());
}

// Long 2 with its stop and target and a buy limit below the market: the market falls through the
// stop and the buy in one quote. The stop closes the position with its target; the buy opens one
// of its own with no exit the trader did not place for it.
TEST(PaperBrokerTest, ExitsOfAPositionClosedInAPassGoWithItBeforeTheNextFillOpensAnother) {
    PaperBroker broker = Holding(2, 100);
    broker.PlaceOrder(Side::Sell, OrderKind::Stop, 99, 2).IsProtective = true;
    broker.PlaceOrder(Side::Sell, OrderKind::Limit, 105, 2);
    broker.PlaceOrder(Side::Buy, OrderKind::Limit, 99.5, 2);
    const std::vector<Fill> fills = broker.OnQuote(98.75, 99);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(broker.PositionQuantity(), 2);
    EXPECT_EQ(Ids(broker), std::vector<int>{});
}

// Short 1 with its stop and target, a sell placed before them and one after, all reached by one
// quote. The earlier sell fills first: the stop takes the whole short 2 before it fills, so the
// position is flat with the exits gone when the later sell opens short 1 of its own; no target is
// left without its stop.
TEST(PaperBrokerTest, AFillBeforeTheStopInOneQuoteGrowsTheStopFirst) {
    PaperBroker broker(Tick);
    broker.PlaceOrder(Side::Sell, OrderKind::Limit, 101, 1);
    broker.PlaceOrder(Side::Sell, OrderKind::Market, 0, 1);
    ASSERT_EQ(broker.OnQuote(100, 100.25).size(), 1u);
    broker.PlaceOrder(Side::Buy, OrderKind::Stop, 103, 1).IsProtective = true;
    broker.PlaceOrder(Side::Buy, OrderKind::Limit, 90, 1);
    broker.PlaceOrder(Side::Sell, OrderKind::Limit, 102, 1);
    const std::vector<Fill> fills = broker.OnQuote(103, 103.25);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[1].Order.Quantity, 2) << "the stop fills the whole position it held";
    EXPECT_EQ(broker.PositionQuantity(), -1);
    EXPECT_EQ(Ids(broker), std::vector<int>{});
}

TEST(PaperBrokerTest, BreakEvenMovesOrPlacesTheStop) {
    PaperBroker moved = Holding(2, 100);
    moved.PlaceOrder(Side::Sell, OrderKind::Stop, 97, 1);  // not protective: moved all the same
    EXPECT_EQ(moved.BreakEven(103, 103.25, 1), BreakEvenResult::Applied);
    ASSERT_EQ(moved.Orders().size(), 1u);
    EXPECT_EQ(moved.Orders()[0].Price, 100.25);
    EXPECT_EQ(moved.Orders()[0].Quantity, 2);

    PaperBroker placed = Holding(-3, 100);
    EXPECT_EQ(placed.BreakEven(98, 98.25), BreakEvenResult::Applied);
    ASSERT_EQ(placed.Orders().size(), 1u);
    EXPECT_EQ(placed.Orders()[0], Order(2, Side::Buy, OrderKind::Stop, 100, 3, true));

    PaperBroker refused = Holding(2, 100);
    EXPECT_EQ(refused.BreakEven(103, NaN), BreakEvenResult::NoQuote);
    EXPECT_EQ(refused.BreakEven(100, 100.25), BreakEvenResult::PriceBeyondEntry);
    EXPECT_TRUE(refused.Orders().empty());
}

TEST(PaperBrokerTest, CloseAll) {
    PaperBroker flat(Tick);
    flat.PlaceOrder(Side::Buy, OrderKind::Limit, 90, 1);
    EXPECT_TRUE(flat.CloseAll(std::nullopt, std::nullopt));
    EXPECT_TRUE(flat.Orders().empty());

    PaperBroker open = Holding(-2, 100);
    open.PlaceOrder(Side::Buy, OrderKind::Stop, 105, 2);
    EXPECT_FALSE(open.CloseAll(99, std::nullopt));
    EXPECT_FALSE(open.CloseAll(99, NaN));
    EXPECT_EQ(open.Orders().size(), 1u);
    EXPECT_EQ(open.PositionQuantity(), -2);

    std::optional<Fill> closing;
    EXPECT_TRUE(open.CloseAll(98.75, 99, &closing));
    EXPECT_TRUE(open.IsFlat());
    EXPECT_TRUE(open.Orders().empty());
    EXPECT_EQ(open.RealizedPoints(), 2);
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->Order.Side, Side::Buy);
    EXPECT_EQ(closing->Order.Quantity, 2);
    EXPECT_EQ(closing->Price, 99);
}

TEST(PaperBrokerTest, OpenPoints) {
    EXPECT_EQ(Holding(2, 100).OpenPoints(101, 101.25), 2);
    EXPECT_EQ(Holding(-2, 100).OpenPoints(101, 101.25), -2.5);
    EXPECT_EQ(Holding(2, 100).OpenPoints(101, std::nullopt), std::nullopt);
    EXPECT_EQ(Holding(0, 100).OpenPoints(101, 101.25), std::nullopt);
}

}  // namespace
