/*
 * Checks how a strategy of signed leg quantities becomes an order plan: a number of units, a ratio
 * and an action per leg, and a net price per share. Build either fills Plan or gives an Error, and
 * the refusal test fixes which error wins when several apply. Net prices are signed, positive when
 * paid and negative when received, and the plan's price methods convert between that form and the
 * price sent with the order. Tick, snap and Gcd are the arithmetic helpers.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Core/Options/OptionOrderPlanner.h"
#include "Core/Options/TestLegs.h"

using vc::core::options::OptionOrderLeg;
using vc::core::options::OptionOrderPlan;
using vc::core::options::OptionOrderPlanner;
using vc::core::options::OptionOrderPlanResult;
using vc::core::options::OptionStrategy;
using vc::core::options::StrategyLeg;
using vc::test::Call;
using vc::test::Put;

namespace {

OptionStrategy Strategy(const std::vector<StrategyLeg>& legs) {
    OptionStrategy s;
    for (const StrategyLeg& l : legs) s.Add(l);
    return s;
}

// Takes the leg by value and changes one text field of the copy, so a row can differ from a
// standard leg in a single respect.
StrategyLeg With(StrategyLeg leg, std::string StrategyLeg::*field, std::string value) {
    leg.*field = std::move(value);
    return leg;
}

TEST(OptionOrderPlannerTest, ButterflyOfTwoUnits) {
    const OptionOrderPlanResult r =
        OptionOrderPlanner::Build(Strategy({Call(95, 2, 6.0), Call(100, -4, 3.0), Call(105, 2, 1.0)}));
    ASSERT_TRUE(r.IsValid());
    EXPECT_FALSE(r.Error);
    const OptionOrderPlan& plan = *r.Plan;
    // The units are the greatest common divisor of the quantities 2, 4 and 2, which is 2; dividing
    // by it leaves the ratios 1, 2, 1.
    EXPECT_EQ(plan.Contracts, 2);
    ASSERT_EQ(plan.Legs.size(), 3u);
    EXPECT_EQ((std::vector<int>{plan.Legs[0].Ratio, plan.Legs[1].Ratio, plan.Legs[2].Ratio}), (std::vector<int>{1, 2, 1}));
    EXPECT_EQ((std::vector<std::string>{plan.Legs[0].Action, plan.Legs[1].Action, plan.Legs[2].Action}),
              (std::vector<std::string>{"BUY", "SELL", "BUY"}));
    // The plan keeps the original leg with its signed total of -4, next to the ratio of 2 and the
    // SELL action.
    EXPECT_EQ(plan.Legs[1].Leg, Call(100, -4, 3.0));
    EXPECT_EQ(plan.NaturalNetPerShare, 1.0);  // 6 − 2 × 3 + 1
    EXPECT_TRUE(plan.IsCombo());
    EXPECT_EQ(plan.Action(), "BUY");
    EXPECT_EQ(plan.Multiplier(), 100);
    EXPECT_EQ(plan.Underlying(), "SPX");
    // The text states total quantities, so the middle leg reads 4 and not its ratio of 2.
    EXPECT_EQ(plan.Describe(), "compra 2 SPX 20251219 95C / vende 4 SPX 20251219 100C / compra 2 SPX 20251219 105C");
}

TEST(OptionOrderPlannerTest, SingleSoldOption) {
    const OptionOrderPlanResult r = OptionOrderPlanner::Build(Strategy({Put(4950.5, -3, 1.20)}));
    ASSERT_TRUE(r.IsValid());
    const OptionOrderPlan& plan = *r.Plan;
    EXPECT_EQ(plan.Contracts, 3);
    EXPECT_EQ(plan.Legs[0].Ratio, 1);
    EXPECT_EQ(plan.Legs[0].Action, "SELL");
    EXPECT_FALSE(plan.IsCombo());
    EXPECT_EQ(plan.Action(), "SELL");
    EXPECT_EQ(plan.NaturalNetPerShare, -1.20);
    // A single sold option is sent at a positive price with the action SELL, so OrderPrice drops
    // the sign of the net and SignedNetOf puts it back.
    EXPECT_EQ(plan.OrderPrice(-1.20), 1.20);
    EXPECT_EQ(plan.SignedNetOf(1.20), -1.20);
    // Dollars takes the order price and returns the signed total: -1.20 * 3 contracts * 100 =
    // -360.
    EXPECT_EQ(plan.Dollars(1.20), -360);
    EXPECT_FALSE(plan.IsWorseThanNatural(1.20));
    EXPECT_TRUE(plan.IsWorseThanNatural(1.15));  // sells for less
    EXPECT_FALSE(plan.IsWorseThanNatural(1.25));
    // The strike is written with a decimal comma and without trailing zeros.
    EXPECT_EQ(plan.Describe(), "vende 3 SPX 20251219 4950,5P");
}

TEST(OptionOrderPlannerTest, PricesOfCombinationsAndBoughtOptions) {
    // A put spread sold for a credit of 1.50 per unit: sent at its signed net.
    const OptionOrderPlan credit = *OptionOrderPlanner::Build(Strategy({Put(100, -1, 2.10), Put(95, 1, 0.60)})).Plan;
    // -2.10 + 0.60 is not exact in binary, hence the comparison with a tolerance.
    EXPECT_DOUBLE_EQ(credit.NaturalNetPerShare, -1.50);
    EXPECT_EQ(credit.OrderPrice(-1.50), -1.50);
    EXPECT_FALSE(credit.IsWorseThanNatural(credit.NaturalNetPerShare));
    // A higher signed net is worse on both sides of the market: -1.45 is above -1.50, so less is
    // received, just as 3.35 is above 3.30 for the bought option below.
    EXPECT_TRUE(credit.IsWorseThanNatural(-1.45));  // receives less
    EXPECT_FALSE(credit.IsWorseThanNatural(-1.55));
    EXPECT_DOUBLE_EQ(credit.Dollars(-1.45), -145);
    EXPECT_EQ(credit.Describe(), "vende 1 SPX 20251219 100P / compra 1 SPX 20251219 95P");

    const OptionOrderPlan bought = *OptionOrderPlanner::Build(Strategy({Call(100, 2, 3.30)})).Plan;
    EXPECT_EQ(bought.Action(), "BUY");
    EXPECT_EQ(bought.OrderPrice(3.30), 3.30);
    EXPECT_TRUE(bought.IsWorseThanNatural(3.35));  // pays more
    // 3.30 * 2 contracts * 100 = 660, positive because it is paid.
    EXPECT_DOUBLE_EQ(bought.Dollars(3.30), 660);
}

TEST(OptionOrderPlannerTest, RefusalsInTheirOrder) {
    const std::string mixed = "Todas las patas deben ser del mismo subyacente, tipo, divisa y multiplicador";
    const std::string exchange = "Todas las patas del combinado deben cotizar en la misma bolsa";
    const std::string unpriced = "Falta el precio de alguna pata: IBKR aun no ha enviado cotizacion";
    const StrategyLeg cboe = With(Call(105, -1, 1.0), &StrategyLeg::Exchange, "CBOE");
    struct Case {
        const char* name;
        std::vector<StrategyLeg> legs;
        int maxContracts;
        std::string error;
    };
    // Several rows break more than one rule to fix the order of the checks. Five legs are reported
    // before the foreign underlying and the missing prices among them, and mixed series or
    // exchanges are reported before a missing price.
    const Case cases[] = {
        {"no legs", {}, 10, "La estrategia esta vacia"},
        {"five unpriced legs",
         {Call(90, 1, std::nullopt), Call(95, 1, std::nullopt), Call(100, 1, std::nullopt),
          With(Call(105, 1, std::nullopt), &StrategyLeg::Underlying, "SPY"), Call(110, 1, std::nullopt)},
         10, "Una orden admite como mucho 4 patas"},
        {"another underlying", {Call(100, 1, std::nullopt), With(Put(100, 1, 1.0), &StrategyLeg::Underlying, "SPY")}, 10, mixed},
        {"another type", {Call(100, 1, 1.0), With(Put(100, 1, 1.0), &StrategyLeg::SecType, "FOP")}, 10, mixed},
        {"another currency", {Call(100, 1, 1.0), With(Put(100, 1, 1.0), &StrategyLeg::Currency, "EUR")}, 10, mixed},
        {"another multiplier", {Call(100, 1, std::nullopt), Put(100, 1, 1.0, 50)}, 10, mixed},
        {"another exchange, unpriced", {Call(100, 1, std::nullopt), cboe}, 10, exchange},
        {"unpriced, after the series checks", {Call(100, 1, std::nullopt), Call(105, -1, 1.0)}, 10, unpriced},
        {"11 and −11", {Call(100, 11, 2.0), Call(105, -11, 1.0)}, 10, "Cantidad no permitida: el maximo por orden es 10"},
        {"11 and −22", {Call(100, 11, 2.0), Call(105, -22, 1.0)}, 10, "Cantidad no permitida: el maximo por orden es 10"},
        {"a lower maximum", {Put(100, -3, 1.0)}, 2, "Cantidad no permitida: el maximo por orden es 2"},
        {"the lowest 32-bit quantity",
         {Call(100, std::numeric_limits<std::int32_t>::min(), 2.0), Call(105, 1, 1.0)},
         10, "Cantidad no permitida: el maximo por orden es 10"},
        {"a thousand as maximum", {Call(100, 1001, 2.0)}, 1000, "Cantidad no permitida: el maximo por orden es 1000"},
    };
    for (const Case& c : cases) {
        OptionStrategy s;
        for (const StrategyLeg& l : c.legs) s.Add(l);
        const OptionOrderPlanResult r = OptionOrderPlanner::Build(s, c.maxContracts);
        EXPECT_FALSE(r.IsValid()) << c.name;
        EXPECT_EQ(r.Error, c.error) << c.name;
    }
}

// Legs may differ in expiry and trading class, and the exchange only has to match between the legs
// of a combination.
TEST(OptionOrderPlannerTest, CalendarsAndSingleLegsOnAnyExchangePass) {
    StrategyLeg later = Call(100, 1, 2.5);
    later.Expiry = "20260116";
    later.TradingClass = "SPX";
    EXPECT_TRUE(OptionOrderPlanner::Build(Strategy({Call(100, -1, 1.5), later})).IsValid());
    EXPECT_TRUE(OptionOrderPlanner::Build(Strategy({With(Call(100, 1, 1.5), &StrategyLeg::Exchange, "CBOE")})).IsValid());
    // A quantity equal to the maximum is accepted; 10 is allowed when Build gets no limit.
    EXPECT_TRUE(OptionOrderPlanner::Build(Strategy({Call(100, 10, 1.5), Call(105, -10, 1.0)})).IsValid());
}

TEST(OptionOrderPlannerTest, TickAndSnap) {
    struct Case {
        double price, tick, snapped;
    };
    // The tick is 0.05 from a magnitude of 3 up and 0.01 below it, whatever the sign. Snap rounds
    // to a whole number of ticks: 3.02 / 0.05 = 60.4 becomes 60 and gives 3.0, while -3.125 / 0.05
    // = -62.5 becomes -63.
    const Case cases[] = {
        {3.02, 0.05, 3.0},
        {2.996, 0.01, 3.0},
        {-3.125, 0.05, -3.1500000000000004},  // half away from zero, in plain double arithmetic
        {1.005, 0.01, 1.0},  // 1.005 / 0.01 is just below 100.5
        {-3.0, 0.05, -3.0},
        {2.999, 0.01, 3.0},
        {0.0, 0.01, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OptionOrderPlanner::TickFor(c.price), c.tick) << c.price;
        // Exact equality on purpose: the result is the tick multiple as double arithmetic gives
        // it, with no further rounding.
        EXPECT_EQ(OptionOrderPlanner::Snap(c.price), c.snapped) << c.price;
    }
}

TEST(OptionOrderPlannerTest, Gcd) {
    EXPECT_EQ(OptionOrderPlanner::Gcd(12, 18), 6);
    EXPECT_EQ(OptionOrderPlanner::Gcd(7, 0), 7);
    EXPECT_EQ(OptionOrderPlanner::Gcd(0, 5), 5);
    // Needs arguments wider than 32 bits, because this is the magnitude of the lowest 32-bit
    // quantity. The remainder by 6 is 2, which divides 6.
    EXPECT_EQ(OptionOrderPlanner::Gcd(2147483648LL, 6), 2);
    // Negative arguments can give a negative divisor, so a caller that needs a positive one must
    // pass magnitudes.
    EXPECT_EQ(OptionOrderPlanner::Gcd(-2147483648LL, -1), -1);
    // A failed result carries the message and no plan.
    EXPECT_EQ(OptionOrderPlanner::Fail("x"), (OptionOrderPlanResult{std::nullopt, "x"}));
}

}  // namespace
