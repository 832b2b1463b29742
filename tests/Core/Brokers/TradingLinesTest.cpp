/*
 * Checks how a position, its working orders and its planned exits become the labelled, coloured
 * lines of a chart. TradingLines::Build puts the position first when there is one, then the
 * orders, and legs for a stop, a target or a break even after the line they belong to. Prices
 * being dragged come in through a map keyed by line id and replace the stored ones before results
 * are worked out. Chips on a line stand for the legs it doesn't have yet.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Core/Brokers/BracketHelpers.h"
#include "Core/Brokers/CrossTradingLabel.h"
#include "Core/Brokers/Money.h"
#include "Core/Brokers/TradingLines.h"
#include "Core/Market/Instrument.h"

using namespace vc::core::brokers;

namespace {

constexpr double Tick = 0.25;
constexpr double PointValue = 50;

// Fixes the point value at 50, so one tick of 0.25 is worth $12.50 a contract in the expected
// badges. A tick of 0 makes the results appear in points.
std::vector<TradingLine> Build(int position, double average, const std::vector<Order>& orders,
                               std::optional<double> bid, std::optional<double> ask,
                               const TradingLines::PriceOverrides* overrides = nullptr,
                               const BracketPlans::PlanMap* plans = nullptr,
                               const std::optional<BreakEvenWatch>& watch = std::nullopt, double tick = Tick) {
    return TradingLines::Build(position, average, orders, PointValue, bid, ask, overrides, plans, watch, tick);
}

// A line without a chip list and one with an empty list both give an empty result here.
std::vector<std::string> ChipLegs(const TradingLine& line) {
    std::vector<std::string> legs;
    if (line.Chips)
        for (const TradingChip& chip : *line.Chips) legs.push_back(chip.Leg);
    return legs;
}

TEST(TradingLinesTest, PositionLineBadgeAndColour) {
    struct Case {
        int position;
        std::optional<double> bid;
        std::optional<double> ask;
        double tick;
        const char* badge;
        const char* color;
    };
    // A long is valued at the bid and a short at the ask: short 2 from 100 with the ask at 101
    // gives -1 * 2 * 50 = -$100. A missing quote on that side gives a dash, even if the other side
    // is known. Ticks are per contract, but points are summed over the position: short 3 at 99.625
    // gives 0.375 * 3 = 1.125, shown as 1.13. Amber serves both for zero and for unknown.
    const Case cases[] = {
        {2, 101, 101.25, Tick, "+2  PnL +$100 (+4 ticks)", "#3ddc6f"},
        {2, 101, std::nullopt, Tick, "+2  PnL —", "#e3b341"},
        {2, 100, 100.25, Tick, "+2  PnL +$0 (+0 ticks)", "#e3b341"},
        {-2, 100.75, 101, Tick, "-2  PnL -$100 (-4 ticks)", "#ff3b3b"},
        {2, 101, 101.25, 0, "+2  PnL +$100 (+2 pts)", "#3ddc6f"},
        {-3, 99.5, 99.625, 0, "-3  PnL +$56 (+1.13 pts)", "#3ddc6f"},
    };
    for (const Case& c : cases) {
        const std::vector<TradingLine> lines = Build(c.position, 100, {}, c.bid, c.ask, nullptr, nullptr, std::nullopt, c.tick);
        // Stops the test before lines[0] is read from an empty list.
        ASSERT_EQ(lines.size(), 1u);
        const TradingLine& line = lines[0];
        EXPECT_EQ(line.Badge, c.badge);
        EXPECT_EQ(line.Color, c.color) << c.badge;
        EXPECT_EQ(line.Label, "Posición");
        EXPECT_EQ(line.Price, 100);
        EXPECT_FALSE(line.Dashed);
        EXPECT_TRUE(line.Closable);
        EXPECT_TRUE(line.IsPosition());
        EXPECT_EQ(ChipLegs(line), (std::vector<std::string>{"BE", "TP", "SL"}));
    }
}

TEST(TradingLinesTest, OrderLines) {
    const Order buyLimit(1, Side::Buy, OrderKind::Limit, 99, 1);
    const Order sellStop(2, Side::Sell, OrderKind::Stop, 98, 1);
    const Order market(3, Side::Buy, OrderKind::Market, 0, 1);
    // The last two arguments are protective and external. An external order gets a line and a
    // result, but the user can't close it from there.
    const Order external(4, Side::Sell, OrderKind::Limit, 103, 1, false, true);
    struct Case {
        const char* name;
        int position;
        std::vector<Order> orders;
        std::size_t index;  // of the line looked at
        const char* label;
        const char* color;
        std::optional<std::string> badge;
        bool closable;
    };
    // Results are measured from the average price of 100 while in a position: the stop at 98 risks
    // 2 * 50 = $100, or 8 ticks. When flat, a stop is measured from the pending entry instead: 98
    // - 99 = -1, so -$50. Without an entry there is nothing to measure from and the badge is
    // absent, though a protective stop keeps its stronger red.
    const Case cases[] = {
        {"flat entry", 0, {buyLimit}, 0, "Buy limit 1 @ 99", "#2ea67a", std::nullopt, true},
        {"stop of a long", 1, {sellStop}, 1, "Sell stop 1 @ 98", "#ff3b3b", "Riesgo -$100 (-8 ticks)", true},
        {"flat stop of a pending entry", 0, {buyLimit, sellStop}, 1, "Sell stop 1 @ 98", "#d6584f",
         "Riesgo -$50 (-4 ticks)", true},
        {"external target", 1, {external}, 1, "Sell limit 1 @ 103 · externa", "#3ddc6f", "Objetivo +$150 (+12 ticks)",
         false},
        {"a market order has no line", 0, {market, buyLimit}, 0, "Buy limit 1 @ 99", "#2ea67a", std::nullopt, true},
        {"protective stop while flat", 0, {Order(5, Side::Sell, OrderKind::Stop, 97, 1, true)}, 0, "Sell stop 1 @ 97",
         "#ff3b3b", std::nullopt, true},
        {"break even", 1, {Order(6, Side::Sell, OrderKind::Stop, 100, 1)}, 1, "Sell stop 1 @ 100", "#ff3b3b",
         "Break even", true},
    };
    for (const Case& c : cases) {
        const std::vector<TradingLine> lines = Build(c.position, 100, c.orders, 101, 101.25);
        ASSERT_GT(lines.size(), c.index) << c.name;
        const TradingLine& line = lines[c.index];
        EXPECT_EQ(line.Label, c.label) << c.name;
        EXPECT_EQ(line.Color, c.color) << c.name;
        EXPECT_EQ(line.Badge, c.badge) << c.name;
        EXPECT_EQ(line.Closable, c.closable) << c.name;
        EXPECT_TRUE(line.Dashed) << c.name;
        // An order's line is keyed by the order's id, the same id used to cancel it and to look up
        // a dragged price.
        EXPECT_EQ(line.Key(), line.CancelOrderId) << c.name;
    }
    EXPECT_EQ(Build(0, 0, {market}, 101, 101.25).size(), 0u);
}

TEST(TradingLinesTest, ADraggedOrderShowsItsNewPriceAndResult) {
    const Order stop(2, Side::Sell, OrderKind::Stop, 98, 1);
    // Keyed by order id 2. The order itself still says 98; the line, its label and its risk of 0.5
    // * 50 = $25 all follow the dragged 99.5.
    const TradingLines::PriceOverrides dragged{{2, 99.5}};
    const std::vector<TradingLine> lines = Build(1, 100, {stop}, 101, 101.25, &dragged);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].Price, 99.5);
    EXPECT_EQ(lines[1].Label, "Sell stop 1 @ 99.5");
    EXPECT_EQ(lines[1].Badge, "Riesgo -$25 (-2 ticks)");
}

TEST(TradingLinesTest, ChipsAndLegsOfThePosition) {
    // No exits, no watch: chips BE, TP, SL. Dragging the TP chip takes it off and shows a TP leg.
    const TradingLines::PriceOverrides draggingTarget{{BracketHelpers::LegLineId(0, "TP"), 104}};
    const std::vector<TradingLine> lines = Build(2, 100, {}, 101, 101.25, &draggingTarget);
    // The position line and the leg being dragged; no order exists yet for the target.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(ChipLegs(lines[0]), (std::vector<std::string>{"BE", "SL"}));
    // Chips carry the id their leg's line will have: -1 for SL, -2 for TP and -3 for BE on the
    // position. Being negative, these ids can share the override map with order ids.
    EXPECT_EQ((*lines[0].Chips)[0], (TradingChip{"BE", -3, "#e3b341"}));
    EXPECT_EQ((*lines[0].Chips)[1], (TradingChip{"SL", -1, "#ff3b3b"}));
    const TradingLine& leg = lines[1];
    EXPECT_EQ(leg.Label, "TP");
    EXPECT_EQ(leg.Price, 104);
    EXPECT_EQ(leg.Color, "#3ddc6f");
    // 4 points * 2 contracts * 50 = $400; 4 / 0.25 = 16 ticks.
    EXPECT_EQ(leg.Badge, "Objetivo +$400 (+16 ticks)");
    EXPECT_TRUE(leg.Dashed);
    // A leg that exists just as a drag has nothing behind it to cancel.
    EXPECT_FALSE(leg.Closable);
    EXPECT_EQ(leg.Key(), -2);

    // With a stop working, only TP and BE are missing; dragging the BE chip without a watch.
    const Order stop(5, Side::Sell, OrderKind::Stop, 98, 2);
    const TradingLines::PriceOverrides draggingBreakEven{{-3, 100.5}};
    const std::vector<TradingLine> withStop = Build(2, 100, {stop}, 101, 101.25, &draggingBreakEven);
    // Position, working stop and the dragged BE leg, in that order.
    ASSERT_EQ(withStop.size(), 3u);
    EXPECT_EQ(ChipLegs(withStop[0]), std::vector<std::string>{"TP"});
    EXPECT_EQ(withStop[2].Label, "BE");
    EXPECT_EQ(withStop[2].Badge, "Stop a BE · PnL +$50 (+2 ticks)");
    EXPECT_FALSE(withStop[2].Closable);

    // An armed watch: no BE chip, a closable BE line at the trigger.
    const std::vector<TradingLine> watched =
        Build(-1, 100, {}, 99, 99.25, nullptr, nullptr, BreakEvenWatch{Side::Sell, 98, 1, true});
    ASSERT_EQ(watched.size(), 2u);
    EXPECT_EQ(ChipLegs(watched[0]), (std::vector<std::string>{"TP", "SL"}));
    EXPECT_EQ(watched[1].Price, 98);
    // The result is taken at the trigger: short from 100 to 98 is 2 points, $100 or 8 ticks. The
    // +1 is the watch's own tick offset for the stop.
    EXPECT_EQ(watched[1].Badge, "Stop a BE +1 ticks · PnL +$100 (+8 ticks)");
    EXPECT_TRUE(watched[1].Closable);
    // Order id 0 marks a leg as belonging to the position, not to a pending entry.
    EXPECT_EQ(watched[1].PlanOrderId, 0);
    EXPECT_EQ(watched[1].PlanLeg, "BE");
}

TEST(TradingLinesTest, PlanLegsOfAPendingEntry) {
    const Order entry(7, Side::Buy, OrderKind::Limit, 100, 2);
    const auto plan = std::make_shared<Bracket>(Side::Buy, 2, 98, 104, OrderKind::Limit, 100, std::nullopt, 0);
    const BracketPlans::PlanMap plans{{7, plan}};
    // Overrides the plan's stop of 98, so the risk below is (100 - 99) * 2 * 50 = $100.
    const TradingLines::PriceOverrides dragged{{BracketHelpers::LegLineId(7, "SL"), 99}};
    const std::vector<TradingLine> lines = Build(0, 0, {entry}, 101, 101.25, &dragged, &plans);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(ChipLegs(lines[0]), std::vector<std::string>{"BE"});
    // Leg ids of an order join its id and the leg's digit: order 7 gives -71 for SL and -73 for
    // BE, which keeps them apart from the position's -1 to -3.
    EXPECT_EQ((*lines[0].Chips)[0].LineId, -73);
    EXPECT_EQ(lines[1].Label, "SL");
    EXPECT_EQ(lines[1].Price, 99);
    EXPECT_EQ(lines[1].Badge, "Riesgo -$100 (-4 ticks)");
    EXPECT_EQ(lines[1].Color, "#ff3b3b");
    EXPECT_EQ(lines[1].Key(), -71);
    EXPECT_EQ(lines[2].Label, "TP");
    EXPECT_EQ(lines[2].Badge, "Objetivo +$400 (+16 ticks)");
    EXPECT_TRUE(lines[2].Closable);

    // The map shares this object, so the next Build sees the change without a new map.
    plan->BreakEvenPrice = 101;
    const std::vector<TradingLine> withBreakEven = Build(0, 0, {entry}, 101, 101.25, nullptr, &plans);
    ASSERT_EQ(withBreakEven.size(), 4u);
    // All three legs now have lines, so no chip is left.
    EXPECT_EQ(ChipLegs(withBreakEven[0]), std::vector<std::string>{});
    EXPECT_EQ(withBreakEven[3].Label, "BE");
    EXPECT_EQ(withBreakEven[3].Color, "#e3b341");
    EXPECT_EQ(withBreakEven[3].Badge, "PnL +$100 (+4 ticks)");
}

TEST(TradingLinesTest, HiddenAmountsKeepTheTicks) {
    // Hiding is shared static state that Build reads while composing the badges.
    Money::SetHidden(true);
    const std::vector<TradingLine> lines =
        Build(2, 100, {Order(2, Side::Sell, OrderKind::Stop, 98, 2)}, 101, 101.25);
    // Switched back before the checks, since a failing ASSERT_EQ returns at once and would leave
    // amounts hidden for later tests.
    Money::SetHidden(false);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Badge, "+2  PnL •••• (+4 ticks)");
    EXPECT_EQ(lines[1].Badge, "Riesgo •••• (-8 ticks)");
}

TEST(TradingLinesTest, SmallTexts) {
    EXPECT_EQ(TradingLines::SignedTicks(2.5), "+2.5 ticks");
    // The second decimal is rounded away from zero: -2.25 becomes -2.3.
    EXPECT_EQ(TradingLines::SignedTicks(-2.25), "-2.3 ticks");
    EXPECT_EQ(TradingLines::SignedTicks(0), "+0 ticks");
    // Less than half a cent is treated as no result, so no amount is shown.
    EXPECT_EQ(TradingLines::OutcomeBadge(0.004, 0, 1, Tick), "Break even");
    // The 5 points cover both contracts: 5 / 2 / 0.25 = 10 ticks each.
    EXPECT_EQ(TradingLines::OutcomeBadge(250, 5, 2, Tick), "Objetivo +$250 (+10 ticks)");
    // With neither quantity nor tick size the tick part is left out.
    EXPECT_EQ(TradingLines::OutcomeBadge(-250, -5, 0, 0), "Riesgo -$250");
    EXPECT_EQ(TradingLines::SignedDollars(-1234.5), "-$1,235");
    // An unknown leg name falls back to the amber that BE uses.
    EXPECT_EQ(TradingLines::ColorOfLeg("XX"), "#e3b341");
}

TEST(TradingLinesTest, CrossTradingLabel) {
    vc::core::market::Instrument es;
    es.Symbol = "ES";
    es.TradeSymbol = "MES";
    // The label appears when the traded symbol is set and differs from the charted one; equal or
    // empty gives no text.
    EXPECT_EQ(CrossTradingLabel::For(es), "ES → MES");
    es.TradeSymbol = "ES";
    EXPECT_EQ(CrossTradingLabel::For(es), "");
    es.TradeSymbol = "";
    EXPECT_EQ(CrossTradingLabel::For(es), "");
}

}  // namespace
