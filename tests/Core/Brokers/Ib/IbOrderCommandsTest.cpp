/*
 * Drives one order router by hand and checks what it sends, refuses, logs and lists. A recording
 * gateway keeps the tickets and cancellations, and the tests play TWS by calling the router's On…
 * methods, so the order of those calls is the order in which the broker speaks. Time moves when a
 * test advances the manual clock. Ids from the recording gateway start at 100 and rise by one with
 * each new order, which is why expected texts can name #100 or #101. Most exit tests report a
 * position first, because that is what makes an order an exit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Brokers/Ib/IbExitClaims.h"
#include "Core/Brokers/Ib/IbOrderRouter.h"
#include "Core/Brokers/OrderRefusedException.h"
#include "Support/CapturedLog.h"
#include "Support/ManualClock.h"
#include "Support/RecordingIbGateway.h"

namespace ib_order_commands_test {

using vc::core::brokers::BreakEvenResult;
using vc::core::brokers::IbOpenOrder;
using vc::core::brokers::IbOrderRouter;
using vc::core::brokers::IbOrderTicket;
using vc::core::brokers::Order;
using vc::core::brokers::OrderKind;
using vc::core::brokers::OrderRefusedException;
using vc::core::brokers::Side;

// Reports must carry this contract id to reach the router. The expected log texts and the group
// prefix spell it out as 12345, so a change here has to be made there too.
constexpr std::int32_t CommandsConId = 12345;
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

// Member order matters: the router comes last because its initializer uses the gateway, the clock
// and the counter, and members are built in declaration order. It is also destroyed first, while
// the gateway and the clock still exist.
struct CommandsFixture {
    std::shared_ptr<vc::test::RecordingIbGateway> gateway = std::make_shared<vc::test::RecordingIbGateway>();
    std::shared_ptr<vc::test::ManualClock> clock = std::make_shared<vc::test::ManualClock>();
    int published = 0;
    // 50 is the value of a point, 0.25 the tick and 5 the most contracts one order may ask for.
    // The callback just counts publications, so tests can tell a silent command from one that
    // changed the snapshot.
    IbOrderRouter router{gateway, "DU111111", 7, CommandsConId, 50, 0.25, [this](const auto&) { ++published; },
                         5, 0, 0, "ES", "", clock};

    explicit CommandsFixture(bool armed = true) { router.Armed = armed; }
    // Takes a signed quantity (negative is short) and the average as a price. The report carries
    // the average multiplied by the point value, so 4500 goes in as 225000.
    void PositionIs(std::int32_t quantity, double average = 4500) {
        router.OnPosition("DU111111", CommandsConId, quantity, average * 50);
    }
    // Needs at least one ticket since the start or the last Clear, as back() on an empty list is
    // undefined. A modification is recorded as a further ticket with the same id, so this is the
    // latest send, not the latest new order.
    IbOrderTicket Last() const { return gateway->Placed().back(); }
    // Builds the expected name of a group the router created: contract, clock reading, running
    // number. It reads the clock when called, so call it before advancing past the moment the
    // group was made, or keep the result.
    std::string Group(std::int32_t sequence) const {
        return "QZV-12345-" + std::to_string(clock->Now().count()) + "-" + std::to_string(sequence);
    }
};

// Gives the refusal's text, or an empty string when the command went through. Other exceptions are
// not caught here and fail the test, so a link failure can't pass for a refusal.
std::string RefusalOf(const std::function<void()>& command) {
    try {
        command();
    } catch (const OrderRefusedException& e) {
        return e.what();
    }
    return "";
}

// The third case is both disarmed and over the maximum, and expects the disarmed text: that pins
// which check speaks first. Quantities 0 and 6 fall on either side of the permitted 1 to 5 and
// share one message.
TEST(IbOrderCommandsTest, PlaceChecksArmedThenQuantityThenPrice) {
    struct Case {
        bool armed;
        std::int32_t quantity;
        double price;
        const char* refusal;
    };
    const Case cases[] = {
        {true, 0, 4500, "Cantidad no permitida: el máximo por orden es 5"},
        {true, 6, 4500, "Cantidad no permitida: el máximo por orden es 5"},
        {false, 6, 4500, "Operativa real desactivada"},
        {true, 1, Nan, "Precio no válido: el precio de la orden no es un número"},
        {true, 1, std::numeric_limits<double>::infinity(), "Precio no válido: el precio de la orden no es un número"},
    };
    for (const Case& c : cases) {
        CommandsFixture f(c.armed);
        EXPECT_EQ(RefusalOf([&] { f.router.Place(Side::Buy, OrderKind::Limit, c.price, c.quantity); }), c.refusal);
        EXPECT_TRUE(f.gateway->Placed().empty());
        EXPECT_EQ(f.published, 0);
        // A valid order after the refusal must get 100, the gateway's first id. Had the refused
        // one drawn an id, this would be 101.
        f.router.Armed = true;
        EXPECT_EQ(f.router.Place(Side::Buy, OrderKind::Limit, 4500, 1).OrderId, 100) << "no id was taken";
    }
}

// Prices go to the nearest tick, up or down: 4490.1 is 17960.4 ticks and becomes 17960, or 4490;
// 4480.4 is 17921.6 ticks and becomes 17922, or 4480.5.
TEST(IbOrderCommandsTest, PlaceSnapsToTheTickAndSendsTheTicket) {
    vc::test::CapturedLog log;
    CommandsFixture f;
    const Order limit = f.router.Place(Side::Buy, OrderKind::Limit, 4490.1, 2);
    EXPECT_EQ(limit.Price, 4490);
    // The limit price comes before the auxiliary price here, so a limit order fills the first and
    // leaves 0 in the second. The empty group and type 0 show that an order placed while flat is
    // not treated as an exit.
    const IbOrderTicket expected{100, CommandsConId, "BUY", "LMT", 2, 4490, 0, "QZV", "DAY", true, "", 0, ""};
    EXPECT_EQ(f.Last(), expected);
    EXPECT_TRUE(log.Contains("ORDEN REAL: BUY LMT 2 @ 4490 (conId 12345)"));

    // A stop carries its trigger in AuxPrice and leaves LmtPrice at 0. The protective flag and the
    // strategy key both travel in the order reference, which is how they can be read back from a
    // broker's report.
    const Order stop = f.router.Place(Side::Sell, OrderKind::Stop, 4480.4, 1, true, "hedge");
    EXPECT_EQ(f.Last().AuxPrice, 4480.5);
    EXPECT_EQ(f.Last().LmtPrice, 0);
    EXPECT_EQ(f.Last().OrderRef, "QZV-BE:hedge");
    EXPECT_TRUE(stop.IsProtective);
    EXPECT_EQ(stop.StrategyKey, std::optional<std::string>("hedge"));
    EXPECT_TRUE(log.Contains("ORDEN REAL: SELL STP 1 @ 4480,5 (conId 12345)"));

    // The 4470 passed in does not reach the ticket: a market order has both prices at 0, and its
    // log line has no price either.
    const Order market = f.router.Place(Side::Sell, OrderKind::Market, 4470, 1);
    EXPECT_EQ(market.Kind, OrderKind::Market);
    EXPECT_EQ(market.Quantity, 1);
    EXPECT_EQ(f.Last().LmtPrice, 0);
    EXPECT_EQ(f.Last().AuxPrice, 0);
    EXPECT_TRUE(log.Contains("ORDEN REAL: SELL MKT 1 (conId 12345)"));
    EXPECT_EQ(f.router.Snapshot().Orders->size(), 3u);  // the market order is listed while it works
    EXPECT_EQ(f.router.Snapshot().Orders->at(2).Kind, OrderKind::Market);
    EXPECT_EQ(f.published, 3);
}

// An exit is an order without a strategy key on the side that reduces the position. Exits of one
// position share a group, so that a fill in one takes from the others instead of leaving them to
// open a new position.
TEST(IbOrderCommandsTest, ExitsShareOneOcaGroup) {
    CommandsFixture f;
    f.PositionIs(2);
    f.router.Place(Side::Sell, OrderKind::Limit, 4510, 2);
    // Kept now because the clock moves next, and Group would then give another name.
    const std::string first = f.Group(1);
    EXPECT_EQ(f.Last().OcaGroup, first);
    EXPECT_EQ(f.Last().OcaType, 2);
    // With the clock a second on, a newly made group would have a different name, so the equality
    // below proves that the stop joined the first one.
    f.clock->Advance(std::chrono::seconds(1));
    f.router.Place(Side::Sell, OrderKind::Stop, 4490, 2, true);
    EXPECT_EQ(f.Last().OcaGroup, first);
    // A buy adds to the long position, so it stays out of the group. The sell with a strategy key
    // that follows is left out too, although it is on the closing side.
    f.router.Place(Side::Buy, OrderKind::Limit, 4480, 1);
    EXPECT_EQ(f.Last().OcaGroup, "");
    EXPECT_EQ(f.Last().OcaType, 0);
    f.router.Place(Side::Sell, OrderKind::Limit, 4520, 1, false, "hedge");
    EXPECT_EQ(f.Last().OcaGroup, "");

    // A partial exit: the next exit starts a fresh group.
    f.PositionIs(1);
    // The running number goes from 1 to 2, and the name takes the clock's present reading.
    f.router.Place(Side::Sell, OrderKind::Limit, 4515, 1);
    EXPECT_EQ(f.Last().OcaGroup, f.Group(2));

    // Flat, then long again: a new exit joins the group of an exit still working for the new position.
    f.PositionIs(0);
    f.PositionIs(1);
    IbOpenOrder other;
    other.OrderId = 300;
    other.ConId = CommandsConId;
    other.Action = "SELL";
    other.OrderType = "LMT";
    other.TotalQuantity = 1;
    other.LmtPrice = 4530;
    other.OrderRef = "QZV";
    // A name this router would not have produced here, so finding it on the next stop can only
    // come from joining the reported order's group. The own reference and client id 7 are what
    // make the router adopt that report.
    other.OcaGroup = "QZV-12345-77-9";
    other.ClientId = 7;
    f.router.OnOpenOrder(other);
    f.router.Place(Side::Sell, OrderKind::Stop, 4495, 1);
    EXPECT_EQ(f.Last().OcaGroup, "QZV-12345-77-9");
}

// When the position shrinks, working exits are resent under their own ids with the smaller size.
// Otherwise a stop of 2 on a position of 1 would close it and open 1 the other way.
TEST(IbOrderCommandsTest, ExitsFollowThePosition) {
    vc::test::CapturedLog log;
    CommandsFixture f;
    f.PositionIs(2);
    const Order stop = f.router.Place(Side::Sell, OrderKind::Stop, 4490, 2, true);
    const Order target = f.router.Place(Side::Sell, OrderKind::Limit, 4510, 2);
    f.router.OnOrderStatus(stop.OrderId, "Submitted", 0);
    // Drops the two original tickets, so that the list below holds just the resends.
    f.gateway->Clear();

    f.PositionIs(1);
    std::vector<IbOrderTicket> sent = f.gateway->Placed();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].OrderId, stop.OrderId);
    EXPECT_EQ(sent[0].TotalQuantity, 1);
    EXPECT_EQ(sent[1].OrderId, target.OrderId);
    EXPECT_EQ(sent[1].TotalQuantity, 1);
    EXPECT_TRUE(log.Contains(
        "Salida real #" + std::to_string(target.OrderId) + ": de 2 a 1 contratos pendientes para cubrir la posicion"));
    // The resize wording tested above is expected for the target and must not appear for the
    // protective stop, though both were resized.
    EXPECT_FALSE(log.Contains("Salida real #" + std::to_string(stop.OrderId)));

    // A partly filled stop is resent with its fills on top of the wanted remainder.
    CommandsFixture g;
    g.PositionIs(3);
    const Order partly = g.router.Place(Side::Sell, OrderKind::Stop, 4490, 3, true);
    // The fill is told before the position report: 3 ordered less 1 filled leaves 2 working, which
    // is the size of the next position. TotalQuantity includes fills, so later 1 wanted contract
    // is sent as 2.
    g.router.OnOrderStatus(partly.OrderId, "Submitted", 1);
    g.PositionIs(2);
    EXPECT_EQ(g.gateway->Placed().size(), 1u);  // remaining 2 already covers the position
    g.PositionIs(1);
    ASSERT_EQ(g.gateway->Placed().size(), 2u);
    EXPECT_EQ(g.Last().TotalQuantity, 2);  // 1 wanted + 1 filled
}

// Once flat, a stop or target that stayed alive could open a position by itself, so both are
// cancelled. The buy at 4480 was an entry, not an exit, and is left working.
TEST(IbOrderCommandsTest, LeftoverExitsAreCancelledWhenFlat) {
    vc::test::CapturedLog log;
    CommandsFixture f;
    f.PositionIs(2);
    const Order stop = f.router.Place(Side::Sell, OrderKind::Stop, 4490, 2, true);
    const Order target = f.router.Place(Side::Sell, OrderKind::Limit, 4510, 2);
    const Order entry = f.router.Place(Side::Buy, OrderKind::Limit, 4480, 1);
    f.PositionIs(1);
    f.router.OnOrderStatus(target.OrderId, "Submitted", 0);
    f.PositionIs(0);
    // The cancellations are expected in the order the exits were placed. The log line about a
    // leftover is checked for the target and must be absent for the protective stop.
    EXPECT_EQ(f.gateway->Cancelled(), (std::vector<std::int32_t>{stop.OrderId, target.OrderId}));
    EXPECT_TRUE(log.Contains("Posicion cerrada: se cancela la orden de salida sobrante #" +
                             std::to_string(target.OrderId)));
    EXPECT_FALSE(log.Contains("sobrante #" + std::to_string(stop.OrderId)));
    EXPECT_FALSE(log.Contains("sobrante #" + std::to_string(entry.OrderId)));
}

// The buy stop is placed as protection while flat, then the position turns out long 1. Filling it
// would take the position to 2 instead of closing it, so the position report cancels it.
TEST(IbOrderCommandsTest, AProtectiveStopOnThePositionsOwnSideIsCancelled) {
    CommandsFixture f;
    const Order wrong = f.router.Place(Side::Buy, OrderKind::Stop, 4520, 1, true);
    f.PositionIs(1);
    EXPECT_EQ(f.gateway->Cancelled(), std::vector<std::int32_t>{wrong.OrderId});
    // Disarmed, the exits are kept in line all the same.
    CommandsFixture g(false);
    // Arming is needed just for Place, which refuses otherwise; it is off again before the
    // position report arrives.
    g.router.Armed = true;
    const Order kept = g.router.Place(Side::Buy, OrderKind::Stop, 4520, 1, true);
    g.router.Armed = false;
    g.PositionIs(1);
    EXPECT_EQ(g.gateway->Cancelled(), std::vector<std::int32_t>{kept.OrderId});
}

TEST(IbOrderCommandsTest, EachOrderIsMaintainedByOneRouterOfTheLink) {
    // Two panels on one link: the one that placed the exits keeps them; the other adopted them and
    // takes them over only once the first has gone.
    auto gateway = std::make_shared<vc::test::RecordingIbGateway>();
    // Both routers get this same object, and through it they settle which of them looks after an
    // exit. With separate claims each would resize and cancel the same orders.
    auto claims = std::make_shared<vc::core::brokers::IbExitClaims>();
    const auto router = [&] {
        auto r = std::make_unique<IbOrderRouter>(gateway, "DU111111", 7, CommandsConId, 50, 0.25,
                                                 [](const auto&) {}, 5, 0, 0, "ES", "",
                                                 vc::core::common::MonotonicClock::Steady(), claims);
        r->Armed = true;
        return r;
    };
    auto placer = router();
    auto other = router();
    // Tells each router still alive about the position, as one link would. The null check matters
    // once the placer has been reset.
    const auto positionIs = [&](std::int32_t quantity) {
        for (IbOrderRouter* r : {placer.get(), other.get()})
            if (r) r->OnPosition("DU111111", CommandsConId, quantity, 4500 * 50);
    };
    positionIs(2);
    const Order stop = placer->Place(Side::Sell, OrderKind::Stop, 4490, 2, true);
    const Order target = placer->Place(Side::Sell, OrderKind::Limit, 4510, 2);
    // Plays TWS's reports of the placer's orders to the other router. They carry an own reference
    // and the shared client id, so it adopts them as its own and lists them.
    for (const Order& o : {stop, target}) {
        IbOpenOrder report;
        report.OrderId = o.OrderId;
        report.ConId = CommandsConId;
        report.Action = "SELL";
        report.OrderType = o.Kind == OrderKind::Stop ? "STP" : "LMT";
        report.TotalQuantity = 2;
        report.LmtPrice = o.Kind == OrderKind::Stop ? 0 : o.Price;
        report.AuxPrice = o.Kind == OrderKind::Stop ? o.Price : 0;
        report.OrderRef = o.IsProtective ? "QZV-BE" : "QZV";
        report.ClientId = 7;
        other->OnOpenOrder(report);
    }
    ASSERT_EQ(other->Snapshot().Orders->size(), 2u);
    gateway->Clear();

    // Both routers hear the change and both list the two exits; two tickets instead of four show
    // that one router acted.
    positionIs(1);
    EXPECT_EQ(gateway->Placed().size(), 2u) << "each exit resized once";
    positionIs(2);
    gateway->Clear();
    // Destroying the placer gives up its hold on the exits, so at the next position report the
    // other router cancels them, once each.
    placer.reset();  // its panel closed
    positionIs(0);
    EXPECT_EQ(gateway->Cancelled(), (std::vector<std::int32_t>{stop.OrderId, target.OrderId}));
}

TEST(IbOrderCommandsTest, CancelAndModify) {
    vc::test::CapturedLog log;
    CommandsFixture f;
    // Nothing with id 555 is listed, so cancelling or moving it is ignored: no exception, no
    // cancellation and no publication.
    f.router.Cancel(555);
    f.router.Modify(555, 4500);
    EXPECT_EQ(f.published, 0);
    EXPECT_TRUE(f.gateway->Cancelled().empty());

    const Order order = f.router.Place(Side::Buy, OrderKind::Stop, 4520, 1);
    // A move snaps like a new order: 4525.1 is 18100.4 ticks and goes out as 4525. It is checked
    // for a real number as well, as the NaN below shows.
    f.router.Modify(order.OrderId, 4525.1);
    EXPECT_EQ(f.Last().AuxPrice, 4525);
    EXPECT_TRUE(log.Contains("MUEVE ORDEN REAL #100 a 4525"));
    EXPECT_EQ(RefusalOf([&] { f.router.Modify(order.OrderId, Nan); }),
              "Precio no válido: el precio de la orden no es un número");
    f.router.Cancel(order.OrderId);
    EXPECT_TRUE(log.Contains("CANCELA ORDEN REAL #100"));
    const std::size_t sends = f.gateway->Placed().size();
    f.router.Modify(order.OrderId, 4530);  // its cancellation is in flight
    EXPECT_EQ(f.gateway->Placed().size(), sends);
    EXPECT_EQ(f.router.Snapshot().Orders->size(), 1u);  // listed until TWS finishes it
    // A cancel asked for by the user needs the router armed, unlike the upkeep of exits on
    // position reports.
    f.router.Armed = false;
    EXPECT_EQ(RefusalOf([&] { f.router.Cancel(order.OrderId); }), "Operativa real desactivada");
}

TEST(IbOrderCommandsTest, BreakEven) {
    {
        CommandsFixture f;
        f.PositionIs(3, 4500);
        // Long from 4500 with the market at 4505, the stop can sit at the entry price. With no
        // stop working, a new protective one is placed for all 3 contracts and starts an exit
        // group.
        EXPECT_EQ(f.router.BreakEven(4505, 4505.25), BreakEvenResult::Applied);
        const IbOrderTicket stop = f.Last();
        EXPECT_EQ(stop.Action, "SELL");
        EXPECT_EQ(stop.OrderType, "STP");
        EXPECT_EQ(stop.TotalQuantity, 3);
        EXPECT_EQ(stop.AuxPrice, 4500);
        EXPECT_EQ(stop.OrderRef, "QZV-BE");
        EXPECT_EQ(stop.OcaGroup, f.Group(1));
        // With a working stop, that stop moves (with the position's size).
        f.router.Modify(stop.OrderId, 4490);
        // The last argument shifts the stop by ticks in the position's favour: 4500 + 2 × 0.25 =
        // 4500.5. The id stays the same, so the position never has two stops.
        EXPECT_EQ(f.router.BreakEven(4505, 4505.25, 2), BreakEvenResult::Applied);
        EXPECT_EQ(f.Last().OrderId, stop.OrderId);
        EXPECT_EQ(f.Last().AuxPrice, 4500.5);
        EXPECT_EQ(f.Last().TotalQuantity, 3);
    }
    {
        // Above the per-order maximum the stop still covers the whole position.
        CommandsFixture f;
        // 6 is one above the maximum of 5. Break-even is exempt, since a stop of 5 would leave a
        // contract unprotected, while the same size asked through Place is still refused.
        f.PositionIs(6, 4500);
        EXPECT_EQ(f.router.BreakEven(4505, 4505.25), BreakEvenResult::Applied);
        EXPECT_EQ(f.Last().OrderType, "STP");
        EXPECT_EQ(f.Last().TotalQuantity, 6);
        EXPECT_EQ(RefusalOf([&] { f.router.Place(Side::Sell, OrderKind::Stop, 4490, 6); }),
                  "Cantidad no permitida: el máximo por orden es 5");
    }
    {
        CommandsFixture f;
        // These three cases come back as results, with nothing sent: flat, a quote that is not a
        // number, and a market at 4499 below the entry, where a sell stop at 4500 would already be
        // past its trigger. Being disarmed is different and throws.
        EXPECT_EQ(f.router.BreakEven(4505, 4505.25), BreakEvenResult::NoPosition);
        f.PositionIs(1, 4500);
        EXPECT_EQ(f.router.BreakEven(Nan, 4505.25), BreakEvenResult::NoQuote);
        EXPECT_EQ(f.router.BreakEven(4499, 4499.25), BreakEvenResult::PriceBeyondEntry);
        EXPECT_TRUE(f.gateway->Placed().empty());
        f.router.Armed = false;
        EXPECT_EQ(RefusalOf([&] { f.router.BreakEven(4505, 4505.25); }), "Operativa real desactivada");
    }
}

TEST(IbOrderCommandsTest, CloseAllLeavesExternalOrdersAlone) {
    vc::test::CapturedLog log;
    CommandsFixture f;
    f.PositionIs(-2);
    const Order stop = f.router.Place(Side::Buy, OrderKind::Stop, 4520, 2, true);
    const Order entry = f.router.Place(Side::Sell, OrderKind::Limit, 4530, 1);
    // Opens a listing, which external orders need: they are collected until OnOpenOrderEnd and
    // shown together. The answer leaves out the router's own two orders, and one miss is not
    // enough to drop them.
    f.router.PollOpenOrders();
    IbOpenOrder external;
    external.OrderId = 5;
    external.PermId = 777;
    external.ConId = CommandsConId;
    external.Action = "BUY";
    external.OrderType = "LMT";
    external.TotalQuantity = 1;
    external.LmtPrice = 4480;
    // A reference that isn't the router's own makes this order external: it is listed, but
    // close-all must not cancel it.
    external.OrderRef = "TV";
    f.router.OnOpenOrder(external);
    f.router.OnOpenOrderEnd();
    // Empties the recorded lists but does not restart the ids: the stop took 100 and the entry
    // 101, so the close is 102.
    f.gateway->Clear();

    // The entry goes at once; the stop protects the position until it reads flat, and the close
    // joins its group, so that the gateway takes from it what the close fills.
    f.router.CloseAll();
    EXPECT_EQ(f.gateway->Cancelled(), std::vector<std::int32_t>{entry.OrderId});
    ASSERT_EQ(f.gateway->Placed().size(), 1u);
    const IbOrderTicket expected{102, CommandsConId, "BUY", "MKT", 2, 0, 0, "QZV", "DAY", true, f.Group(1), 2, ""};
    EXPECT_EQ(f.Last(), expected);
    EXPECT_TRUE(log.Contains("CIERRE REAL A MERCADO: BUY 2"));
    f.PositionIs(0);
    // The list adds up over both steps, entry first and stop second, so it also proves that the
    // stop was not cancelled before the flat report.
    EXPECT_EQ(f.gateway->Cancelled(), (std::vector<std::int32_t>{entry.OrderId, stop.OrderId}));
    const auto orders = *f.router.Snapshot().Orders;
    ASSERT_EQ(orders.size(), 3u);  // the stop and the entry until TWS finishes them, and the external limit
    EXPECT_TRUE(orders[2].External);
}

// The close must be sent before anything protective is given up. When placing fails, the error
// reaches the caller and the stop is untouched, so the position is still covered and close-all can
// be tried again.
TEST(IbOrderCommandsTest, ACloseAllThatCannotSendTheCloseKeepsTheStops) {
    CommandsFixture f;
    f.PositionIs(2);
    const Order stop = f.router.Place(Side::Sell, OrderKind::Stop, 4490, 2, true);
    f.gateway->Clear();
    f.gateway->FailPlacing(true);
    EXPECT_THROW(f.router.CloseAll(), vc::core::common::InvalidOperationError);
    EXPECT_TRUE(f.gateway->Cancelled().empty());
    f.gateway->FailPlacing(false);
    f.router.CloseAll();
    EXPECT_EQ(f.Last().OrderType, "MKT");
    EXPECT_TRUE(f.gateway->Cancelled().empty());
    f.PositionIs(0);
    EXPECT_EQ(f.gateway->Cancelled(), std::vector<std::int32_t>{stop.OrderId});
}

// Long 2 with its stop and a buy at market waiting: close-all cancels the buy and sends nothing
// until TWS answers. An answer that does not come within the poll's time-out (the link went), or
// the session's end meanwhile, refuses the close with the reason: no close is sent and the stop
// keeps protecting the position.
TEST(IbOrderCommandsTest, ACloseAllWhoseMarketOrderIsNotAnsweredIsRefused) {
    for (const bool sessionEnds : {false, true}) {
        SCOPED_TRACE(sessionEnds ? "the session ends" : "the time-out");
        // Held by pointer so that the test can end the session by destroying the fixture, router
        // included, while the outcomes list is still there to receive the refusal.
        auto f = std::make_unique<CommandsFixture>();
        f->PositionIs(2);
        const Order stop = f->router.Place(Side::Sell, OrderKind::Stop, 4490, 2, true);
        const Order buy = f->router.Place(Side::Buy, OrderKind::Market, 0, 1);
        std::vector<std::string> outcomes;
        // The callback gets a null pointer when the close was sent and the failure otherwise.
        // Collecting texts in a list also shows that it is called once.
        f->router.CloseAll([&](const std::exception_ptr& failure) {
            try {
                if (failure) std::rethrow_exception(failure);
                outcomes.emplace_back("enviado");
            } catch (const OrderRefusedException& e) {
                outcomes.emplace_back(e.what());
            }
        });
        // A share of its own keeps the recording readable after the fixture has been reset.
        const auto gateway = f->gateway;
        EXPECT_EQ(gateway->Cancelled(), std::vector<std::int32_t>{buy.OrderId});
        // Exactly at the time-out the router still waits and no outcome is given; the further
        // second below takes it past the limit, and the next poll refuses the close.
        f->clock->Advance(IbOrderRouter::PollTimeout);
        f->router.PollOpenOrders();
        EXPECT_TRUE(outcomes.empty());
        if (sessionEnds) {
            f.reset();
            EXPECT_EQ(outcomes, std::vector<std::string>{"No se envió el cierre en ES: la sesión terminó antes de que "
                                                         "IBKR respondiera a la cancelación de sus órdenes a mercado; "
                                                         "la posición sigue abierta"});
        } else {
            f->clock->Advance(std::chrono::seconds(1));
            f->router.PollOpenOrders();
            EXPECT_EQ(outcomes, std::vector<std::string>{"No se envió el cierre en ES: IBKR no ha dicho a tiempo cómo "
                                                         "terminó la orden a mercado #" +
                                                         std::to_string(buy.OrderId) +
                                                         ", que podía ejecutarse a la vez; la posición sigue abierta"});
            EXPECT_EQ(f->router.Snapshot().Orders->front().OrderId, stop.OrderId);
        }
        // The two tickets are the stop and the waiting buy: no close was added.
        EXPECT_EQ(gateway->Placed().size(), 2u);
        EXPECT_EQ(gateway->Cancelled(), std::vector<std::int32_t>{buy.OrderId});
    }
}

// A close TWS accepted and then refused, whichever of the error and the order's end comes first:
// the trader hears why, and the stop keeps protecting the position.
TEST(IbOrderCommandsTest, ARefusedCloseIsReportedAndKeepsTheStops) {
    for (const bool endFirst : {false, true}) {
        SCOPED_TRACE(endFirst ? "estado antes del error" : "error antes del estado");
        CommandsFixture f;
        std::vector<std::string> said;
        // Declared after the list it fills, so it disconnects before that list is destroyed.
        boost::signals2::scoped_connection heard =
            f.router.OrderRejected.connect([&](const std::string& text) { said.push_back(text); });
        f.PositionIs(2);
        const Order stop = f.router.Place(Side::Sell, OrderKind::Stop, 4490, 2, true);
        f.router.CloseAll();
        // TWS confirms the close first, so the error that follows concerns an order already
        // accepted. The stop took id 100 and the close 101, the number in the expected text.
        IbOpenOrder accepted;
        accepted.OrderId = f.Last().OrderId;
        accepted.ConId = CommandsConId;
        accepted.Action = "SELL";
        accepted.OrderType = "MKT";
        accepted.TotalQuantity = 2;
        accepted.OrderRef = "QZV";
        accepted.ClientId = 7;
        f.router.OnOpenOrder(accepted);
        // The same end is reported before or after the error, depending on the case. Either way
        // one message is expected: neither silence nor a second one for the same refusal.
        if (endFirst) f.router.OnOrderStatus(accepted.OrderId, "Inactive", 0.0);
        f.router.OnOrderError(accepted.OrderId, 201, "Order rejected - reason:Insufficient margin");
        if (!endFirst) f.router.OnOrderStatus(accepted.OrderId, "Inactive", 0.0);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_TRUE(said[0].starts_with("IBKR rechazó el cierre #101 en ES y la posición sigue abierta: margen "
                                        "insuficiente"))
            << said[0];
        EXPECT_TRUE(f.gateway->Cancelled().empty());
        const auto orders = *f.router.Snapshot().Orders;
        ASSERT_EQ(orders.size(), 1u);
        EXPECT_EQ(orders[0].OrderId, stop.OrderId);
    }
}

// With the link down, Place throws a different type from a refusal. The order must not stay listed
// as if it were working, and nothing is published.
TEST(IbOrderCommandsTest, ALinkFailureFailsTheCommand) {
    CommandsFixture f;
    f.gateway->SetDown(true);
    EXPECT_THROW(f.router.Place(Side::Buy, OrderKind::Limit, 4500, 1), vc::core::common::InvalidOperationError);
    EXPECT_TRUE(f.router.Snapshot().Orders->empty());
    EXPECT_EQ(f.published, 0);
}

}  // namespace ib_order_commands_test
