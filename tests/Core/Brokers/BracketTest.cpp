#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Core/Brokers/BracketHelpers.h"
#include "Core/Brokers/BracketLegs.h"
#include "Core/Brokers/BracketPlans.h"
#include "Core/Brokers/TradingLine.h"
#include "Core/Common/Errors.h"

using namespace vc::core::brokers;

namespace {

using Strings = std::vector<std::string>;

TEST(BracketTest, DefaultLegPrices) {
    const Order buy(1, Side::Buy, OrderKind::Limit, 5000.25, 1);
    const Order sell(2, Side::Sell, OrderKind::Limit, 5000.25, 1);
    EXPECT_EQ(BracketHelpers::DefaultLegPrice(buy, "SL", 0.25, 8), 4998.25);
    EXPECT_EQ(BracketHelpers::DefaultLegPrice(buy, "TP", 0.25, 16), 5004.25);
    EXPECT_EQ(BracketHelpers::DefaultLegPrice(sell, "SL", 0.25, 8), 5002.25);
    EXPECT_EQ(BracketHelpers::DefaultLegPrice(sell, "TP", 0.25, 16), 4996.25);
    EXPECT_EQ(BracketHelpers::DefaultLegPrice(buy, "BE", 0.25, 4), 5001.25);
    EXPECT_EQ(BracketHelpers::DefaultLegPrice(buy, "SL", 0.25, 0), std::nullopt);
    // Representation noise of the sum is cleared.
    EXPECT_EQ(BracketHelpers::DefaultLegPrice(Order(3, Side::Buy, OrderKind::Limit, 0.3, 1), "TP", 0.1, 1), 0.4);

    const auto plan = BracketHelpers::DefaultBracket(buy, 0.25, 8, 0, 2);
    EXPECT_EQ(plan->StopPrice, 4998.25);
    EXPECT_EQ(plan->TargetPrice, std::nullopt);
    EXPECT_EQ(plan->BreakEvenPrice, std::nullopt);
    EXPECT_EQ(plan->BreakEvenOffsetTicks, 2);
    EXPECT_TRUE(plan->MatchesEntry(buy));
    EXPECT_FALSE(plan->MatchesEntry(Order(9, Side::Buy, OrderKind::Limit, 5000.25, 2)));
    EXPECT_FALSE(plan->IsEmpty());
    plan->SetPrice("SL", std::nullopt);
    plan->SetPrice("BE", 5001);
    EXPECT_TRUE(plan->IsEmpty());
    EXPECT_EQ(plan->OutcomePoints("BE", 5000), 1);
}

TEST(BracketTest, LegLineIds) {
    EXPECT_EQ(BracketHelpers::LegLineId(0, "SL"), -1);
    EXPECT_EQ(BracketHelpers::LegLineId(0, "BE"), -3);
    EXPECT_EQ(BracketHelpers::LegLineId(7, "TP"), -72);
    EXPECT_THROW(BracketHelpers::LegLineId(7, "XX"), vc::core::common::ArgumentOutOfRangeError);
    EXPECT_EQ(BracketHelpers::DecodeLegLineId(-72), (std::pair<std::string, std::int32_t>("TP", 7)));
    EXPECT_EQ(BracketHelpers::DecodeLegLineId(-3), (std::pair<std::string, std::int32_t>("BE", 0)));
    for (const int id : {-70, -74, 0, 5, std::numeric_limits<int>::min()})
        EXPECT_EQ(BracketHelpers::DecodeLegLineId(id), std::nullopt) << id;

    // A line's key is the leg's line id.
    TradingLine leg;
    leg.PlanOrderId = 7;
    leg.PlanLeg = "TP";
    EXPECT_EQ(leg.Key(), -72);
    EXPECT_FALSE(leg.IsPosition());
    leg.PlanLeg = "XX";
    EXPECT_EQ(leg.Key(), std::nullopt);
    EXPECT_TRUE(TradingLine{}.IsPosition());
    EXPECT_FALSE(TradingLine{}.Movable());
}

TEST(BracketTest, MissingExitLegs) {
    const Order sellStop(1, Side::Sell, OrderKind::Stop, 98, 1);
    const Order buyStop(2, Side::Buy, OrderKind::Stop, 102, 1);
    Order externalTarget(3, Side::Sell, OrderKind::Limit, 104, 1, false, true);
    EXPECT_EQ(BracketHelpers::MissingExitLegs(2, {sellStop}), Strings{"TP"});
    EXPECT_EQ(BracketHelpers::MissingExitLegs(2, {buyStop}), (Strings{"SL", "TP"}));
    EXPECT_EQ(BracketHelpers::MissingExitLegs(2, {sellStop, externalTarget}), Strings{});
    EXPECT_EQ(BracketHelpers::MissingExitLegs(-1, {buyStop}), Strings{"TP"});
    EXPECT_EQ(BracketHelpers::MissingExitLegs(0, {}), Strings{});
}

TEST(BracketTest, CrossedExitReason) {
    const std::string crossed =
        "El SL a 5000.00 ya está cruzado por el mercado (bid 5000.00) y se ejecutaría al instante: debe quedar por "
        "debajo del precio";
    EXPECT_EQ(BracketHelpers::CrossedExitReason("SL", 1, 5000.00, 5000.00, 5000.25), crossed);
    EXPECT_EQ(BracketHelpers::CrossedExitReason("SL", 1, 5001.50, 5001.25, 5001.50),
              "El SL a 5001.50 ya está cruzado por el mercado (bid 5001.25) y se ejecutaría al instante: debe "
              "quedar por debajo del precio");
    EXPECT_EQ(BracketHelpers::CrossedExitReason("SL", 1, 5000.00, 5000.25, 5000.50), std::nullopt);
    // A stop above the bid of a long would fill at once.
    EXPECT_NE(BracketHelpers::CrossedExitReason("SL", 1, 5000.00, 4999.75, 5000), std::nullopt);
    EXPECT_EQ(BracketHelpers::CrossedExitReason("TP", -2, 4999.375, 4999, 4999.25),
              "El TP a 4999.375 ya está cruzado por el mercado (ask 4999.25) y se ejecutaría al instante: debe quedar "
              "por debajo del precio");
    EXPECT_EQ(BracketHelpers::CrossedExitReason("TP", -2, 4999.00, 4999, 4999.25), std::nullopt);
    EXPECT_EQ(BracketHelpers::CrossedExitReason("TP", 1, 4999.75, 5000, 5000.25),
              "El TP a 4999.75 ya está cruzado por el mercado (bid 5000.00) y se ejecutaría al instante: debe quedar "
              "por encima del precio");
    EXPECT_EQ(BracketHelpers::CrossedExitReason("SL", 1, 4990, std::nullopt, 5000),
              "Sin cotización: no se puede comprobar que el precio no esté ya cruzado, no se coloca");
    EXPECT_EQ(BracketHelpers::CrossedExitReason("SL", 0, 5010, 5000, std::nullopt),
              "Sin cotización: no se puede comprobar que el precio no esté ya cruzado, no se coloca");
}

TEST(BracketTest, ExitOrdersForTheWholePosition) {
    const Bracket both(Side::Buy, 1, 98, 104, OrderKind::Limit, 100, std::nullopt, 0);
    EXPECT_EQ(BracketHelpers::ExitOrdersFor(both, 3),
              (std::vector<ExitOrder>{{Side::Sell, OrderKind::Stop, 98, 3}, {Side::Sell, OrderKind::Limit, 104, 3}}));
    const Bracket target(Side::Sell, 1, std::nullopt, 96, OrderKind::Limit, 100, std::nullopt, 0);
    EXPECT_EQ(BracketHelpers::ExitOrdersFor(target, -2), (std::vector<ExitOrder>{{Side::Buy, OrderKind::Limit, 96, 2}}));
}

std::shared_ptr<Bracket> PlanFor(const Order& entry) { return BracketHelpers::DefaultBracket(entry, 0.25, 8, 16, 0); }

std::vector<std::int32_t> EntryIds(const std::vector<BracketPlans::FilledPlan>& filled) {
    std::vector<std::int32_t> ids;
    for (const auto& f : filled) ids.push_back(f.EntryOrderId);
    return ids;
}

TEST(BracketTest, AnEntryFillsWhenItLeavesAndThePositionShowsItWithinTenSeconds) {
    const Order entry(5, Side::Buy, OrderKind::Limit, 100, 1);
    struct Case {
        double positionAt;  // seconds after the entry vanished
        int position;
        bool filled;
    };
    const Case cases[] = {{0, 1, true}, {10, 1, true}, {10.001, 1, false}, {3, -1, false}, {3, 0, false}};
    for (const Case& c : cases) {
        BracketPlans plans;
        const auto plan = PlanFor(entry);
        plans.Attach(entry.OrderId, plan, 100);
        plans.Adopt({entry}, 100);
        EXPECT_TRUE(plans.Observe({entry}, 0, 100).empty());
        EXPECT_TRUE(plans.Observe({}, 0, 200).empty());  // vanished while flat: waits
        EXPECT_FALSE(plans.Plans().contains(5));
        const auto filled = plans.Observe({}, c.position, 200 + c.positionAt);
        EXPECT_EQ(EntryIds(filled), c.filled ? std::vector<std::int32_t>{5} : std::vector<std::int32_t>{})
            << c.positionAt << " " << c.position;
        if (c.filled) {
            EXPECT_EQ(filled[0].Plan, plan);
        }
    }
}

TEST(BracketTest, UnboundPlansAreAdoptedOrTakenWithinFifteenSeconds) {
    const Order entry(8, Side::Sell, OrderKind::Limit, 100, 2);
    const Order known(3, Side::Sell, OrderKind::Limit, 100, 2);

    // An order already working at the last observation is not the new entry.
    BracketPlans plans;
    plans.Observe({known}, 0, 0);
    plans.Attach(0, PlanFor(entry), 0);
    plans.Adopt({known, entry}, 15);  // exactly 15 s old: still waits
    EXPECT_FALSE(plans.Plans().contains(3));
    EXPECT_TRUE(plans.Plans().contains(8));

    // Past 15 s it is dropped.
    BracketPlans late;
    late.Attach(0, PlanFor(entry), 0);
    late.Adopt({entry}, 15.5);
    EXPECT_TRUE(late.Plans().empty());

    // A market entry that filled before any snapshot listed it: taken as filled (entry id 0) once
    // the position shows its side, before the waiting plans.
    BracketPlans market;
    const Order other(2, Side::Buy, OrderKind::Limit, 99, 1);
    market.Attach(other.OrderId, PlanFor(other), 0);
    market.Observe({other}, 0, 0);
    market.Attach(0, PlanFor(Order(0, Side::Sell, OrderKind::Market, 0, 2)), 1);
    EXPECT_TRUE(market.Observe({other}, 1, 2).empty());  // long: the sell plan does not agree
    EXPECT_EQ(EntryIds(market.Observe({}, -2, 3)), (std::vector<std::int32_t>{0}));

    // Discard forgets a cancelled entry, also while it waits; MoveLeg sets a planned leg.
    BracketPlans discarded;
    const Order buy(4, Side::Buy, OrderKind::Limit, 100, 1);
    discarded.Attach(4, PlanFor(buy), 0);
    discarded.MoveLeg(4, "TP", 105);
    EXPECT_EQ(discarded.Plans().at(4)->TargetPrice, 105);
    discarded.Observe({buy}, 0, 0);
    discarded.Observe({}, 0, 1);
    discarded.Discard(4);
    EXPECT_TRUE(discarded.Observe({}, 1, 2).empty());
}

// Only an entry that filled yields its plan: one cancelled or refused while a position of its side
// is open leaves it behind.
TEST(BracketTest, AnEntryThatLeftWithoutFillingNeverYieldsItsPlan) {
    const Order held(3, Side::Sell, OrderKind::Stop, 95, 1);  // the open long's stop
    const Order entry(5, Side::Buy, OrderKind::Limit, 99, 1);
    const Order other(6, Side::Buy, OrderKind::Limit, 98, 1);

    // Long 1; the second buy leaves without a fill: cancelled, or refused by the exchange.
    BracketPlans left;
    left.Attach(entry.OrderId, PlanFor(entry), 0);
    left.Observe({held, entry}, 1, 0);
    EXPECT_TRUE(left.Observe({held}, 1, 1).empty());
    EXPECT_TRUE(left.Observe({held}, 1, 5).empty());

    // Its execution says it filled, heard before or after it left the list.
    for (const bool before : {true, false}) {
        BracketPlans filled;
        filled.Attach(entry.OrderId, PlanFor(entry), 0);
        filled.Observe({held, entry}, 1, 0);
        if (before) filled.NoteFill(entry.OrderId, 1);
        EXPECT_EQ(EntryIds(filled.Observe({held}, 1, 2)), before ? std::vector<std::int32_t>{5} : std::vector<std::int32_t>{});
        if (!before) {
            filled.NoteFill(entry.OrderId, 3);
            EXPECT_EQ(EntryIds(filled.Observe({held}, 2, 3)), (std::vector<std::int32_t>{5}));
        }
    }

    // The position grew while another buy worked (its report before its order status): the grown
    // position is not taken as the fill of an entry that had left before.
    BracketPlans race;
    race.Attach(entry.OrderId, PlanFor(entry), 0);
    race.Attach(other.OrderId, PlanFor(other), 0);
    race.Observe({entry, other}, 0, 0);
    race.Observe({other}, 0, 1);  // the entry cancelled
    EXPECT_TRUE(race.Observe({other}, 1, 2).empty());
    EXPECT_TRUE(race.Observe({}, 1, 3).empty());
    race.NoteFill(other.OrderId, 3);
    EXPECT_EQ(EntryIds(race.Observe({}, 1, 3)), (std::vector<std::int32_t>{6}));

    // An entry that filled before any snapshot listed it, its execution heard before its plan was
    // attached; and a plan attached to an order whose fill was heard 15 s earlier or more.
    BracketPlans fast;
    fast.NoteFill(entry.OrderId, 0);
    fast.Attach(entry.OrderId, PlanFor(entry), 0);
    EXPECT_EQ(EntryIds(fast.Observe({}, 1, 0)), (std::vector<std::int32_t>{5}));
    BracketPlans stale;
    stale.NoteFill(entry.OrderId, 0);
    stale.Observe({}, 0, 16);
    stale.Attach(entry.OrderId, PlanFor(entry), 16);
    EXPECT_TRUE(stale.Observe({}, 1, 16).empty());
}

}  // namespace
