// The Interactive Brokers trading session over a real link to the fake gateway, which keeps a
// working-order book: orders placed, filled, resized and cancelled as the fake records them; two
// sessions sharing one connection; orders of another client; fills across outages and reconnections.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Core/Brokers/Ib/IbOrderFanOut.h"
#include "Core/Brokers/Ib/IbOrderRouter.h"
#include "Core/Brokers/Ib/IbTradingSession.h"
#include "Core/Brokers/OrderRefusedException.h"
#include "Core/Common/Errors.h"
#include "Ibkr/TwsGateway.h"
#include "Support/CapturedLog.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsFrames.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FakeTws/FakeTwsOrderDesk.h"
#include "Support/FakeTws/IbLoopbackRouting.h"
#include "Support/RunAwaitable.h"

namespace ib_order_routing_test {

using namespace vc::test::ib_loopback;
using vc::core::brokers::ExecutionReport;
using vc::core::brokers::IbOrderFanOut;
using vc::core::brokers::IbOrderRouter;
using vc::core::brokers::IbTradingSession;
using vc::core::brokers::Order;
using vc::core::brokers::OrderKind;
using vc::core::brokers::OrderRefusedException;
using vc::core::brokers::Side;
using vc::ibkr::TwsConnectionState;
using vc::ibkr::TwsGateway;
using vc::test::Eventually;
using vc::test::FakeRequest;
using vc::test::FakeTwsGateway;
using vc::test::RunAwaitable;


TEST(IbOrderRoutingTest, ExitsAreResizedAndLeftoversCancelledAtTheGateway) {
    Routing r;
    r.desk.SetPosition(2, 4500, false);
    auto session = r.Open();
    Reports reports(*session);
    ASSERT_TRUE(Eventually([&] { return session->Latest() && session->Latest()->PositionQuantity == 2; }));
    RunAwaitable(session->SetArmedAsync(true));
    const Order target = RunAwaitable(session->PlaceAsync(Side::Sell, OrderKind::Limit, 4510, 2));
    const Order stop = RunAwaitable(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4490, 2, true));
    ASSERT_TRUE(r.fake.WaitForRequest(3, 2));
    const auto placed = r.Requests(3);
    EXPECT_EQ(placed[0].Fields[22], placed[1].Fields[22]) << "one exit group";
    EXPECT_EQ(placed[1].Fields[26], "QZV-BE");

    // Another order of the account sells one contract: both exits shrink to 1.
    r.desk.Fill(999, "0001.01", "SLD", 1, 4505, "", true);
    r.desk.SetPosition(1, 4500, true);
    ASSERT_TRUE(Eventually([&] { return r.PlacedQuantities(target.OrderId).size() == 2; }));
    ASSERT_TRUE(Eventually([&] { return r.PlacedQuantities(stop.OrderId).size() == 2; }));
    EXPECT_EQ(r.PlacedQuantities(target.OrderId).back(), "1");
    EXPECT_EQ(r.PlacedQuantities(stop.OrderId).back(), "1");
    ASSERT_TRUE(Eventually([&] { return reports.Ids() == std::vector<std::string>{"0001.01"}; }));

    // Flat: both exits left over are cancelled, and the desk finishes them.
    r.desk.Fill(998, "0001.02", "SLD", 1, 4506, "", true);
    r.desk.SetPosition(0, 0, true);
    ASSERT_TRUE(Eventually([&] { return r.CancelRequested(target.OrderId) && r.CancelRequested(stop.OrderId); }));
    ASSERT_TRUE(Eventually([&] { return WorkingCount(*session) == 0; }));
    EXPECT_TRUE(r.desk.Working().empty());
    // The resyncs after each position report bring nothing new.
    ASSERT_TRUE(r.fake.WaitForRequest(7, 2));
    EXPECT_TRUE(Eventually([&] { return reports.Ids().size() == 2; }));
    RunAwaitable(session->SetArmedAsync(true));
    EXPECT_EQ(reports.Ids().size(), 2u);
}

// Long 2 sold 3 in one fill: the long's stop and target would add to the short, so both go; a buy
// limit placed as an entry is now the short's exit and stays.
TEST(IbOrderRoutingTest, AReversalCancelsTheFormerSidesExits) {
    Routing r;
    r.desk.SetPosition(2, 4500, false);
    auto session = r.Open();
    ASSERT_TRUE(Eventually([&] { return session->Latest() && session->Latest()->PositionQuantity == 2; }));
    RunAwaitable(session->SetArmedAsync(true));
    const Order target = RunAwaitable(session->PlaceAsync(Side::Sell, OrderKind::Limit, 4510, 2));
    const Order stop = RunAwaitable(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4490, 2, true));
    const Order entry = RunAwaitable(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4480, 1));
    ASSERT_TRUE(r.fake.WaitForRequest(3, 3));

    r.desk.Fill(999, "0002.01", "SLD", 3, 4495, "", true);
    r.desk.SetPosition(-1, 4495, true);
    ASSERT_TRUE(Eventually([&] { return r.CancelRequested(target.OrderId) && r.CancelRequested(stop.OrderId); }));
    ASSERT_TRUE(Eventually([&] { return WorkingCount(*session) == 1; }));
    EXPECT_EQ(session->Latest()->Orders->at(0).OrderId, entry.OrderId);
    EXPECT_FALSE(r.CancelRequested(entry.OrderId));
    EXPECT_EQ(r.PlacedQuantities(entry.OrderId), (std::vector<std::string>{"1"}));
}

TEST(IbOrderRoutingTest, ExitsAreKeptArmedOrNotAndByOneSessionOnly) {
    // Two panels on one contract; the stop fills and leaves the target working.
    for (const bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "armadas" : "desarmadas");
        Routing r;
        r.desk.SetPosition(2, 4500, false);
        auto placer = r.Open();
        auto other = r.Open();
        ASSERT_TRUE(Eventually([&] {
            return placer->Latest() && placer->Latest()->PositionQuantity == 2 && other->Latest() &&
                   other->Latest()->PositionQuantity == 2;
        }));
        RunAwaitable(placer->SetArmedAsync(true));
        const Order target = RunAwaitable(placer->PlaceAsync(Side::Sell, OrderKind::Limit, 4510, 2));
        const Order stop = RunAwaitable(placer->PlaceAsync(Side::Sell, OrderKind::Stop, 4490, 2, true));
        ASSERT_TRUE(Eventually([&] { return WorkingCount(*other) == 2; }));
        RunAwaitable(placer->SetArmedAsync(armed));
        RunAwaitable(other->SetArmedAsync(armed));

        r.desk.Fill(stop.OrderId, "0003.01", "SLD", 2, 4490, "QZV-BE", true);
        r.desk.SetPosition(0, 0, true);
        ASSERT_TRUE(Eventually([&] { return r.CancelRequested(target.OrderId); }));
        ASSERT_TRUE(Eventually([&] {
            return placer->Latest()->PositionQuantity == 0 && other->Latest()->PositionQuantity == 0;
        }));
        ASSERT_TRUE(Flush(r));
        EXPECT_EQ(CancelsOf(r, target.OrderId), 1u);
        EXPECT_TRUE(Eventually([&] { return WorkingCount(*placer) == 0 && WorkingCount(*other) == 0; }));
    }
}

// The exits work on until the close has filled. A close the exchange refuses after TWS accepted
// it leaves them protecting the position, and the panel that closed says why (another panel on
// the contract hears of a refused order); the next close fills, the position reads flat, and
// then they go.
TEST(IbOrderRoutingTest, CloseAllKeepsTheExitsUntilTheCloseFills) {
    Routing r;
    r.desk.SetPosition(2, 4500, false);
    auto session = r.Open();
    auto other = r.Open();
    Refusals said(*session);
    Refusals saidElsewhere(*other);
    ASSERT_TRUE(Eventually([&] {
        return session->Latest() && session->Latest()->PositionQuantity == 2 && other->Latest() &&
               other->Latest()->PositionQuantity == 2;
    }));
    RunAwaitable(session->SetArmedAsync(true));
    const Order target = RunAwaitable(session->PlaceAsync(Side::Sell, OrderKind::Limit, 4510, 2));
    const Order stop = RunAwaitable(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4490, 2, true));
    const Order entry = RunAwaitable(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4480, 1));
    ASSERT_TRUE(Eventually([&] { return WorkingCount(*other) == 3; }));

    RunAwaitable(session->CloseAllAsync());
    ASSERT_TRUE(Flush(r));  // the close and TWS's answer to it are through
    const int refused = WorkingMarketOrder(r);
    ASSERT_NE(refused, 0);
    EXPECT_TRUE(Eventually([&] { return r.CancelRequested(entry.OrderId); }));  // an entry goes at once
    r.desk.Refuse(refused, 201, "Order rejected - reason:Insufficient margin");
    ASSERT_TRUE(Eventually([&] { return said.Texts().size() == 1 && saidElsewhere.Texts().size() == 1; }));
    const std::string reason = "margen insuficiente";
    EXPECT_TRUE(said.Texts()[0].starts_with("IBKR rechazó el cierre #" + std::to_string(refused) +
                                            " en ES y la posición sigue abierta: " + reason))
        << said.Texts()[0];
    EXPECT_TRUE(saidElsewhere.Texts()[0].starts_with("IBKR rechazó la orden #" + std::to_string(refused) +
                                                     " en ES: " + reason))
        << saidElsewhere.Texts()[0];
    ASSERT_TRUE(Flush(r));
    EXPECT_FALSE(r.CancelRequested(target.OrderId));
    EXPECT_FALSE(r.CancelRequested(stop.OrderId));
    EXPECT_EQ(WorkingCount(*session), 2u);
    EXPECT_EQ(r.desk.Working().size(), 2u);

    RunAwaitable(session->CloseAllAsync());
    ASSERT_TRUE(Flush(r));
    const int filled = WorkingMarketOrder(r);
    ASSERT_NE(filled, 0);
    EXPECT_FALSE(r.CancelRequested(target.OrderId) || r.CancelRequested(stop.OrderId));
    r.desk.FillWorking(filled, "0005.01", 4505);
    r.desk.SetPosition(0, 0, true);
    ASSERT_TRUE(Eventually([&] {
        return r.desk.Working().empty() && session->Latest()->PositionQuantity == 0 && WorkingCount(*session) == 0 &&
               WorkingCount(*other) == 0;
    }));
    ASSERT_TRUE(Flush(r));
    EXPECT_EQ(CancelsOf(r, target.OrderId), 1u);
    EXPECT_EQ(CancelsOf(r, stop.OrderId), 1u);
    EXPECT_EQ(said.Texts().size(), 1u);
    EXPECT_EQ(saidElsewhere.Texts().size(), 1u);
}

// A flat account lists no position of the contract: the end of the list says the position is known.
TEST(IbOrderRoutingTest, ThePositionCountsAsLoadedOnceTheGatewayHasListedThePositions) {
    Routing r;
    auto session = r.Open();
    ASSERT_TRUE(Eventually([&] { return session->Latest() && session->Latest()->PositionLoaded; }));
    EXPECT_EQ(session->Latest()->PositionQuantity, 0);
}

TEST(IbOrderRoutingTest, BreakEvenProtectsAPositionAboveTheOrderMaximum) {
    Routing r;
    r.desk.SetPosition(6, 4500, false);  // the session's maximum per order is 5
    auto session = r.Open();
    ASSERT_TRUE(Eventually([&] { return session->Latest() && session->Latest()->PositionQuantity == 6; }));
    RunAwaitable(session->SetArmedAsync(true));
    EXPECT_EQ(RunAwaitable(session->BreakEvenAsync(4505, 4505.25, 1)), vc::core::brokers::BreakEvenResult::Applied);
    ASSERT_TRUE(r.fake.WaitForRequest(3, 1));
    const FakeRequest stop = r.Requests(3).at(0);
    EXPECT_EQ(stop.Fields[16], "SELL");
    EXPECT_EQ(stop.Fields[17], "6");
    EXPECT_EQ(stop.Fields[18], "STP");
    EXPECT_EQ(stop.Fields[20], "4500.25");
    EXPECT_EQ(stop.Fields[26], "QZV-BE");
}

TEST(IbOrderRoutingTest, UnsetSizesOnTheWireLeaveThePositionAndTheFillsAlone) {
    Routing r;
    r.desk.SetPosition(2, 4500, false);
    auto session = r.Open();
    Reports reports(*session);
    ASSERT_TRUE(Eventually([&] { return session->Latest() && session->Latest()->PositionQuantity == 2; }));
    RunAwaitable(session->SetArmedAsync(true));
    const Order target = RunAwaitable(session->PlaceAsync(Side::Sell, OrderKind::Limit, 4510, 2));
    ASSERT_TRUE(Eventually([&] { return WorkingCount(*session) == 1; }));
    // The placement has reached the gateway: any later one would be a resize.
    ASSERT_TRUE(Eventually([&] { return r.PlacedQuantities(target.OrderId).size() == 1; }));

    // The gateway marks "no value" in a size with the largest 64-bit integer.
    const std::string unset = "9223372036854775807";
    r.fake.SendToAll(vc::test::FakeTwsFrames::OrderStatus(target.OrderId, "Submitted", unset, "2", 0,
                                                          880000 + target.OrderId, 0, 0, 7));
    r.fake.SendToAll(vc::test::FakeTwsFrames::Position({"DU111111", EsContract(), unset, 0}));
    // A fill read after them on the same socket: by then both were handled.
    r.desk.Fill(999, "0004.01", "BOT", 1, 4501, "", true);
    ASSERT_TRUE(Eventually([&] { return reports.Ids() == std::vector<std::string>{"0004.01"}; }));
    EXPECT_EQ(session->Latest()->PositionQuantity, 2);
    ASSERT_EQ(WorkingCount(*session), 1u);
    EXPECT_EQ(session->Latest()->Orders->at(0).Quantity, 2);
    EXPECT_EQ(r.PlacedQuantities(target.OrderId), std::vector<std::string>{"2"});  // nothing resized
}

TEST(IbOrderRoutingTest, SessionsOnOneConnectionAdoptEachOthersOrders) {
    Routing r;
    auto first = r.Open();
    auto second = r.Open();
    RunAwaitable(first->SetArmedAsync(true));
    RunAwaitable(second->SetArmedAsync(true));
    const Order order = RunAwaitable(first->PlaceAsync(Side::Buy, OrderKind::Limit, 4480, 1));
    ASSERT_TRUE(Eventually([&] { return WorkingCount(*second) == 1; }));
    EXPECT_EQ(second->Latest()->Orders->at(0).OrderId, order.OrderId);
    EXPECT_FALSE(second->Latest()->Orders->at(0).External);
    RunAwaitable(second->CancelAsync(order.OrderId));
    ASSERT_TRUE(Eventually([&] { return r.CancelRequested(order.OrderId); }));
    EXPECT_TRUE(Eventually([&] { return WorkingCount(*first) == 0 && WorkingCount(*second) == 0; }));
}

TEST(IbOrderRoutingTest, AnotherClientsOrderIsExternal) {
    Routing r;
    vc::test::FakeOrder foreign;
    foreign.OrderId = 4;
    foreign.Contract = EsContract();
    foreign.Action = "SELL";
    foreign.OrderType = "LMT";
    foreign.LmtPrice = "4550";
    foreign.OrderRef = "QZV";  // the program's reference, but another client id
    foreign.ClientId = 99;
    foreign.PermId = 5555;
    r.desk.Add(foreign);
    auto session = r.Open();
    ASSERT_TRUE(Eventually([&] { return WorkingCount(*session) == 1; }));
    const Order listed = session->Latest()->Orders->at(0);
    EXPECT_EQ(listed.OrderId, 5555);
    EXPECT_TRUE(listed.External);
    RunAwaitable(session->SetArmedAsync(true));
    try {
        RunAwaitable(session->CancelAsync(5555));
        FAIL() << "an external order was cancelled";
    } catch (const OrderRefusedException& e) {
        EXPECT_EQ(e.what(), std::string(IbOrderRouter::ExternalOrderMessage));
    }
    EXPECT_TRUE(r.Requests(4).empty());
}

// The day's fills the session finds when the positions come, before anyone listens, go to the
// first listener, once and in order, before the fills after them; a later listener hears only what
// comes after it.
TEST(IbOrderRoutingTest, ExecutionsNobodyHeardYetGoToTheFirstListenerInOrder) {
    Routing r;
    r.desk.Fill(60, "0003.01", "BOT", 1, 4501, "QZV", false);
    r.desk.Fill(61, "0003.02", "BOT", 1, 4502, "QZV", false);
    r.desk.SetPosition(2, 4501.5, false);
    // A mark after the answer to the session's look at the executions.
    r.fake.OnRequest([](FakeTwsGateway::Connection& c, const FakeRequest& q) {
        if (q.Id() == 7) c.Send(vc::test::FakeTwsFrames::PositionEnd());
    });
    std::atomic<int> listed = 0;
    boost::signals2::scoped_connection heard = r.link->PositionsLoaded.connect([&] { ++listed; });
    auto session = r.Open();
    // The answer to the positions, then the mark: the link has handed the executions over, and once
    // the actor has run what it was given after them, the session has raised both.
    ASSERT_TRUE(Eventually([&] { return listed >= 2; }));
    std::atomic<bool> ran = false;
    r.fanOut->Post([&](IbOrderRouter&) { ran = true; });
    ASSERT_TRUE(Eventually([&] { return ran.load(); }));

    Reports reports(*session);
    ASSERT_TRUE(Eventually([&] { return reports.Ids().size() == 2; }));
    r.desk.Fill(62, "0003.03", "SLD", 2, 4503, "QZV", true);
    ASSERT_TRUE(Eventually([&] { return reports.Ids().size() == 3; }));
    EXPECT_EQ(reports.Ids(), (std::vector<std::string>{"0003.01", "0003.02", "0003.03"}));
    Reports second(*session);
    r.desk.Fill(63, "0003.04", "BOT", 1, 4504, "QZV", true);
    ASSERT_TRUE(Eventually([&] { return second.Ids().size() == 1; }));
    EXPECT_EQ(second.Ids(), std::vector<std::string>{"0003.04"});
    EXPECT_EQ(reports.Ids().size(), 4u);
}

TEST(IbReconnectTest, NoFillLost) {
    Routing r;
    r.desk.SetPosition(0, 0, false);
    auto session = r.Open();
    Reports reports(*session);
    ASSERT_TRUE(r.fake.WaitForRequest(61, 2));
    ASSERT_TRUE(Eventually([&] { return session->Latest() != nullptr; }));

    // The gateway loses the broker: a fill meanwhile only shows in its records.
    r.fake.SendError(-1, 1100, "Connectivity between IB and Trader Workstation has been lost.");
    ASSERT_TRUE(Eventually([&] { return !r.link->LinkToBrokerUp(); }));
    r.desk.Fill(50, "0002.01", "BOT", 1, 4501, "QZV", false);
    r.desk.SetPosition(1, 4501, false);
    r.fake.SendError(-1, 1102, "Connectivity between IB and Trader Workstation has been restored - data maintained.");
    ASSERT_TRUE(Eventually([&] { return reports.Ids() == std::vector<std::string>{"0002.01"}; }));
    // The position's answer is a message of its own, which may follow the execution.
    EXPECT_TRUE(Eventually([&] { return session->Latest()->PositionQuantity == 1; }));

    // The socket drops: a fill meanwhile reaches the session opened on the new link.
    r.fake.DropClients();
    ASSERT_TRUE(Eventually([&] { return r.link->State() == TwsConnectionState::Disconnected; }));
    RunAwaitable(session->SetArmedAsync(true));
    try {
        RunAwaitable(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4480, 1));
        FAIL() << "placed while the link was down";
    } catch (const vc::core::common::InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "Sin conexión con el IB Gateway");
    }
    EXPECT_EQ(WorkingCount(*session), 0u);
    r.desk.Fill(51, "0002.02", "BOT", 1, 4503, "QZV:hedge", false);
    r.desk.SetPosition(2, 4502, false);
    RunAwaitable(session->DisposeAsync());
    r.Reconnect();
    // Heard before the positions are asked for, as the panel does: their answer brings the fills.
    auto reopened = r.Create();
    Reports after(*reopened);
    r.link->RefreshPositions();
    ASSERT_TRUE(Eventually([&] { return after.Ids().size() == 2; }));
    EXPECT_EQ(after.Ids(), (std::vector<std::string>{"0002.01", "0002.02"}));
    std::lock_guard lock(after.mutex);
    EXPECT_EQ(after.list[1].StrategyKey, std::optional<std::string>("hedge"));
    EXPECT_EQ(after.list[1].Price, 4503);
}

}  // namespace ib_order_routing_test

namespace ib_order_routing_test {

// The gateway's link to the broker flaps 200 times in 2 s, and an order fills meanwhile: nothing
// is asked again while it flaps; once it holds, one round of requests brings the position and the
// fill, and the notices fold in the log.
TEST(IbReconnectTest, AFlappingBrokerLinkAsksOnceItHolds) {
    vc::test::CapturedLog log;
    Routing r;
    auto session = r.Open();
    Reports reports(*session);
    ASSERT_TRUE(Eventually([&] { return session->Latest() && session->Latest()->PositionLoaded; }));
    ASSERT_TRUE(r.fake.WaitForRequest(61, 2));
    const auto count = [&](int id) { return r.Requests(id).size(); };
    const std::size_t positions = count(61), openOrders = count(16), executions = count(7);

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        // The gateway's own pace: one notice every 10 ms.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * i));
        r.fake.SendError(-1, 1100, "Connectivity between IB and Trader Workstation has been lost.");
        if (i == 50) {
            r.desk.Fill(50, "0006.01", "BOT", 1, 4501, "QZV", false);
            r.desk.SetPosition(1, 4501, false);
        }
        std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * i + 10));
        r.fake.SendError(-1, 1102, "Connectivity between IB and Trader Workstation has been restored - data maintained.");
    }
    ASSERT_TRUE(Eventually([&] { return reports.Ids() == std::vector<std::string>{"0006.01"}; }));
    ASSERT_TRUE(Eventually([&] { return session->Latest()->PositionQuantity == 1; }));
    EXPECT_TRUE(r.link->LinkToBrokerUp());
    EXPECT_EQ(count(61), positions + 1);
    EXPECT_LE(count(16), openOrders + 3);  // the restoration's and the session's own polls every 2 s
    EXPECT_LE(count(7), executions + 2);
    const std::string text = log.Text();
    std::size_t lost = 0;
    for (std::size_t at = text.find("codigo 1100"); at != std::string::npos; at = text.find("codigo 1100", at + 1))
        ++lost;
    EXPECT_LE(lost, 6u) << "the notices fold";
}

}  // namespace ib_order_routing_test
