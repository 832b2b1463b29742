/*
 * Checks the arithmetic and decisions for moving a stop to break-even, and the text shown before
 * the application closes with orders or positions open. The rules tie the trigger distance to the
 * offset in ticks, a watch tells from bid and ask whether the trigger was reached, and the planner
 * picks the stop price and the orders to move. A bracket plan feeds a watch through the factory.
 * The tests share no state: each builds its own orders and quotes and compares whole results, so
 * the Spanish messages must match to the letter wherever a full string is expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Core/Brokers/BreakEvenMessages.h"
#include "Core/Brokers/BreakEvenPlanner.h"
#include "Core/Brokers/BreakEvenRules.h"
#include "Core/Brokers/BreakEvenWatch.h"
#include "Core/Brokers/BreakEvenWatchFactory.h"
#include "Core/Brokers/CloseGuard.h"

using namespace vc::core::brokers;

namespace {

// The first argument of OffsetError is the break-even distance, the second the offset, both in
// ticks. The offset must stay at least one tick below the distance: 4 against 5 passes, 4 against
// 4 fails with a maximum of 3. A distance of 0 accepts even an offset of 7.
TEST(BreakEvenTest, OffsetRules) {
    EXPECT_EQ(BreakEvenRules::OffsetError(0, 7), std::nullopt);
    EXPECT_EQ(BreakEvenRules::OffsetError(5, 4), std::nullopt);
    EXPECT_EQ(BreakEvenRules::OffsetError(1, 1), "El offset máximo es 0 ticks: el BE (1) menos 1 tick");
    EXPECT_EQ(BreakEvenRules::OffsetError(4, 4), "El offset máximo es 3 ticks: el BE (4) menos 1 tick");
    // The maximum offset never goes below 0, even for a negative distance. MinTriggerTicks is the
    // same rule read backwards: an offset of 2 needs a trigger 3 ticks away.
    EXPECT_EQ(BreakEvenRules::MaxOffsetTicks(-3), 0);
    EXPECT_EQ(BreakEvenRules::MinTriggerTicks(2), 3);
    EXPECT_EQ(BreakEvenRules::TriggerDistanceTicks(5000, 5000.625, 0.25), 3);  // 2.5 ticks: away from zero
    // The distance has no sign: one point below the entry is 4 ticks, just as one above would be.
    EXPECT_EQ(BreakEvenRules::TriggerDistanceTicks(5000, 4999, 0.25), 4);
    EXPECT_EQ(BreakEvenRules::TriggerDistanceTicks(5000, std::nan(""), 0.25), 0);
    // 1e12 points are 4e12 ticks, too many for 32 bits, so the result stops at the largest value
    // instead of overflowing.
    EXPECT_EQ(BreakEvenRules::TriggerDistanceTicks(0, 1e12, 0.25), std::numeric_limits<std::int32_t>::max());
}

TEST(BreakEvenTest, ClampTriggerPrice) {
    struct Case {
        Side side;
        double trigger;
        double expected;
    };
    // With an offset of 2 the trigger must lie 3 ticks, 0.75, from the entry at 5000 on the
    // profitable side. A nearer trigger, or one on the losing side such as 4990 for a buy, moves
    // to that limit; one already at or past it stays.
    const Case cases[] = {
        {Side::Buy, 5000.50, 5000.75}, {Side::Buy, 5000.75, 5000.75}, {Side::Buy, 5001.00, 5001.00},
        {Side::Buy, 4990.00, 5000.75}, {Side::Sell, 4999.50, 4999.25}, {Side::Sell, 4999.25, 4999.25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BreakEvenRules::ClampTriggerPrice(c.side, 5000.00, c.trigger, 2, 0.25), c.expected) << c.trigger;
    EXPECT_EQ(BreakEvenRules::ClampTriggerPrice(Side::Buy, 0.3, 0.3, 0, 0.1), 0.4);  // noise cleared
}

TEST(BreakEvenTest, WatchReached) {
    // A buy watch looks only at the bid and a sell watch only at the ask, the sides on which the
    // position would close. An ask of 5010.50 therefore does not trigger the buy at 5010 while the
    // bid is 5009.75, and a missing quote on the needed side never counts as reached.
    const BreakEvenWatch buy{Side::Buy, 5010.00, 1, true};
    EXPECT_TRUE(buy.IsReached(5010.00, std::nullopt));
    EXPECT_FALSE(buy.IsReached(5009.75, 5010.50));
    EXPECT_FALSE(buy.IsReached(std::nullopt, 5011));
    const BreakEvenWatch sell{Side::Sell, 4990.00, 0, false};
    EXPECT_TRUE(sell.IsReached(std::nullopt, 4990.00));
    EXPECT_FALSE(sell.IsReached(4980, std::nullopt));

    // A plan without a break-even price yields no watch. Otherwise the watch takes the plan's
    // side, price and offset, and WaitsForStop is set only while the plan has a stop leg.
    Bracket plan(Side::Sell, 1, 4995, std::nullopt, OrderKind::Limit, 4990, std::nullopt, 2);
    EXPECT_EQ(BreakEvenWatchFactory::WatchFromPlan(plan), std::nullopt);
    plan.BreakEvenPrice = 4985;
    EXPECT_EQ(BreakEvenWatchFactory::WatchFromPlan(plan), (BreakEvenWatch{Side::Sell, 4985, 2, true}));
    plan.StopPrice.reset();
    EXPECT_FALSE(BreakEvenWatchFactory::WatchFromPlan(plan)->WaitsForStop);
}

TEST(BreakEvenTest, Planner) {
    // The orders are built anew for each use. The last flag of an Order marks it as belonging to
    // another client, which decides whether its stop may be moved.
    const auto ownLow = [] { return Order(1, Side::Sell, OrderKind::Stop, 4995.00, 2); };
    const auto ownAt = [] { return Order(2, Side::Sell, OrderKind::Stop, 5000.25, 2); };
    const auto external = [] { return Order(3, Side::Sell, OrderKind::Stop, 4990.00, 2, false, true); };
    const auto target = [] { return Order(4, Side::Sell, OrderKind::Limit, 5010.00, 2); };
    const std::optional<double> none;
    struct Case {
        const char* name;
        int position;
        std::vector<Order> orders;
        std::optional<double> bid;
        std::optional<double> ask;
        BreakEvenPlan expected;
    };
    // An average of 5000.10 with an offset of one tick puts the stop at 5000.25 for a long and
    // 4999.75 for a short. The position is checked before the quotes, and both quotes are required
    // although a long is compared with the bid. A price exactly at the new stop is already
    // refused. Foreign stops are never listed to move, and they block the plan only when there is
    // no own stop.
    const Case cases[] = {
        {"flat, no quote", 0, {}, none, none, {BreakEvenResult::NoPosition, 0, std::nullopt}},
        {"ask missing", 2, {}, 5003.0, none, {BreakEvenResult::NoQuote, 0, std::nullopt}},
        {"ask not a number", 2, {}, 5003.0, std::nan(""), {BreakEvenResult::NoQuote, 0, std::nullopt}},
        {"bid at the stop", 2, {ownLow()}, 5000.25, 5000.50, {BreakEvenResult::PriceBeyondEntry, 0, std::nullopt}},
        {"own stop below", 2, {target(), ownLow()}, 5003.0, 5003.25,
         {BreakEvenResult::Applied, 5000.25, std::vector<Order>{ownLow()}}},
        {"own stop at the break-even", 2, {ownAt()}, 5003.0, 5003.25,
         {BreakEvenResult::AlreadyProtected, 0, std::nullopt}},
        {"only another client's stop", 2, {external()}, 5003.0, 5003.25,
         {BreakEvenResult::ExternalStop, 0, std::nullopt}},
        {"own and external", 2, {external(), ownLow()}, 5003.0, 5003.25,
         {BreakEvenResult::Applied, 5000.25, std::vector<Order>{ownLow()}}},
        {"no stop", 2, {target()}, 5003.0, 5003.25, {BreakEvenResult::Applied, 5000.25, std::vector<Order>{}}},
        {"short, ask at the stop", -1, {}, 4999.50, 4999.75, {BreakEvenResult::PriceBeyondEntry, 0, std::nullopt}},
        {"short", -1, {Order(5, Side::Buy, OrderKind::Stop, 5004, 1)}, 4996, 4996.25,
         {BreakEvenResult::Applied, 4999.75, std::vector<Order>{Order(5, Side::Buy, OrderKind::Stop, 5004, 1)}}},
    };
    for (const Case& c : cases) {
        const BreakEvenPlan plan =
            BreakEvenPlanner::PlanBreakEven(c.position, 5000.10, c.orders, c.bid, c.ask, 0.25, 1);
        EXPECT_EQ(plan, c.expected) << c.name;
        // Applied with an empty list means there is no stop to move, unlike the absent list of the
        // refusals; StopsToMoveOrEmpty gives size 0 for both.
        EXPECT_EQ(plan.StopsToMoveOrEmpty().size(), c.expected.StopsToMoveOrEmpty().size()) << c.name;
    }
}

TEST(BreakEvenTest, Messages) {
    EXPECT_EQ(BreakEvenMessages::ByResult(BreakEvenResult::Applied), "Break even aplicado");
    EXPECT_EQ(BreakEvenMessages::ByResult(BreakEvenResult::ExternalStop),
              "El stop es de otro cliente (TradingView o TWS): muévelo allí, desde aquí no se puede modificar");
}

TEST(BreakEvenTest, CloseGuard) {
    const Order a(1, Side::Buy, OrderKind::Limit, 100, 1);
    const Order b(2, Side::Sell, OrderKind::Stop, 95.5, 2);
    const Order external(3, Side::Sell, OrderKind::Limit, 110, 1, false, true);
    // These addresses point to no object: they only serve as identities to compare and must not be
    // dereferenced.
    const auto* one = reinterpret_cast<const ITradingSession*>(0x10);
    const auto* two = reinterpret_cast<const ITradingSession*>(0x20);
    // Duplicates are dropped per session: the second copy of the order in session one goes, but
    // the same order in session two stays, because order ids may repeat between sessions.
    const std::vector<Order> distinct = CloseGuard::DistinctOrders({{one, a}, {one, a}, {two, a}, {one, b}});
    EXPECT_EQ(distinct, (std::vector<Order>{a, a, b}));

    // Orders of other clients neither cause a warning nor count in it. An empty broker name
    // selects the simulated wording.
    EXPECT_EQ(CloseGuard::WarningFor({external}, ""), std::nullopt);
    EXPECT_EQ(CloseGuard::WarningFor({a, external, b}, ""),
              "Hay 2 órdenes activas (simuladas):\n  · Buy limit 1 @ 100\n  · Sell stop 2 @ 95.5\n\nSon simuladas: se "
              "perderán al cerrar.\n\n¿Cerrar la aplicación de todos modos?");
    EXPECT_EQ(CloseGuard::WarningFor({a}, "IBKR"),
              "Hay 1 órdenes activas (en IBKR):\n  · Buy limit 1 @ 100\n\nCerrar la aplicación NO las cancela: "
              "seguirán vivas en IBKR.\n\n¿Cerrar la aplicación de todos modos?");
    // The empty fallback makes the first two searches fail if no warning comes back, instead of
    // reading an empty optional.
    const std::string rithmic = CloseGuard::WarningFor({a}, "Rithmic").value_or("");
    EXPECT_NE(rithmic.find("(en Rithmic):"), std::string::npos);
    EXPECT_NE(rithmic.find("seguirán vivas en Rithmic."), std::string::npos);
    EXPECT_EQ(rithmic.find("IBKR"), std::string::npos);
}

// Open positions come first, each on its line as given, then the orders; what closing does speaks
// of both.
TEST(BreakEvenTest, CloseGuardNamesTheOpenPositions) {
    const Order stop(2, Side::Sell, OrderKind::Stop, 95.5, 1);
    const std::string position = "Largo 1 MES @ 100.00 · Abierto: +4 ticks · +$5.00";
    struct Case {
        std::vector<Order> Orders;
        std::string Broker;
        std::vector<std::string> Positions;
        std::string Expected;
    };
    const std::string question = "\n\n¿Cerrar la aplicación de todos modos?";
    // The heading turns plural with the second position, and the closing sentence depends on what
    // is open: a position alone, or positions together with orders.
    for (const Case& c : std::vector<Case>{
             {{}, "", {position}, "Posición abierta (simulada):\n  · " + position + "\n\nEs simulada: se perderá al cerrar." + question},
             {{stop}, "", {position},
              "Posición abierta (simulada):\n  · " + position + "\n\nHay 1 órdenes activas (simuladas):\n  · Sell stop 1 @ 95.5"
              "\n\nSon simuladas: se perderán al cerrar." + question},
             {{}, "IBKR", {position},
              "Posición abierta (en IBKR):\n  · " + position +
                  "\n\nCerrar la aplicación NO cierra la posición: seguirá abierta en IBKR." + question},
             {{stop}, "Rithmic", {position, "Corto 2 ES @ 6700.00"},
              "Posiciones abiertas (en Rithmic):\n  · " + position + "\n  · Corto 2 ES @ 6700.00\n\nHay 1 órdenes activas "
              "(en Rithmic):\n  · Sell stop 1 @ 95.5\n\nCerrar la aplicación NO cierra las posiciones ni cancela las "
              "órdenes: seguirán vivas en Rithmic." + question},
         })
        EXPECT_EQ(CloseGuard::WarningFor(c.Orders, c.Broker, c.Positions), c.Expected) << c.Expected;
}

}  // namespace
