// The hedge route over a real trading panel: the simulated account, a paper stand-in for a broker
// account that is neither the simulator nor Interactive Brokers, and the real Interactive Brokers
// session over a recording gateway.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Brokers/Order.h"
#include "Core/Settings/Preferences.h"
#include "Core/Strategies/HedgeFixture.h"

namespace vc::test::hedge_route_test {

using core::brokers::Order;
using core::brokers::OrderKind;
using core::brokers::Side;
using core::hedge::HedgeOrderPlan;
using core::strategies::HedgeRoute;
using core::strategies::HedgeRouteState;
using hedge_fixture::RunOn;

// Joins the test base with the panel fixture, which supplies the model, the quote and the event
// loop that RunOn pumps.
class HedgeRouteTest : public ::testing::Test, public panel::PanelFixture {
protected:
    // The route asks for the chart through this function, so tests that change quote later need no
    // new route.
    HedgeRoute route{*model, [this] { return std::shared_ptr<const core::chart::ChartSnapshot>(quote); }};

    // With crossing off, opening ES leaves the destination on ES, which the tests need in order to
    // see the route refuse a symbol other than MES.
    void TradeWithoutCrossing() {
        core::settings::Preferences preferences;
        preferences.CrossTrading = false;
        model->ApplyPreferences(preferences);
        Pump();
    }
};

TEST_F(HedgeRouteTest, WithoutSessionNothingGoesOut) {
    const HedgeRouteState blocked = route.State();
    EXPECT_EQ(blocked, HedgeRoute::Blocked(HedgeRoute::NoSessionText));
    EXPECT_FALSE(blocked.CanSend);
    // The tick size is known even when nothing can be sent, unlike the largest quantity, which is
    // 0.
    EXPECT_EQ(blocked.TickSize, 0.25);
    EXPECT_EQ(blocked.MaxQuantity, 0);
    EXPECT_TRUE(route.WorkingOrders().empty());
    // Cancelling without a session is harmless and reports 0 orders, whereas sending throws, so a
    // plan cannot get lost unnoticed.
    EXPECT_EQ(RunOn(*this, route.CancelWorkingAsync()), 0);
    try {
        RunOn(*this, route.SendAsync(HedgeOrderPlan{Side::Sell, 1, 5000}));
        // FAIL returns from the test instead of throwing, so the catch below sees only what
        // SendAsync threw.
        FAIL() << "sent without a session";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "no hay sesión de operativa");
    }
}

TEST_F(HedgeRouteTest, StateSaysWhetherAndWhereHedgeOrdersMayGo) {
    SetQuote(4999.75, 5000.0);
    OpenSimulated("MES");
    HedgeRouteState expected;
    expected.CanSend = true;
    expected.Account = model->Session()->Account();
    expected.Contract = "MES";
    expected.IsSimulated = true;
    expected.Bid = 4999.75;
    expected.Ask = 5000.0;
    expected.TickSize = 0.25;
    expected.MaxQuantity = core::panel::TradingPanelModel::SimulatedMaxQuantity;
    // Compares the whole state, so an unexpected problem text fails here as well as a wrong field.
    EXPECT_EQ(route.State(), expected);

    // No quote on the main chart: still sendable, without bid and ask.
    quote.reset();
    EXPECT_TRUE(route.State().CanSend);
    EXPECT_FALSE(route.State().Bid);
    EXPECT_FALSE(route.State().Ask);

    // The session was armed up to here, as CanSend showed, so this call disarms it.
    model->ToggleArmed(false);
    Pump();
    EXPECT_EQ(route.State().Problem, HedgeRoute::NotArmedText);
    EXPECT_FALSE(route.State().CanSend);

    TradeWithoutCrossing();
    OpenSimulated("ES");
    // Armed again so that the wrong symbol is the only problem left to report.
    model->ToggleArmed(true);
    Pump();
    EXPECT_EQ(route.State().Problem, "el destino opera ES, no MES");
}

TEST_F(HedgeRouteTest, OnlyTheBrokersOwnSessionOrTheSimulatorMaySend) {
    // A broker account of another class (here a paper stand-in, as a prop-firm or copy-group session
    // would be): refused whatever its symbol.
    ConnectIb();
    model->SelectDestination(core::panel::DestinationKind::Ibkr);
    OpenSimulated("MES");
    ASSERT_TRUE(model->Session());
    // Armed, and with MES as its symbol, so the class of the session is the one reason left for
    // refusing.
    model->ToggleArmed(true);
    Pump();
    EXPECT_EQ(route.State().Problem, HedgeRoute::NotIbText);

    // The Interactive Brokers session itself: the symbol decides.
    otherFactory = std::make_shared<hedge_fixture::IbSessionFactory>();
    Make();
    // Built from the model as it stands after Make; the fixture's own route was bound to the model
    // before the factory was replaced.
    HedgeRoute ibRoute(*model, [this] { return std::shared_ptr<const core::chart::ChartSnapshot>(quote); });
    ConnectIb("DU555");
    model->SelectDestination(core::panel::DestinationKind::Ibkr);
    TradeWithoutCrossing();
    OpenSimulated("ES");
    ASSERT_TRUE(model->Session());
    model->ToggleArmed(true);
    // A broker session answers from its own threads, so arming is not finished when ToggleArmed
    // returns. The loop keeps pumping until it shows.
    ASSERT_TRUE(Eventually([&] {
        Pump();
        return model->Session()->Armed();
    }));
    const HedgeRouteState es = ibRoute.State();
    EXPECT_EQ(es.Problem, "el destino opera ES, no MES");
    EXPECT_EQ(es.Account, "DU555");
    // The recording factory's look-up adds its month "Z6" to the symbol, and the state shows that
    // contract rather than plain ES.
    EXPECT_EQ(es.Contract, "ESZ6");
    EXPECT_FALSE(es.IsSimulated);
    EXPECT_EQ(es.MaxQuantity, core::panel::TradingPanelModel::BrokerMaxQuantity);
}

TEST_F(HedgeRouteTest, SendsSnappedTaggedLimitsAndCancelsOnlyHedgeOrders) {
    // The market is below every sell limit used here, so the orders rest instead of filling and
    // can be listed and cancelled.
    SetQuote(4990.0, 4990.25);
    OpenSimulated("MES");
    struct Case {
        double limit;
        double sent;
    };
    // Prices go to the nearest multiple of 0.25: 5000.13 is 20000.52 ticks and becomes 20001,
    // which is 5000.25; 5000.10 is 20000.4 and goes down to 5000.00. The exact half, 5000.125,
    // goes up.
    for (const Case c : {Case{5000.13, 5000.25}, Case{5000.10, 5000.00}, Case{5000.125, 5000.25}}) {
        const Order order = RunOn(*this, route.SendAsync(HedgeOrderPlan{Side::Sell, 2, c.limit}));
        EXPECT_EQ(order.Price, c.sent) << c.limit;
        EXPECT_EQ(order.Kind, OrderKind::Limit);
        EXPECT_EQ(order.Quantity, 2);
        EXPECT_EQ(order.StrategyKey, "hedge");
    }
    // Another strategy's order and the user's own stay.
    RunOn(*this, model->Session()->PlaceAsync(Side::Sell, OrderKind::Limit, 5010, 1, false, "strongob"));
    model->PlaceFromChart(Side::Sell, OrderKind::Limit, 5020);
    Pump();
    ASSERT_EQ(Orders().size(), 5u);
    // Of the five orders, only the three tagged "hedge" belong to the route; the one tagged
    // "strongob" and the one placed from the chart do not.
    ASSERT_EQ(route.WorkingOrders().size(), 3u);
    EXPECT_EQ(route.WorkingOrders()[0].Price, 5000.25);

    // The result is the number of orders cancelled. What is left is then compared by price, so
    // cancelling a wrong order would show even if the count were right.
    EXPECT_EQ(RunOn(*this, route.CancelWorkingAsync()), 3);
    Pump();
    std::vector<double> left;
    for (const Order& o : Orders()) left.push_back(o.Price);
    EXPECT_EQ(left, (std::vector<double>{5010, 5020}));
    EXPECT_TRUE(route.WorkingOrders().empty());
}

}  // namespace vc::test::hedge_route_test
