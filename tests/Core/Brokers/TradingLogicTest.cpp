/*
 * Checks the rules that relate orders to a position: what an order would earn or lose, whether it
 * is a stop or a target, which orders suit a price, and how exits must follow when the position
 * changes. The functions are static and get the position, with its sign for long or short, and the
 * orders as arguments. ExitChangesFor draws the rest together: it answers with the orders to
 * resize and the orders to remove, so that the exits left can't together close more than is held.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Core/Brokers/TradingLogic.h"

using namespace vc::core::brokers;

namespace {

// Leaves the external flag at its default; tests that need it set it on the result.
Order Make(int id, Side side, OrderKind kind, double price, int quantity, bool protective = false) {
    return Order(id, side, kind, price, quantity, protective);
}

TEST(TradingLogicTest, OrderOutcomePoints) {
    const Order stop = Make(1, Side::Sell, OrderKind::Stop, 98, 1);
    const Order entryLimit = Make(2, Side::Buy, OrderKind::Limit, 100, 1);
    // Listed before the nearer entry in the flat case, so taking the first entry found would give
    // 98 - 90 = +8 instead of -2.
    const Order farEntry = Make(3, Side::Buy, OrderKind::Limit, 90, 2);
    struct Case {
        const char* name;
        Order order;
        double price;
        std::vector<Order> orders;
        int position;
        double average;
        // Empty when the order has no outcome of its own, such as one that adds to the position.
        std::optional<double> expected;
    };
    // Quantity is capped by what can be closed: a stop for 5 on a long of 2 counts 2 * (98 - 100)
    // = -4. When flat, the pending entry takes the place of the position: a buy stop of 3 at 103
    // against a sell entry of 2 at 101 gives 2 * (101 - 103) = -4. A market order's price comes
    // from the caller's argument.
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

// The result is a running total: the targets nearer to the average are taken as filled first, each
// using up contracts, and their points are added to this target's own.
TEST(TradingLogicTest, TargetsCountWhatNearerTargetsLeave) {
    // Long 3 at 100 with targets of 1 at 102, 1 at 104 and 2 at 106.
    const Order near = Make(1, Side::Sell, OrderKind::Limit, 102, 1);
    const Order middle = Make(2, Side::Sell, OrderKind::Limit, 104, 1);
    const Order far = Make(3, Side::Sell, OrderKind::Limit, 106, 2);
    const std::vector<Order> orders{near, middle, far};
    EXPECT_EQ(TradingLogic::TargetOutcomePoints(near, 102, orders, 3, 100), 2);
    EXPECT_EQ(TradingLogic::TargetOutcomePoints(middle, 104, orders, 3, 100), 2 + 4);
    // The far target asks for 2, but 3 - 1 - 1 leaves 1, so it adds 6 and not 12. The price
    // argument counts, not the order's own: at 101 it comes first and closes both its contracts
    // for 2 * 1 = 2.
    EXPECT_EQ(TradingLogic::TargetOutcomePoints(far, 106, orders, 3, 100), 2 + 4 + 6);  // one contract left
    // Dragging the far target nearest: it goes first.
    EXPECT_EQ(TradingLogic::TargetOutcomePoints(far, 101, orders, 3, 100), 2);
    // A target equal in price and quantity to a nearer one ends the walk at the first of the two.
    const Order twin = Make(4, Side::Sell, OrderKind::Limit, 102, 1);
    // Counting both twins would give 4.
    EXPECT_EQ(TradingLogic::TargetOutcomePoints(twin, 102, {near, twin}, 3, 100), 2);
    // Short: nearest is the highest price below the average.
    EXPECT_EQ(TradingLogic::TargetOutcomePoints(Make(5, Side::Buy, OrderKind::Limit, 95, 2), 95,
                                                {Make(6, Side::Buy, OrderKind::Limit, 98, 1)}, -2, 100),
              2 + 5);
}

TEST(TradingLogicTest, ExitRoles) {
    EXPECT_EQ(TradingLogic::ExitRoleOf(Make(1, Side::Sell, OrderKind::Stop, 98, 1), 2), ExitRole::Stop);
    EXPECT_EQ(TradingLogic::ExitRoleOf(Make(1, Side::Sell, OrderKind::Limit, 102, 1), 2), ExitRole::Target);
    // On the closing side, whatever isn't a stop counts as a target, a market order included.
    EXPECT_EQ(TradingLogic::ExitRoleOf(Make(1, Side::Buy, OrderKind::Market, 0, 1), -2), ExitRole::Target);
    // A buy adds to a long, so it has no exit role even though it is a stop.
    EXPECT_EQ(TradingLogic::ExitRoleOf(Make(1, Side::Buy, OrderKind::Stop, 98, 1), 2), std::nullopt);
    // When flat no side closes anything, so the protective flag alone tells that a stop is an
    // exit.
    EXPECT_EQ(TradingLogic::ExitRoleOf(Make(1, Side::Sell, OrderKind::Stop, 98, 1, true), 0), ExitRole::Stop);
    EXPECT_EQ(TradingLogic::ExitRoleOf(Make(1, Side::Sell, OrderKind::Stop, 98, 1), 0), std::nullopt);
}

TEST(TradingLogicTest, SuggestedOrders) {
    using Pairs = std::vector<std::pair<Side, OrderKind>>;
    // The first price is where the order would go, the second the current one. Above the market a
    // sell can wait as a limit and a buy as a stop; below it the sides swap. The limit comes
    // first.
    EXPECT_EQ(TradingLogic::SuggestedOrdersFor(105, 100), (Pairs{{Side::Sell, OrderKind::Limit}, {Side::Buy, OrderKind::Stop}}));
    EXPECT_EQ(TradingLogic::SuggestedOrdersFor(95, 100), (Pairs{{Side::Buy, OrderKind::Limit}, {Side::Sell, OrderKind::Stop}}));
    // At the market itself neither kind has a side to wait on, so nothing is offered.
    EXPECT_TRUE(TradingLogic::SuggestedOrdersFor(100, 100).empty());
}

TEST(TradingLogicTest, ExitChangesBringTheOwnExitsToThePosition) {
    const Order target3 = Make(1, Side::Sell, OrderKind::Limit, 110, 3);
    const Order target1 = Make(2, Side::Sell, OrderKind::Limit, 112, 1);
    const Order stop3 = Make(3, Side::Sell, OrderKind::Stop, 90, 3, true);
    Order external = Make(4, Side::Sell, OrderKind::Limit, 114, 1);
    // Orders placed elsewhere are left alone: this one appears in no expected change, not even
    // when the position closes.
    external.External = true;
    // Adds to a long, so it is an entry in the long cases and survives the close.
    const Order buyLimit = Make(5, Side::Buy, OrderKind::Limit, 95, 1);
    const Order stop1 = Make(6, Side::Sell, OrderKind::Stop, 92, 1, true);
    // Protective but on the buying side, so for a long it protects nothing and is removed.
    const Order buyStop = Make(7, Side::Buy, OrderKind::Stop, 120, 2, true);
    using Changes = TradingLogic::ExitChanges;
    struct Case {
        const char* name;
        // Empty means the position has not been seen before, so there is no old size to compare
        // with.
        std::optional<int> previous;
        int current;
        std::vector<Order> orders;
        // Ids of orders known to be exits. The cases without a previous position depend on it:
        // there, a plain order that isn't listed is left as it is, while protective stops are
        // handled without being listed.
        std::vector<int> knownExits;
        // First the orders to resize, each with its new quantity, then the orders to remove.
        Changes expected;
        // Ids of orders meant to carry the position through zero to the other side. The empty
        // default lets most rows leave it out.
        std::vector<int> turning = {};
    };
    // Contracts are handed out from the nearest target outwards. From long 3 to 1, the target of 3
    // at 110 takes the one contract left, so the one at 112 gets none and goes. From 4 to 3, a
    // waiting market exit of 2 comes before the target, which shrinks from 2 to 1. For long 2 not
    // seen before, 103 takes 1 and 104 drops from 2 to 1. The protective stop is counted apart
    // from the targets and takes the whole position size.
    const Case cases[] = {
        {"shrink: the larger target and the protective stop follow, the farther target goes", 3, 1,
         {target3, target1, stop3, external, buyLimit}, {}, {{{target3, 1}, {stop3, 1}}, {target1}}},
        {"grow: the target of the old size and the stop follow", 1, 3, {target1, stop1, buyLimit}, {},
         {{{target1, 3}, {stop1, 3}}, {}}},
        {"close: every order of the closing side goes, the entry stays", 2, 0, {target3, stop3, external, buyLimit}, {},
         {{}, {target3, stop3}}},
        {"reversal: the former side's exits go, none resized", 2, -1, {target3, stop3, buyLimit}, {},
         {{}, {target3, stop3}}},
        {"one protective stop covers the position", 2, 3, {stop3, stop1}, {}, {{}, {stop1}}},
        {"a protective stop on the position's own side goes", 2, 1, {buyStop, target1}, {}, {{}, {buyStop}}},
        {"an entry filled from flat: only the protective stop follows", 0, 2, {target3, stop1}, {},
         {{{stop1, 2}}, {}}},
        {"unseen before, long 1: known exits shrink, others stay", std::nullopt, 1, {target3, Make(8, Side::Sell, OrderKind::Limit, 111, 3), stop3},
         {1}, {{{target3, 1}, {stop3, 1}}, {}}},
        {"unseen before, flat: known exits and protective stops go, entries stay", std::nullopt, 0,
         {target3, stop1, buyLimit, external}, {1}, {{}, {target3, stop1}}},
        {"unseen before, short 2: an exit group's order on the adding side goes", std::nullopt, -2, {target3, buyLimit},
         {1}, {{}, {target3}}},
        // Short 3 of two brackets (stop 3, targets 1 and 1): the stop fills 2.
        {"shrink: the targets together stay within the position, the farther one goes", -3, -1,
         {Make(11, Side::Buy, OrderKind::Stop, 1010, 3, true), Make(12, Side::Buy, OrderKind::Limit, 985, 1),
          Make(13, Side::Buy, OrderKind::Limit, 990, 1)},
         {}, {{{Make(11, Side::Buy, OrderKind::Stop, 1010, 3, true), 1}}, {Make(12, Side::Buy, OrderKind::Limit, 985, 1)}}},
        {"shrink: a waiting market exit comes first, the target shrinks to what is left", 4, 3,
         {Make(14, Side::Sell, OrderKind::Limit, 105, 2), Make(15, Side::Sell, OrderKind::Market, 0, 2)}, {},
         {{{Make(14, Side::Sell, OrderKind::Limit, 105, 2), 1}}, {}}},
        {"grow: two targets of the old size do not both take the new one", 1, 2, {target1, Make(16, Side::Sell, OrderKind::Limit, 113, 1)},
         {}, {{{target1, 2}}, {Make(16, Side::Sell, OrderKind::Limit, 113, 1)}}},
        {"unseen before, long 2: known targets held within it, an order that turns it left", std::nullopt, 2,
         {Make(17, Side::Sell, OrderKind::Limit, 104, 2), Make(18, Side::Sell, OrderKind::Limit, 103, 1),
          Make(19, Side::Sell, OrderKind::Limit, 101, 5)},
         {17, 18}, {{{Make(17, Side::Sell, OrderKind::Limit, 104, 2), 1}}, {}}},
        // Short 3, a buy of 4 turns it; a stop fill leaves short 2, then a fill of the buy short 1.
        {"shrink: an order that turns the position keeps the trader's size", -3, -2,
         {Make(20, Side::Buy, OrderKind::Stop, 1010, 3, true), Make(21, Side::Buy, OrderKind::Limit, 995, 4)}, {},
         {{{Make(20, Side::Buy, OrderKind::Stop, 1010, 3, true), 2}}, {}}, {21}},
        {"shrink: a turning order partly filled still turns it", -2, -1,
         {Make(22, Side::Buy, OrderKind::Limit, 995, 3)}, {}, {}, {22}},
        // Short 3, a buy of 4 turns it and fills 1: its 3 left are no exit of short 2.
        {"shrink by its own fill: a turning order keeps the trader's size", -3, -2,
         {Make(23, Side::Buy, OrderKind::Stop, 1010, 3, true), Make(24, Side::Buy, OrderKind::Limit, 995, 3)}, {},
         {{{Make(23, Side::Buy, OrderKind::Stop, 1010, 3, true), 2}}, {}}, {24}},
        // Short 2, a buy of 4: its fill of 2 closes the position, one of 3 turns it.
        {"close by its own fill: the rest of a turning order stays", -2, 0,
         {Make(25, Side::Buy, OrderKind::Stop, 1010, 2, true), Make(26, Side::Buy, OrderKind::Limit, 995, 2)}, {},
         {{}, {Make(25, Side::Buy, OrderKind::Stop, 1010, 2, true)}}, {26}},
        {"reversal by its own fill: the rest of a turning order stays", -2, 1,
         {Make(27, Side::Buy, OrderKind::Stop, 1010, 2, true), Make(28, Side::Buy, OrderKind::Limit, 995, 1)}, {},
         {{}, {Make(27, Side::Buy, OrderKind::Stop, 1010, 2, true)}}, {28}},
        {"unchanged, nothing to do", 2, 2, {Make(9, Side::Sell, OrderKind::Limit, 110, 2), Make(10, Side::Sell, OrderKind::Stop, 90, 2, true)},
         {}, {}},
    };
    // The empty argument before the turning ids is the list of exit groups, so here each order
    // counts by itself. A turning order must be named: 3 left while a short goes from 3 to 2 looks
    // just like an ordinary full-size exit, which would be cut to 2.
    for (const Case& c : cases)
        EXPECT_EQ(TradingLogic::ExitChangesFor(c.previous, c.current, c.orders, c.knownExits, {}, c.turning), c.expected)
            << c.name;
}

TEST(TradingLogicTest, AnOrderLargerThanThePositionOnItsClosingSideTurnsIt) {
    // Buying 4 against a short of 3 closes it and leaves a long of 1.
    EXPECT_TRUE(TradingLogic::TurnsPosition(Make(1, Side::Buy, OrderKind::Limit, 995, 4), -3));
    EXPECT_TRUE(TradingLogic::TurnsPosition(Make(1, Side::Sell, OrderKind::Market, 0, 3), 2));
    // An equal quantity closes the position and stops at zero, so it is a plain exit.
    EXPECT_FALSE(TradingLogic::TurnsPosition(Make(1, Side::Buy, OrderKind::Limit, 995, 3), -3));
    EXPECT_FALSE(TradingLogic::TurnsPosition(Make(1, Side::Sell, OrderKind::Limit, 1005, 4), -3));
    // A protective stop doesn't count as turning, however large; it is resized with the position
    // instead.
    EXPECT_FALSE(TradingLogic::TurnsPosition(Make(1, Side::Buy, OrderKind::Stop, 1010, 4, true), -3));
    // From flat there is nothing to turn; the order is an entry.
    EXPECT_FALSE(TradingLogic::TurnsPosition(Make(1, Side::Buy, OrderKind::Limit, 995, 1), 0));
}

TEST(TradingLogicTest, TheTargetsOfOneExitGroupCountOnce) {
    // Long 2: a close of 2 and a target of 2 in group A (a fill of one reduces the other), a target
    // of 1 in group B and one of no group.
    const Order close = Make(1, Side::Sell, OrderKind::Market, 0, 2);
    const Order targetA = Make(2, Side::Sell, OrderKind::Limit, 104, 2);
    // Nearer than group A's target, yet it can still lose its place: a market close in group A is
    // served before any limit.
    const Order targetB = Make(3, Side::Sell, OrderKind::Limit, 102, 1);
    const Order loose = Make(4, Side::Sell, OrderKind::Limit, 106, 1);
    // Pairs of order id and group. Order 4 has no entry and so counts alone.
    const std::vector<std::pair<std::int32_t, std::string>> groups{{1, "A"}, {2, "A"}, {3, "B"}};
    using Changes = TradingLogic::ExitChanges;
    // Counted one by one, the two would close 4 of a long of 2. As a group they use 2 contracts
    // once, so neither is changed.
    EXPECT_EQ(TradingLogic::ExitChangesFor(std::nullopt, 2, {close, targetA}, {1, 2}, groups), Changes{});
    // The close of the whole position leaves nothing to another group's target.
    EXPECT_EQ(TradingLogic::ExitChangesFor(std::nullopt, 2, {close, targetA, targetB}, {1, 2, 3}, groups),
              (Changes{{}, {targetB}}));
    // Group B's target is nearer than A's: it keeps its contract, A's target the other one.
    EXPECT_EQ(TradingLogic::ExitChangesFor(std::nullopt, 2, {targetA, targetB, loose}, {2, 3, 4}, groups),
              (Changes{{{targetA, 1}}, {loose}}));
}

}  // namespace
