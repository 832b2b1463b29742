#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Core/Brokers/TradingLogic.h"

using namespace vc::core::brokers;

namespace {

Order Make(int id, Side side, OrderKind kind, double price, int quantity, bool protective = false) {
    return Order(id, side, kind, price, quantity, protective);
}

TEST(TradingLogicTest, OrderOutcomePoints) {
    const Order stop = Make(1, Side::Sell, OrderKind::Stop, 98, 1);
    const Order entryLimit = Make(2, Side::Buy, OrderKind::Limit, 100, 1);
    const Order farEntry = Make(3, Side::Buy, OrderKind::Limit, 90, 2);
    struct Case {
        const char* name;
        Order order;
        double price;
        std::vector<Order> orders;
        int position;
        double average;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"exit stop of a long", stop, 98, {stop}, 1, 100, -2},
        {"exit stop larger than the position", Make(1, Side::Sell, OrderKind::Stop, 98, 5), 98, {}, 2, 100, -4},
        {"exit market of a short", Make(1, Side::Buy, OrderKind::Market, 97, 1), 97, {}, -3, 100, 3},
        {"entry side while long", entryLimit, 100, {entryLimit}, 1, 100, std::nullopt},
        {"flat stop against the nearest entry", stop, 98, {farEntry, stop, entryLimit}, 0, 0, -2},
        {"flat stop without an entry", stop, 98, {stop}, 0, 0, std::nullopt},
        {"flat limit", entryLimit, 100, {entryLimit}, 0, 0, std::nullopt},
        {"flat sell-side stop of a sell entry", Make(1, Side::Buy, OrderKind::Stop, 103, 3), 103,
         {Make(2, Side::Sell, OrderKind::Limit, 101, 2)}, 0, 0, -4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TradingLogic::OrderOutcomePoints(c.order, c.price, c.orders, c.position, c.average), c.expected)
            << c.name;
}

TEST(TradingLogicTest, TargetsCountWhatNearerTargetsLeave) {
    // Long 3 at 100 with targets of 1 at 102, 1 at 104 and 2 at 106.
    const Order near = Make(1, Side::Sell, OrderKind::Limit, 102, 1);
    const Order middle = Make(2, Side::Sell, OrderKind::Limit, 104, 1);
    const Order far = Make(3, Side::Sell, OrderKind::Limit, 106, 2);
    const std::vector<Order> orders{near, middle, far};
    EXPECT_EQ(TradingLogic::TargetOutcomePoints(near, 102, orders, 3, 100), 2);
    EXPECT_EQ(TradingLogic::TargetOutcomePoints(middle, 104, orders, 3, 100), 2 + 4);
    EXPECT_EQ(TradingLogic::TargetOutcomePoints(far, 106, orders, 3, 100), 2 + 4 + 6);  // one contract left
    // Dragging the far target nearest: it goes first.
    EXPECT_EQ(TradingLogic::TargetOutcomePoints(far, 101, orders, 3, 100), 2);
    // A target equal in price and quantity to a nearer one ends the walk at the first of the two.
    const Order twin = Make(4, Side::Sell, OrderKind::Limit, 102, 1);
    EXPECT_EQ(TradingLogic::TargetOutcomePoints(twin, 102, {near, twin}, 3, 100), 2);
    // Short: nearest is the highest price below the average.
    EXPECT_EQ(TradingLogic::TargetOutcomePoints(Make(5, Side::Buy, OrderKind::Limit, 95, 2), 95,
                                                {Make(6, Side::Buy, OrderKind::Limit, 98, 1)}, -2, 100),
              2 + 5);
}

TEST(TradingLogicTest, ExitRoles) {
    EXPECT_EQ(TradingLogic::ExitRoleOf(Make(1, Side::Sell, OrderKind::Stop, 98, 1), 2), ExitRole::Stop);
    EXPECT_EQ(TradingLogic::ExitRoleOf(Make(1, Side::Sell, OrderKind::Limit, 102, 1), 2), ExitRole::Target);
    EXPECT_EQ(TradingLogic::ExitRoleOf(Make(1, Side::Buy, OrderKind::Market, 0, 1), -2), ExitRole::Target);
    EXPECT_EQ(TradingLogic::ExitRoleOf(Make(1, Side::Buy, OrderKind::Stop, 98, 1), 2), std::nullopt);
    EXPECT_EQ(TradingLogic::ExitRoleOf(Make(1, Side::Sell, OrderKind::Stop, 98, 1, true), 0), ExitRole::Stop);
    EXPECT_EQ(TradingLogic::ExitRoleOf(Make(1, Side::Sell, OrderKind::Stop, 98, 1), 0), std::nullopt);
}

TEST(TradingLogicTest, SuggestedOrders) {
    using Pairs = std::vector<std::pair<Side, OrderKind>>;
    EXPECT_EQ(TradingLogic::SuggestedOrdersFor(105, 100), (Pairs{{Side::Sell, OrderKind::Limit}, {Side::Buy, OrderKind::Stop}}));
    EXPECT_EQ(TradingLogic::SuggestedOrdersFor(95, 100), (Pairs{{Side::Buy, OrderKind::Limit}, {Side::Sell, OrderKind::Stop}}));
    EXPECT_TRUE(TradingLogic::SuggestedOrdersFor(100, 100).empty());
}

TEST(TradingLogicTest, ExitQuantityUpdates) {
    const Order three = Make(1, Side::Sell, OrderKind::Limit, 110, 3);
    const Order one = Make(2, Side::Sell, OrderKind::Limit, 112, 1);
    const Order protective = Make(3, Side::Sell, OrderKind::Stop, 90, 1, true);
    Order external = Make(4, Side::Sell, OrderKind::Limit, 114, 1);
    external.External = true;
    const Order entrySide = Make(5, Side::Buy, OrderKind::Limit, 95, 1);
    const std::vector<Order> orders{three, one, protective, external, entrySide};
    using Updates = std::vector<std::pair<Order, std::int32_t>>;
    EXPECT_EQ(TradingLogic::ExitQuantityUpdates(3, 1, orders), (Updates{{three, 1}}));
    EXPECT_EQ(TradingLogic::ExitQuantityUpdates(1, 3, orders), (Updates{{one, 3}}));
    EXPECT_TRUE(TradingLogic::ExitQuantityUpdates(2, -1, orders).empty());
    EXPECT_TRUE(TradingLogic::ExitQuantityUpdates(2, 0, orders).empty());
    EXPECT_TRUE(TradingLogic::ExitQuantityUpdates(0, 2, orders).empty());
}

}  // namespace
