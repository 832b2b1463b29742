/*
 * Tests the decision whether a real hedge order is sent and at what limit price. ForEntry plans a
 * sell and ForExit a buy; each returns either a plan or, through the skipped argument, the reason
 * for having none. The tables fix the order of the checks as well as their results, because the
 * first one that fails supplies the message.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "Core/Hedge/HedgeOrders.h"

using vc::core::brokers::Side;
using vc::core::hedge::HedgeOrderPlan;
using vc::core::hedge::HedgeOrders;
using vc::core::hedge::HedgeSettings;

namespace hedge_orders_test {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Sets only the two fields that the tables vary; the rest keep their defaults.
HedgeSettings Settings(int contracts, int slippage) {
    HedgeSettings s;
    s.Contracts = contracts;
    s.SlippageTicks = slippage;
    return s;
}

TEST(HedgeOrdersTest, PlansAMarketableLimitOrSaysWhyNot) {
    struct Case {
        bool entry;
        int open, contracts, maximum, slippage;
        std::optional<double> quote;
        double tick;
        std::optional<HedgeOrderPlan> plan;
        std::optional<std::string> skipped;
    };
    // Slippage moves the limit through the quote so that the order can fill: selling gives 5000 -
    // 2 * 0.25 = 4999.5 and buying gives 5000.25 + 3 * 0.25 = 5001. An entry takes its size from
    // the settings, an exit from the open count. The account maximum is inclusive, so 3 of 3
    // passes. An open hedge is reported before a missing quote.
    const Case cases[] = {
        {true, 2, 1, 5, 2, 5000, 0.25, {}, "ya hay 2 MES de cobertura real abiertos: no se duplica"},
        {true, 0, 3, 2, 2, 5000, 0.25, {}, "3 contratos superan el máximo por orden de la cuenta (2)"},
        {true, 0, 3, 3, 2, 5000, 0.25, HedgeOrderPlan{Side::Sell, 3, 4999.5}, {}},
        {true, 0, 1, 5, 2, std::nullopt, 0.25, {}, "sin cotización"},
        {true, 2, 1, 5, 2, std::nullopt, 0.25, {}, "ya hay 2 MES de cobertura real abiertos: no se duplica"},
        {false, 0, 1, 5, 0, 5000.25, 0.25, {}, "no hay cobertura real abierta que cerrar"},
        {false, 5, 1, 4, 0, 5000.25, 0.25, {}, "5 contratos superan el máximo por orden de la cuenta (4): ciérralos a mano"},
        {false, 2, 1, 4, 0, 5000.25, 0.25, HedgeOrderPlan{Side::Buy, 2, 5000.25}, {}},
        {false, 2, 1, 4, 3, 5000.25, 0.25, HedgeOrderPlan{Side::Buy, 2, 5001}, {}},
        {false, 2, 1, 4, 0, std::nullopt, 0.25, {}, "sin cotización"},
        // A quote that is not a finite price above 0 is no quote; a tick size that cannot price.
        {true, 0, 1, 5, 2, NaN, 0.25, {}, "sin cotización"},
        {true, 0, 1, 5, 2, 0.0, 0.25, {}, "sin cotización"},
        {false, 1, 1, 5, 2, -3.0, 0.25, {}, "sin cotización"},
        {false, 1, 1, 5, 2, Inf, 0.25, {}, "sin cotización"},
        {true, 0, 1, 5, 2, 5000, 0, {}, "el tamaño de tick no es un número mayor que 0"},
        {false, 1, 1, 5, 2, 5000, NaN, {}, "el tamaño de tick no es un número mayor que 0"},
    };
    for (const Case& c : cases) {
        // Starting with an old reason proves that a successful plan clears it and does not leave
        // it standing.
        std::optional<std::string> skipped = "previous";
        const auto plan = c.entry ? HedgeOrders::ForEntry(c.open, Settings(c.contracts, c.slippage), c.maximum, c.quote,
                                                          c.tick, skipped)
                                  : HedgeOrders::ForExit(c.open, Settings(c.contracts, c.slippage), c.maximum, c.quote,
                                                         c.tick, skipped);
        EXPECT_EQ(plan, c.plan) << (c.entry ? "entry " : "exit ") << c.open << " " << c.quote.value_or(-1);
        EXPECT_EQ(skipped, c.skipped) << (c.entry ? "entry " : "exit ") << c.open;
    }
}

// With the account's real short: never more than it holds, nothing when it holds none.
TEST(HedgeOrdersTest, AnExitBuysNoMoreThanTheAccountHoldsShort) {
    struct Case {
        int open;
        std::optional<int> accountShort;
        std::optional<HedgeOrderPlan> plan;
        std::optional<std::string> skipped;
    };
    // The size is the smaller of the hedge's count and the account's short: 2 against 5 buys 2,
    // and 2 against 1 buys 1. The order maximum of 4 applies after that cap, so 6 against 3 passes
    // with 3. When both are 0, the message is that no hedge is open.
    const Case cases[] = {
        {2, 2, HedgeOrderPlan{Side::Buy, 2, 5000.25}, {}},
        {2, 5, HedgeOrderPlan{Side::Buy, 2, 5000.25}, {}},
        {2, 1, HedgeOrderPlan{Side::Buy, 1, 5000.25}, {}},
        {2, 0, {}, "la cuenta no tiene MES en corto y la cobertura cuenta 2: no se compra nada, revisa la posición en la cuenta"},
        {6, 3, HedgeOrderPlan{Side::Buy, 3, 5000.25}, {}},
        {0, 0, {}, "no hay cobertura real abierta que cerrar"},
    };
    for (const Case& c : cases) {
        std::optional<std::string> skipped;
        // Slippage is 0 here, so the limit equals the quote and only the quantity varies.
        EXPECT_EQ(HedgeOrders::ForExit(c.open, Settings(1, 0), 4, 5000.25, 0.25, skipped, c.accountShort), c.plan)
            << c.open << " " << c.accountShort.value_or(-1);
        EXPECT_EQ(skipped, c.skipped);
    }
}

}  // namespace hedge_orders_test
