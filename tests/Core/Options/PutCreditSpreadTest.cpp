/*
 * Checks the gate that decides whether a strategy is a put credit spread that can be ordered. The
 * check takes a strategy and returns either a plan, from which width, profit, loss and limit price
 * are derived, or one Spanish error message. Its conditions run in a fixed order and the first
 * that fails gives the message, so the refusal table covers the sequence as well as the wording.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Core/Options/PutCreditSpread.h"
#include "Core/Options/TestLegs.h"

namespace put_credit_spread_test {

using vc::core::options::OptionStrategy;
using vc::core::options::PutCreditSpread;
using vc::core::options::PutCreditSpreadCheck;
using vc::core::options::PutCreditSpreadPlan;
using vc::core::options::StrategyLeg;
using vc::test::Call;
using vc::test::Put;

namespace {

// Legs pass through Add, so equal keys merge and new legs of quantity 0 disappear before the check
// sees them. The number of legs checked can be smaller than the number listed.
OptionStrategy Strategy(const std::vector<StrategyLeg>& legs) {
    OptionStrategy s;
    for (const StrategyLeg& l : legs) s.Add(l);
    return s;
}

TEST(PutCreditSpreadTest, AWellFormedSpread) {
    // The bought leg comes first on purpose: the check tells the legs apart by the sign of their
    // quantity, not by position.
    const PutCreditSpreadCheck check = PutCreditSpread::Check(Strategy({Put(95, 1, 0.60), Put(100, -1, 2.10)}));
    ASSERT_TRUE(check.IsValid());
    EXPECT_FALSE(check.Error);
    const PutCreditSpreadPlan& plan = *check.Plan;
    EXPECT_EQ(plan.ShortPut, Put(100, -1, 2.10));
    EXPECT_EQ(plan.LongPut, Put(95, 1, 0.60));
    EXPECT_EQ(plan.Contracts, 1);
    EXPECT_EQ(plan.CreditPerShare, 1.5);
    // With strikes 100 and 95 and a credit of 2.10 − 0.60 = 1.50, the profit is at most 1.50 × 100
    // = 150 and the loss at most (5 − 1.50) × 100 = 350. Break-even is the sold strike less the
    // credit, 98.5.
    EXPECT_EQ(plan.Width(), 5);
    EXPECT_EQ(plan.Multiplier(), 100);
    EXPECT_EQ(plan.MaxProfit(), 150);
    EXPECT_EQ(plan.MaxLoss(), 350);
    EXPECT_EQ(plan.BreakEven(), 98.5);
    EXPECT_EQ(plan.LimitCredit(), 1.5);
}

TEST(PutCreditSpreadTest, LimitCreditKeepsAnExactMultipleOfTheTick) {
    const PutCreditSpreadCheck check = PutCreditSpread::Check(Strategy({Put(100, -2, 2.30), Put(95, 2, 0.60)}));
    ASSERT_TRUE(check.IsValid());
    // 2.30 − 0.60 falls just short of 1.7 in binary. Rounding that straight down to a cent would
    // give 1.69 and ask for a cent less than the quotes allow, so the limit price has to absorb
    // this error before it rounds down.
    EXPECT_EQ(check.Plan->CreditPerShare, 1.6999999999999997);
    EXPECT_EQ(check.Plan->LimitCredit(), 1.7);
    // The exact value is 34 × 0.05 as a double, which is not the same double as 1.7.
    EXPECT_EQ(check.Plan->LimitCredit(0.05), 1.7000000000000002);
    EXPECT_EQ(check.Plan->Contracts, 2);
    // (5 − 1.70) × 100 × 2 contracts = 660.
    EXPECT_EQ(check.Plan->MaxLoss(), 660);
    // Not a multiple: down to the tick.
    const PutCreditSpreadPlan odd{Put(100, -1, 2.177), Put(95, 1, 0.60), 1, 1.577};
    // 1.577 lies well between two ticks and goes down to 1.57, not to the nearest cent, 1.58.
    EXPECT_EQ(odd.LimitCredit(), 1.57);
}

TEST(PutCreditSpreadTest, RefusalsInTheirOrder) {
    StrategyLeg otherClass = Put(95, 1, 0.60);
    otherClass.TradingClass = "SPX";
    StrategyLeg otherExchange = Put(95, 1, 0.60);
    otherExchange.Exchange = "CBOE";
    otherExchange.SecType = "FOP";
    struct Case {
        const char* name;
        std::vector<StrategyLeg> legs;
        int maxContracts;
        std::optional<std::string> error;
    };
    // Several rows fail more than one condition to show which comes first: six unpriced spreads
    // report the size limit, not the missing price. The credit bounds are strict at both ends:
    // 0.60 − 0.60 = 0 is refused, and so is 5.60 − 0.60 = 5, equal to the width. The lowest 32-bit
    // quantity has no positive counterpart in 32 bits, so comparing sizes must not rely on
    // negating it in that type; it still has to end as unequal quantities.
    const Case cases[] = {
        {"three legs, two of them a valid spread", {Put(100, -1, 2.10), Put(95, 1, 0.60), Call(110, 1, 0.2)}, 5,
         "Un put spread tiene exactamente dos patas: vende un put y compra otro mas bajo"},
        {"one leg", {Put(100, -1, 2.10)}, 5,
         "Un put spread tiene exactamente dos patas: vende un put y compra otro mas bajo"},
        {"two sold puts", {Put(100, -1, 2.10), Put(95, -1, 0.60)}, 5, "Hace falta una pata vendida y otra comprada"},
        {"a sold put and a bought call", {Put(100, -1, 2.10), Call(95, 1, 0.60)}, 5, "Las dos patas deben ser puts"},
        {"another class", {Put(100, -1, 2.10), otherClass}, 5,
         "Las dos patas deben ser del mismo subyacente, vencimiento y clase"},
        {"another multiplier", {Put(100, -1, 2.10), Put(95, 1, 0.60, 50)}, 5,
         "Las dos patas deben ser del mismo subyacente, vencimiento y clase"},
        {"sell 2, buy 1", {Put(100, -2, 2.10), Put(95, 1, 0.60)}, 5, "Las dos patas deben tener la misma cantidad"},
        // Equal strikes share a key, so a strategy merges them; a strike a hair higher stands for them.
        {"the bought strike higher", {Put(100, -1, 2.10), Put(105, 1, 0.60)}, 5, "El put vendido debe tener el strike mas alto"},
        {"the bought strike a hair higher", {Put(100, -1, 2.10), Put(100.001, 1, 0.60)}, 5,
         "El put vendido debe tener el strike mas alto"},
        {"six spreads, unpriced", {Put(100, -6, std::nullopt), Put(95, 6, std::nullopt)}, 5,
         "Cantidad no permitida: el maximo por orden es 5"},
        {"unpriced", {Put(100, -1, std::nullopt), Put(95, 1, 0.60)}, 5,
         "Falta el precio de alguna pata: IBKR aun no ha enviado cotizacion"},
        {"the short bid below the long ask", {Put(100, -1, 0.55), Put(95, 1, 0.60)}, 5,
         "El spread no da credito con estos precios (venderias por menos de lo que pagas)"},
        {"no credit at all", {Put(100, -1, 0.60), Put(95, 1, 0.60)}, 5,
         "El spread no da credito con estos precios (venderias por menos de lo que pagas)"},
        {"a credit equal to the width", {Put(100, -1, 5.60), Put(95, 1, 0.60)}, 5,
         "El credito no puede igualar o superar el ancho del spread: precios incoherentes"},
        {"the lowest 32-bit quantity", {Put(100, std::numeric_limits<std::int32_t>::min(), 2.10), Put(95, 1, 0.60)}, 5,
         "Las dos patas deben tener la misma cantidad"},
        {"exchange and type are not compared", {Put(100, -1, 2.10), otherExchange}, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        const PutCreditSpreadCheck check = PutCreditSpread::Check(Strategy(c.legs), c.maxContracts);
        // An empty expected error means the spread is accepted, so the next check also requires
        // that validity and error are never both present or both absent.
        EXPECT_EQ(check.Error, c.error) << c.name;
        EXPECT_EQ(check.IsValid(), !c.error) << c.name;
    }
}

}  // namespace

}  // namespace put_credit_spread_test
