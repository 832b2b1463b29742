#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Brokers/Ib/IbOrderRouter.h"
#include "Core/Brokers/OrderRefusedException.h"
#include "Support/CapturedLog.h"
#include "Support/ManualClock.h"
#include "Support/RecordingIbGateway.h"

namespace ib_order_router_test {

using namespace std::chrono_literals;
using vc::core::brokers::IbExecution;
using vc::core::brokers::IbOpenOrder;
using vc::core::brokers::IbOrderRouter;
using vc::core::brokers::Order;
using vc::core::brokers::OrderKind;
using vc::core::brokers::OrderRefusedException;
using vc::core::brokers::Side;
using vc::core::brokers::TradingSnapshotPtr;

constexpr std::int32_t RouterConId = 495512563;
constexpr std::int32_t RouterClientId = 7;

// One router on "DU111111", ES (point value 50, tick 0.25), driven by hand.
struct RouterFixture {
    std::shared_ptr<vc::test::RecordingIbGateway> gateway = std::make_shared<vc::test::RecordingIbGateway>();
    std::shared_ptr<vc::test::ManualClock> clock = std::make_shared<vc::test::ManualClock>();
    std::vector<TradingSnapshotPtr> published;
    std::vector<std::string> rejections;
    std::vector<vc::core::brokers::ExecutionReport> reports;
    IbOrderRouter router{gateway, "DU111111", RouterClientId, RouterConId, 50, 0.25,
                         [this](const TradingSnapshotPtr& s) { published.push_back(s); },
                         5, 0, 0, "ES", "", clock};

    RouterFixture() {
        router.OrderRejected.connect([this](const std::string& text) { rejections.push_back(text); });
    }

    std::vector<Order> Orders() const { return *router.Snapshot().Orders; }
};

IbOpenOrder OpenOrder(std::int32_t id, std::string ref = "QZV", std::int32_t clientId = RouterClientId,
                      std::string action = "SELL", std::string type = "LMT", double price = 4510) {
    IbOpenOrder o;
    o.OrderId = id;
    o.PermId = 0;
    o.ConId = RouterConId;
    o.Action = std::move(action);
    o.OrderType = std::move(type);
    o.TotalQuantity = 1;
    (o.OrderType == "LMT" ? o.LmtPrice : o.AuxPrice) = price;
    o.OrderRef = std::move(ref);
    o.ClientId = clientId;
    o.Account = "DU111111";
    return o;
}

IbExecution Execution(std::string id, std::int64_t second, std::string side = "BOT", double price = 4500) {
    IbExecution e;
    e.ExecId = std::move(id);
    e.OrderId = 1;
    e.ConId = RouterConId;
    e.Side = std::move(side);
    e.Shares = 1;
    e.Price = price;
    e.Time.Utc = std::chrono::system_clock::time_point(std::chrono::seconds(1709283600 + second));
    e.OrderRef = "QZV:hedge";
    e.Account = "DU111111";
    return e;
}

TEST(IbOrderRouterTest, AccountAndContractFilter) {
    struct Case {
        std::int32_t conId;
        const char* account;
        bool belongs;
    };
    const Case cases[] = {
        {RouterConId, "DU111111", true}, {RouterConId, "du111111", true}, {RouterConId, "", true},
        {RouterConId, "DU222222", false}, {RouterConId + 1, "DU111111", false},
    };
    for (const Case& c : cases) {
        RouterFixture f;
        IbOpenOrder o = OpenOrder(11);
        o.ConId = c.conId;
        o.Account = c.account;
        f.router.OnOpenOrder(o);
        EXPECT_EQ(f.published.size(), c.belongs ? 1u : 0u) << c.account << " " << c.conId;
        EXPECT_EQ(f.Orders().size(), c.belongs ? 1u : 0u);
        // Positions compare the account ignoring case too, but an empty one is not the router's.
        f.router.OnPosition(c.account, c.conId, 2, 2 * 4500 * 50);
        EXPECT_EQ(f.router.CurrentPosition().Quantity, c.belongs && *c.account ? 2 : 0) << c.account;
    }
}

TEST(IbOrderRouterTest, AdoptsOwnOrdersAndListsOthersAsExternal) {
    RouterFixture f;
    f.router.Armed = true;
    f.router.PollOpenOrders();
    IbOpenOrder foreign = OpenOrder(21, "QZV", RouterClientId + 1, "BUY", "STP", 4480);
    foreign.PermId = 9001;
    f.router.OnOpenOrder(foreign);
    f.router.OnOpenOrder(OpenOrder(22, "OTHER", RouterClientId));
    IbOpenOrder market = OpenOrder(23, "TWS", 0, "BUY", "MKT");
    f.router.OnOpenOrder(market);
    EXPECT_TRUE(f.published.empty());  // external orders wait for the end of the list
    f.router.OnOpenOrder(OpenOrder(24));
    EXPECT_EQ(f.published.size(), 1u);  // adopted at once
    f.router.OnOpenOrderEnd();

    const std::vector<Order> orders = f.Orders();
    ASSERT_EQ(orders.size(), 3u);
    EXPECT_EQ(orders[0].OrderId, 24);
    EXPECT_FALSE(orders[0].External);
    EXPECT_EQ(orders[1].OrderId, 9001);  // the perm id
    EXPECT_TRUE(orders[1].External);
    EXPECT_EQ(orders[1].Kind, OrderKind::Stop);
    EXPECT_EQ(orders[1].Price, 4480);
    EXPECT_EQ(orders[2].OrderId, 22);

    try {
        f.router.Cancel(9001);
        FAIL() << "an external order was cancelled";
    } catch (const OrderRefusedException& e) {
        EXPECT_EQ(e.what(), std::string(IbOrderRouter::ExternalOrderMessage));
    }
    EXPECT_THROW(f.router.Modify(22, 4505), OrderRefusedException);
    f.router.Cancel(24);
    EXPECT_EQ(f.gateway->Cancelled(), std::vector<std::int32_t>{24});
}

TEST(IbOrderRouterTest, ExternalListFollowsEveryChange) {
    RouterFixture f;
    f.router.PollOpenOrders();
    f.router.OnOpenOrder(OpenOrder(31, "TWS", 0));
    f.router.OnOpenOrderEnd();
    ASSERT_EQ(f.published.size(), 1u);
    // Same id, new price: the list is replaced and published (no stale line).
    f.clock->Advance(2s);
    f.router.PollOpenOrders();
    f.router.OnOpenOrder(OpenOrder(31, "TWS", 0, "SELL", "LMT", 4520));
    f.router.OnOpenOrderEnd();
    ASSERT_EQ(f.published.size(), 2u);
    EXPECT_EQ(f.Orders().at(0).Price, 4520);
    // Reported twice before the end of the list: listed once, as last reported.
    f.clock->Advance(2s);
    f.router.PollOpenOrders();
    f.router.OnOpenOrder(OpenOrder(31, "TWS", 0, "SELL", "LMT", 4525));
    f.router.OnOpenOrder(OpenOrder(31, "TWS", 0, "SELL", "LMT", 4520));
    f.router.OnOpenOrderEnd();
    ASSERT_EQ(f.Orders().size(), 1u);
    EXPECT_EQ(f.published.size(), 2u);
    // Nothing changed: nothing published.
    f.clock->Advance(2s);
    f.router.PollOpenOrders();
    f.router.OnOpenOrder(OpenOrder(31, "TWS", 0, "SELL", "LMT", 4520));
    f.router.OnOpenOrderEnd();
    EXPECT_EQ(f.published.size(), 2u);
}

TEST(IbOrderRouterTest, TerminalReportsFinishOrdersForGood) {
    for (const char* status : {"Filled", "Cancelled", "ApiCancelled", "Inactive"}) {
        RouterFixture f;
        f.router.OnOpenOrder(OpenOrder(41));
        f.router.OnOpenOrder(OpenOrder(42));
        IbOpenOrder finished = OpenOrder(41);
        finished.Status = status;
        f.router.OnOpenOrder(finished);
        f.router.OnOrderStatus(42, status, 1);
        EXPECT_TRUE(f.Orders().empty()) << status;
        f.router.OnOpenOrder(OpenOrder(41));
        f.router.OnOpenOrder(OpenOrder(42));
        EXPECT_TRUE(f.Orders().empty()) << status;
    }
    RouterFixture f;
    f.router.OnOpenOrder(OpenOrder(43));
    f.router.OnOrderStatus(43, "Submitted", 0);
    f.router.OnOrderStatus(43, "filled", 0);  // statuses are exact
    EXPECT_EQ(f.Orders().size(), 1u);
}

TEST(IbOrderRouterTest, PollsForgetOrdersMissingTwice) {
    vc::test::CapturedLog log;
    RouterFixture f;
    f.router.Armed = true;
    f.router.OnOpenOrder(OpenOrder(51));  // adopted before any poll: generation 0
    f.router.PollOpenOrders();
    ASSERT_EQ(f.gateway->OpenOrderRequests(), 1);
    const Order late = f.router.Place(Side::Buy, OrderKind::Limit, 4490, 1);  // placed after the request
    f.router.OnOpenOrderEnd();
    EXPECT_EQ(f.Orders().size(), 2u);  // 51 missed once, the late one not counted

    f.clock->Advance(2s);
    f.router.PollOpenOrders();
    f.router.OnOpenOrder(OpenOrder(late.OrderId, "QZV", RouterClientId, "BUY", "LMT", 4490));
    f.router.OnOpenOrderEnd();
    ASSERT_EQ(f.Orders().size(), 1u);  // 51 missed twice: dropped
    EXPECT_EQ(f.Orders()[0].OrderId, late.OrderId);
    EXPECT_TRUE(log.Contains("La orden propia #51 no esta viva en IBKR: deja de listarse"));
    // Dropped, not finished: a later report adopts it again.
    f.router.OnOpenOrder(OpenOrder(51));
    EXPECT_EQ(f.Orders().size(), 2u);
}

TEST(IbOrderRouterTest, AnUnansweredPollBlocksTheNextForTenSeconds) {
    RouterFixture f;
    f.router.PollOpenOrders();
    f.clock->Advance(2s);
    f.router.PollOpenOrders();
    f.clock->Advance(7s);
    f.router.PollOpenOrders();
    EXPECT_EQ(f.gateway->OpenOrderRequests(), 1);
    f.clock->Advance(1s);
    f.router.PollOpenOrders();
    EXPECT_EQ(f.gateway->OpenOrderRequests(), 2);
    f.router.OnOpenOrderEnd();  // answered: the next tick polls again
    f.router.PollOpenOrders();
    EXPECT_EQ(f.gateway->OpenOrderRequests(), 3);
}

TEST(IbOrderRouterTest, Errors) {
    const std::string margin =
        "IBKR rechazó la orden #100 en ES: margen insuficiente: la cuenta no tiene fondos para cubrir el margen de "
        "esta orden (prueba con menos contratos o con el micro) (código 201)";
    struct Case {
        const char* name;
        bool confirmed;     // TWS reported the order before the error
        bool cancelFirst;   // the order's cancellation is in flight
        std::int32_t code;
        bool stays;
        std::string rejection;  // "" when none
    };
    const Case cases[] = {
        {"warning", false, false, 2104, true, ""},
        {"cancelled", true, false, 202, false, ""},
        {"cancel target not found", true, true, 10147, false, ""},
        {"margin on a new order", false, false, 201, false, margin},
        {"cancel refused", true, true, 161,
         true, "IBKR rechazó cancelar la orden #100 en ES: la orden no se puede cancelar en su estado actual (ya "
               "ejecutada o cancelada) (código 161). IBKR dice: no"},
        {"change refused", true, false, 110, true,
         "IBKR rechazó modificar la orden #100 en ES: el precio no respeta el tick mínimo del contrato (código 110). "
         "IBKR dice: no"},
    };
    for (const Case& c : cases) {
        vc::test::CapturedLog log;
        RouterFixture f;
        f.router.Armed = true;
        f.router.Place(Side::Buy, OrderKind::Limit, 4490, 1);
        if (c.confirmed) f.router.OnOpenOrder(OpenOrder(100, "QZV", RouterClientId, "BUY", "LMT", 4490));
        if (c.cancelFirst) f.router.Cancel(100);
        if (c.code == 110) {
            f.clock->Advance(5s);
            f.router.Modify(100, 4495);
            EXPECT_EQ(f.Orders().at(0).Price, 4495);
        }
        const std::size_t before = f.published.size();
        f.router.OnOrderError(100, c.code, c.code == 201 ? "" : "no");
        f.router.OnOrderError(999, c.code, "unknown id: ignored");
        EXPECT_EQ(f.Orders().size(), c.stays ? 1u : 0u) << c.name;
        EXPECT_EQ(f.published.size(), before + (c.code == 2104 ? 0 : 1)) << c.name;
        if (c.rejection.empty())
            EXPECT_TRUE(f.rejections.empty()) << c.name;
        else
            EXPECT_EQ(f.rejections, std::vector<std::string>{c.rejection}) << c.name;
        if (c.code == 110) EXPECT_EQ(f.Orders().at(0).Price, 4490) << "back to the confirmed price";
        if (c.code == 161) {
            f.router.Cancel(100);  // the flag was cleared: it can be asked again
            EXPECT_EQ(f.gateway->Cancelled().size(), 2u);
        }
    }
}

TEST(IbOrderRouterTest, OwnEchoWindowKeepsWhatWasSent) {
    RouterFixture f;
    f.router.Armed = true;
    f.router.Place(Side::Buy, OrderKind::Limit, 4490, 1);
    f.router.OnOpenOrder(OpenOrder(100, "QZV", RouterClientId, "BUY", "LMT", 4490));
    f.clock->Advance(5s);
    f.router.Modify(100, 4495);
    f.clock->Advance(2s);
    // TWS still reports the old price within 3 s of the send: the move stands.
    f.router.OnOpenOrder(OpenOrder(100, "QZV", RouterClientId, "BUY", "LMT", 4490));
    EXPECT_EQ(f.Orders().at(0).Price, 4495);
    // Later, what TWS reports wins (another panel moved it).
    f.clock->Advance(2s);
    f.router.OnOpenOrder(OpenOrder(100, "QZV", RouterClientId, "BUY", "LMT", 4480));
    EXPECT_EQ(f.Orders().at(0).Price, 4480);
}

TEST(IbOrderRouterTest, ExecutionsAreReportedOnceAndResyncedInTimeOrder) {
    RouterFixture f;
    f.router.ExecutionListener = [&](const vc::core::brokers::ExecutionReport& r) { f.reports.push_back(r); };
    f.router.OnExecution(Execution("E1", 0));
    f.router.OnExecution(Execution("E1", 0));
    IbExecution other = Execution("E9", 0);
    other.Account = "DU999999";
    f.router.OnExecution(other);
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_EQ(f.reports[0].StrategyKey, std::optional<std::string>("hedge"));
    EXPECT_EQ(f.router.Snapshot().PositionQuantity, 0);  // the position comes from position reports

    f.router.OnPosition("DU111111", RouterConId, 1, 4500 * 50);
    EXPECT_EQ(f.gateway->ExecutionRequests(), 1);
    f.router.OnPosition("DU111111", RouterConId, 1, 4500 * 50);
    EXPECT_EQ(f.gateway->ExecutionRequests(), 1);  // one request at a time
    const std::size_t published = f.published.size();
    f.router.ReplayExecutions({Execution("E3", 30, "SLD", 4510), Execution("E1", 0), Execution("E2", 20)});
    ASSERT_EQ(f.reports.size(), 3u);
    EXPECT_EQ(f.reports[1].ExecId, "E2");
    EXPECT_EQ(f.reports[2].ExecId, "E3");
    EXPECT_EQ(f.reports[2].Side, Side::Sell);
    EXPECT_EQ(f.published.size(), published);  // resynced fills publish nothing
    // A position report came while it was out: the answer may predate it, and is asked again.
    EXPECT_EQ(f.gateway->ExecutionRequests(), 2);
    f.router.ReplayExecutions({Execution("E2", 20)});
    EXPECT_EQ(f.reports.size(), 3u);
    EXPECT_EQ(f.gateway->ExecutionRequests(), 2);
    // The answered request lets the next position report ask again.
    f.router.OnPosition("DU111111", RouterConId, 1, 4500 * 50);
    EXPECT_EQ(f.gateway->ExecutionRequests(), 3);
    f.clock->Advance(31s);
    f.router.OnPosition("DU111111", RouterConId, 1, 4500 * 50);
    EXPECT_EQ(f.gateway->ExecutionRequests(), 4);  // unanswered for 30 s: asked again
}

// A buy of 2 fills 1 at 4999.75 and 1 at 5001.75. Whatever the gateway tells first of each fill
// (the position report with its average, the live execution), and when the day's executions bring
// the second fill before its live copy, the position's average is always that of the fills it
// holds: 4999.75 at 1, 5000.75 at 2.
TEST(IbOrderRouterTest, ThePositionsAverageCountsEachFillOnceWhateverComesFirst) {
    const char* sequences[] = {"E1 P1 E2 P2", "P1 E1 P2 E2", "P1 E1 R P2 E2", "E1 P1 P2 E2", "P1 E1 E2 P2"};
    for (const char* sequence : sequences) {
        SCOPED_TRACE(sequence);
        RouterFixture f;
        f.router.ExecutionListener = [](const vc::core::brokers::ExecutionReport&) {};
        const IbExecution first = Execution("E1", 0, "BOT", 4999.75);
        const IbExecution second = Execution("E2", 1, "BOT", 5001.75);
        f.router.OnPosition("DU111111", RouterConId, 0, 0);  // the session opens flat
        std::string step;
        for (std::istringstream in(sequence); in >> step;) {
            if (step == "E1") f.router.OnExecution(first);
            if (step == "E2") f.router.OnExecution(second);
            if (step == "P1") f.router.OnPosition("DU111111", RouterConId, 1, 4999.75 * 50);
            if (step == "P2") f.router.OnPosition("DU111111", RouterConId, 2, 5000.75 * 50);
            if (step == "R") f.router.ReplayExecutions({first, second});
            const auto snapshot = f.router.Snapshot();
            if (snapshot.PositionQuantity == 1) EXPECT_DOUBLE_EQ(snapshot.AveragePrice, 4999.75) << "after " << step;
            if (snapshot.PositionQuantity == 2) EXPECT_DOUBLE_EQ(snapshot.AveragePrice, 5000.75) << "after " << step;
        }
        EXPECT_EQ(f.router.Snapshot().PositionQuantity, 2);
    }
}

// Three buys at 4999.75, 5001.75 and 5000.25, each counted by the position report before its live
// execution. The day's executions asked at the first report are answered after the second and list
// only the first fill; the third's live execution comes before the second's. The average stays that
// of the fills the position holds.
TEST(IbOrderRouterTest, TheAverageHoldsWhenTheDaysExecutionsAreAnsweredBeforeTheyListAFill) {
    RouterFixture f;
    f.router.ExecutionListener = [](const vc::core::brokers::ExecutionReport&) {};
    const IbExecution first = Execution("E1", 0, "BOT", 4999.75);
    const IbExecution second = Execution("E2", 1, "BOT", 5001.75);
    const IbExecution third = Execution("E3", 2, "BOT", 5000.25);
    const double averages[] = {0, 4999.75, 5000.75, (4999.75 + 5001.75 + 5000.25) / 3};
    f.router.OnPosition("DU111111", RouterConId, 0, 0);
    const auto check = [&](const char* after) {
        const auto snapshot = f.router.Snapshot();
        if (snapshot.PositionQuantity > 0) EXPECT_DOUBLE_EQ(snapshot.AveragePrice, averages[snapshot.PositionQuantity]) << "after " << after;
    };
    f.router.OnPosition("DU111111", RouterConId, 1, averages[1] * 50);
    f.router.OnExecution(first);
    f.router.OnPosition("DU111111", RouterConId, 2, averages[2] * 50);
    f.router.ReplayExecutions({first});
    check("the day's executions with the first fill only");
    f.router.OnPosition("DU111111", RouterConId, 3, averages[3] * 50);
    check("the third report");
    f.router.OnExecution(third);
    check("the third execution");
    f.router.ReplayExecutions({first, second, third});
    check("the day's executions with every fill");
    f.router.OnExecution(second);
    check("the second execution");
    EXPECT_EQ(f.router.Snapshot().PositionQuantity, 3);
}

TEST(IbOrderRouterTest, PositionUsesTheExecutionAverageWhenItAgrees) {
    RouterFixture f;
    f.router.ExecutionListener = [](const vc::core::brokers::ExecutionReport&) {};
    f.router.OnExecution(Execution("E1", 0, "BOT", 4500));
    f.router.OnExecution(Execution("E2", 1, "BOT", 4501));
    f.router.OnPosition("DU111111", RouterConId, 2, 4500.3 * 50 * 1.0);
    EXPECT_DOUBLE_EQ(f.router.Snapshot().AveragePrice, 4500.5);
    f.router.OnPosition("DU111111", RouterConId, 3, 4502 * 50);  // the book follows the report
    EXPECT_DOUBLE_EQ(f.router.Snapshot().AveragePrice, 4502);
    f.router.OnPosition("DU111111", RouterConId, 0, 0);
    EXPECT_EQ(f.router.Snapshot().AveragePrice, 0);
}

// Two windows on one account, short 3 when both brackets filled at once: each window's router
// places its stop of 3 before the gateway told it of the other's. Once each hears the other's,
// the position keeps one protective stop: the router that placed the second cancels it (the
// other leaves it, it is not its own), and the targets, each of the whole position, leave one.
TEST(IbOrderRouterTest, TwoWindowsStopsOfOnePositionLeaveOneAsSoonAsEachHearsTheOther) {
    auto gateway = std::make_shared<vc::test::RecordingIbGateway>();
    auto clock = std::make_shared<vc::test::ManualClock>();
    auto claims = std::make_shared<vc::core::brokers::IbExitClaims>();
    const auto make = [&] {
        return std::make_unique<IbOrderRouter>(gateway, "DU111111", RouterClientId, RouterConId, 50, 0.25,
                                               [](const TradingSnapshotPtr&) {}, 5, 0, 0, "ES", "", clock, claims);
    };
    std::unique_ptr<IbOrderRouter> windows[] = {make(), make()};
    for (auto& router : windows) {
        router->Armed = true;
        router->PollOpenOrders();
        router->OnOpenOrderEnd();
        router->OnPosition("DU111111", RouterConId, -3, -3 * 5000 * 50);
    }
    std::vector<Order> stops, targets;
    for (auto& router : windows) {
        clock->Advance(1ms);  // each window's exit group of its own
        stops.push_back(router->Place(Side::Buy, OrderKind::Stop, 5005, 3, true));
        targets.push_back(router->Place(Side::Buy, OrderKind::Limit, 4990, 3));
    }
    ASSERT_NE(stops[0].OrderId, stops[1].OrderId);
    const auto echo = [&](std::int32_t id) {
        for (const auto& t : gateway->Placed())
            if (t.OrderId == id) {
                IbOpenOrder o = OpenOrder(id, t.OrderRef, RouterClientId, t.Action, t.OrderType, t.Price());
                o.TotalQuantity = t.TotalQuantity;
                o.OcaGroup = t.OcaGroup;
                return o;
            }
        return IbOpenOrder{};
    };
    for (const Order& order : {stops[0], targets[0], stops[1], targets[1]})
        for (auto& router : windows) router->OnOpenOrder(echo(order.OrderId));
    EXPECT_EQ(gateway->Cancelled(), (std::vector<std::int32_t>{stops[1].OrderId, targets[1].OrderId}));
}

}  // namespace ib_order_router_test
