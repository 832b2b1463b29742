// The option-order link over a real socket to the fake gateway: the orders read on the wire, the
// contract cache, one submission at a time, the outcomes of answers, errors and silence.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "Core/Common/Errors.h"
#include "Ibkr/TwsOptionOrders.h"
#include "Support/CapturedLog.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/RunAwaitable.h"

namespace tws_option_orders_test {

using namespace vc::ibkr;
using namespace std::chrono_literals;
using vc::core::options::OptionOrderLeg;
using vc::core::options::OptionOrderPlan;
using vc::core::options::OptionRight;
using vc::core::options::StrategyLeg;
using vc::test::Eventually;
using vc::test::FakeContract;
using vc::test::FakeContractDetails;
using vc::test::FakeOrder;
using vc::test::FakeRequest;
using vc::test::FakeTwsFrames;
using vc::test::FakeTwsGateway;
using vc::test::RunAwaitable;

namespace {

// Three limits of 300 ms each, short enough that the cases which wait for an answer that never
// comes still end quickly.
const TwsOptionOrdersTimeouts Short{300ms, 300ms, 300ms};

// Only right, strike and quantity vary. The fixed symbol, expiry, class and multiplier must agree
// with those in Option(), because the two describe the same contracts from the two ends of the
// socket. Price does not reach the order: the limit on the wire is the price given to Submit, such
// as 1.2.
StrategyLeg Leg(OptionRight right, double strike, int quantity) {
    StrategyLeg leg;
    leg.Underlying = "SPY";
    leg.Expiry = "20240621";
    leg.TradingClass = "SPY";
    leg.Multiplier = 100;
    leg.Right = right;
    leg.Strike = strike;
    leg.Quantity = quantity;
    leg.Price = 1.5;
    return leg;
}

OptionOrderPlan Plan(std::vector<OptionOrderLeg> legs, int contracts) { return {std::move(legs), contracts, 1.0}; }

// One leg with ratio 1, sold in 2 contracts; the expected order is therefore SELL with quantity 2.
OptionOrderPlan Single() { return Plan({{Leg(OptionRight::Put, 500, -2), 1, "SELL"}}, 2); }

// The signed leg quantities 1, -2, 1 appear again as ratio and side: -2 is ratio 2 with SELL. The
// 3 counts whole butterflies, so the 520 call is sold 3 x 2 = 6 times in total.
OptionOrderPlan Butterfly() {
    return Plan({{Leg(OptionRight::Call, 510, 1), 1, "BUY"},
                 {Leg(OptionRight::Call, 520, -2), 2, "SELL"},
                 {Leg(OptionRight::Call, 530, 1), 1, "BUY"}},
                3);
}

// The contract as the fake gateway knows it. The tests recognise a leg on the wire by the conId
// given here, for example 601 for the 500 put.
FakeContractDetails Option(int conId, const std::string& right, double strike) {
    FakeContractDetails d;
    d.Contract.ConId = conId;
    d.Contract.Symbol = "SPY";
    d.Contract.SecType = "OPT";
    d.Contract.LastTradeDateOrContractMonth = "20240621";
    d.Contract.Strike = strike;
    d.Contract.Right = right;
    d.Contract.Multiplier = "100";
    d.Contract.Exchange = "SMART";
    d.Contract.TradingClass = "SPY";
    return d;
}

// The fake answers every placeOrder as the gateway would: a what-if with its figures, a real order
// with its open order and status; orders whose id is in `silent` get no answer.
struct Link {
    // The client needs the port of a listening gateway, so fake has to be built before orders. No
    // connection is asked for here; the first Submit brings it about, which is why the connection
    // failures surface there.
    explicit Link(FakeTwsGateway::Script script = {}, TwsOptionOrdersTimeouts timeouts = Short)
        : fake(script), orders({"127.0.0.1", fake.Port(), 1005, "DU111111", "CME"}, timeouts) {
        fake.SetContractDetails({Option(601, "P", 500), Option(611, "C", 510), Option(612, "C", 520),
                                 Option(613, "C", 530)});
        fake.OnRequest([this](FakeTwsGateway::Connection& c, const FakeRequest& r) {
            if (r.Id() != 3) return;
            const int id = std::stoi(r.Fields[1]);
            {
                std::lock_guard lock(mutex);
                // Leaving without a reply lets a test provoke a time-out or send its own answer to
                // this order.
                if (silent.count(id)) return;
            }
            FakeOrder o;
            o.OrderId = id;
            o.Status = "PreSubmitted";
            // The mode is read back from the request itself, so the reply matches what the client
            // really sent and not what the test meant to send.
            o.WhatIf = Placed(r).WhatIf;
            // Margin and commission go out for a what-if only, so the outcome of a real order is
            // expected with those four members empty.
            if (o.WhatIf) {
                o.InitMarginChange = initMargin;
                o.MaintMarginChange = "900";
                o.Commission = commission;
                o.CommissionCurrency = "USD";
                o.MarginCurrency = "USD";
                o.WarningText = warning;
            }
            c.Send(FakeTwsFrames::OpenOrder(c.Version(), o));
            // This follows the open order, and the outcome is still expected to say PreSubmitted:
            // the open order settles the submission, not this later status.
            if (!o.WhatIf) c.Send(FakeTwsFrames::OrderStatus(id, "Submitted", "0", "2", 0, 1, 0, 0, 1005));
        });
    }

    // An order decoded from its raw fields. Values stay as text so that the expectations also pin
    // how numbers are written, such as -0.45.
    struct Placed {
        // Fields are found by position, so any change in the layout of the order message moves
        // these indexes. Field 0 is the message id and field 1 the order id.
        explicit Placed(const FakeRequest& r) {
            const auto& f = r.Fields;
            SecType = f[4];
            ConId = f[2];
            Exchange = f[9];
            std::size_t i = 16;  // action
            Action = f[i];
            Quantity = f[i + 1];
            Type = f[i + 2];
            Limit = f[i + 3];
            Tif = f[i + 5];
            Account = f[i + 7];
            Reference = f[i + 10];
            // Moves from 16 to 35, where a BAG order carries its leg count and a plain order goes
            // straight on with the fields common to both.
            i += 19;
            if (SecType == "BAG") {
                const int n = std::stoi(f[i]);
                // Each leg takes 8 fields, of which the first four are kept: conId, ratio, side
                // and exchange. With the count at 35, leg 0 starts at 36 and leg 1 at 44.
                for (int k = 0; k < n; ++k)
                    Legs.push_back(f[i + 1 + 8 * k] + " " + f[i + 2 + 8 * k] + " " + f[i + 3 + 8 * k] + " " +
                                   f[i + 4 + 8 * k]);
                // Steps over the count, the legs and two more fields. Three legs give 35 + 1 + 24
                // + 2 = 62, so the what-if flag is read at 111; for a plain order it is at 84.
                i += 1 + 8 * n + 2;
            }
            WhatIf = f[i + 49] == "1";  // counted from "sharesAllocation"
        }
        std::string SecType, ConId, Exchange, Action, Quantity, Type, Limit, Tif, Account, Reference;
        std::vector<std::string> Legs;
        bool WhatIf = false;
    };

    // Decodes the requests recorded by the fake, so orders listed in silent and what-ifs are
    // included too.
    std::vector<Placed> Orders() const {
        std::vector<Placed> all;
        for (const FakeRequest& r : fake.RequestsWithId(3)) all.emplace_back(r);
        return all;
    }

    // Blocks until the submission ends and lets its exception through, which the failure cases
    // rely on. Overlapping submissions need their own io_context instead.
    OptionOrderOutcome Submit(const OptionOrderPlan& plan, bool whatIf, double price) {
        return RunAwaitable(orders.SubmitAsync(plan, whatIf, price));
    }

    // Members are built in this order and destroyed in reverse: orders takes its port from fake,
    // and is gone before the gateway it talks to.
    FakeTwsGateway fake;
    TwsOptionOrders orders;
    // Guards silent, which a test fills while the request handler may read it.
    std::mutex mutex;
    std::set<int> silent;
    // Sent as they stand. The outcome keeps margins as text but turns the commission into a
    // number.
    std::string initMargin = "1250.5";
    std::string commission = "2.47";
    std::string warning;
};

TEST(TwsOptionOrdersTest, OneLegIsAPlainOptionAndThreeLegsABagInPlanOrder) {
    Link link;
    const OptionOrderOutcome single = link.Submit(Single(), false, 1.2);
    EXPECT_EQ(single, (OptionOrderOutcome{1, true, "PreSubmitted", "Orden enviada a IBKR", {}, {}, {}, {}}));
    const OptionOrderOutcome combo = link.Submit(Butterfly(), false, -0.45);
    EXPECT_TRUE(combo.Accepted);
    // Order ids rise by one with each submission on the same link.
    EXPECT_EQ(combo.OrderId, 2);

    const auto placed = link.Orders();
    ASSERT_EQ(placed.size(), 2u);
    // A single option is identified by its conId alone, so the security type goes out empty.
    EXPECT_EQ(placed[0].SecType, "");
    EXPECT_EQ(placed[0].ConId, "601");
    EXPECT_EQ(placed[0].Exchange, "SMART");
    EXPECT_EQ(placed[0].Action, "SELL");
    EXPECT_EQ(placed[0].Quantity, "2");
    EXPECT_EQ(placed[0].Type, "LMT");
    EXPECT_EQ(placed[0].Limit, "1.2");
    EXPECT_EQ(placed[0].Tif, "DAY");
    EXPECT_EQ(placed[0].Account, "DU111111");
    EXPECT_EQ(placed[0].Reference, "QZO");
    EXPECT_FALSE(placed[0].WhatIf);
    EXPECT_EQ(placed[1].SecType, "BAG");
    // The combination is always bought here and its legs carry the direction; a credit shows as a
    // negative limit, whose sign must survive.
    EXPECT_EQ(placed[1].Action, "BUY");
    EXPECT_EQ(placed[1].Quantity, "3");
    EXPECT_EQ(placed[1].Limit, "-0.45");
    EXPECT_EQ(placed[1].Legs,
              (std::vector<std::string>{"611 1 BUY SMART", "612 2 SELL SMART", "613 1 BUY SMART"}));
    // legs asked by symbol, type, expiry, strike, right, multiplier and class; the ids from 720000001
    const auto details = link.fake.RequestsWithId(9);
    // One lookup for the single leg plus three for the butterfly.
    ASSERT_EQ(details.size(), 4u);
    EXPECT_EQ(details[0].Fields, (std::vector<std::string>{"9", "8", "720000001", "0", "SPY", "OPT", "20240621",
                                                            "500", "P", "100", "SMART", "", "USD", "", "SPY", "0",
                                                            "", "", ""}));
}

TEST(TwsOptionOrdersTest, ContractIdsAreCachedAcrossSubmissionsAndReconnections) {
    Link link;
    link.Submit(Butterfly(), true, -0.45);
    link.Submit(Butterfly(), true, -0.45);
    EXPECT_EQ(link.fake.RequestsWithId(9).size(), 3u);
    link.fake.DropClients();
    // Without this wait the next submission could still go out on the connection that was just
    // dropped.
    ASSERT_TRUE(Eventually([&] { return !link.orders.IsConnected(); }));
    EXPECT_TRUE(link.Submit(Butterfly(), false, -0.45).Accepted);
    // The second handshake proves that the order travelled over a new connection, so the unchanged
    // count of 3 lookups shows that the cache outlived the old one.
    EXPECT_TRUE(link.fake.WaitForHandshakes(2));
    EXPECT_EQ(link.fake.RequestsWithId(9).size(), 3u);
    EXPECT_EQ(link.Orders().size(), 3u);
}

TEST(TwsOptionOrdersTest, WhatIfOutcomes) {
    struct Case {
        const char* what;
        std::string commission, warning;
        OptionOrderOutcome expected;
    };
    // The TWS API sends the largest double to mean that a value is not set.
    const std::string max = FakeTwsFrames::Num(std::numeric_limits<double>::max());
    // Two rules show only in the data: a commission of 0 counts as absent just like the largest
    // double, and a warning made of blanks leaves the standard message. A real warning replaces
    // the message but the order stays accepted.
    const Case cases[] = {
        {"figures", "2.47", "", {1, true, "PreSubmitted", "IBKR acepta la orden", 2.47, "1250.5", "900", "USD"}},
        {"the largest double: no commission", max, "  ",
         {1, true, "PreSubmitted", "IBKR acepta la orden", {}, "1250.5", "900", "USD"}},
        {"a warning", "0", "Fuera de horario", {1, true, "PreSubmitted", "Fuera de horario", {}, "1250.5", "900",
                                                 "USD"}},
    };
    for (const Case& c : cases) {
        // A new link for each case restarts the ids, so every expected outcome can say order 1.
        Link link;
        link.commission = c.commission;
        link.warning = c.warning;
        const OptionOrderOutcome got = link.Submit(Single(), true, 1.2);
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_TRUE(link.Orders()[0].WhatIf) << c.what;
    }
}

TEST(TwsOptionOrdersTest, OneSubmissionAtATimeAndSilenceGivesSinRespuesta) {
    Link link;
    {
        std::lock_guard lock(link.mutex);
        link.silent = {1, 2};
    }
    boost::asio::io_context io;
    // Spawning only queues the coroutine. Both wait for io.run(), so the handler below is in place
    // before any order is sent, and the first one spawned takes id 1.
    auto first = boost::asio::co_spawn(io, link.orders.SubmitAsync(Single(), false, 1.2), boost::asio::use_future);
    auto second = boost::asio::co_spawn(io, link.orders.SubmitAsync(Single(), true, 1.2), boost::asio::use_future);
    std::atomic<bool> firstDoneWhenSecondSent{false};
    link.fake.OnRequest([&](FakeTwsGateway::Connection&, const FakeRequest& r) {
        // Polled without blocking at the moment order 2 arrives: the first submission must already
        // have finished its wait.
        if (r.Id() == 3 && r.Fields[1] == "2") firstDoneWhenSecondSent = first.wait_for(0s) == std::future_status::ready;
    });
    io.run();
    EXPECT_TRUE(firstDoneWhenSecondSent);
    // Silence is read differently by mode. A real order may be live at the broker, so it counts as
    // accepted with a notice to check first; an unanswered what-if is simply not accepted.
    EXPECT_EQ(first.get(), (OptionOrderOutcome{1, true, "Sin respuesta",
                                               "IBKR no ha confirmado la orden todavía: míralo en TWS antes de "
                                               "reenviarla",
                                               {}, {}, {}, {}}));
    EXPECT_EQ(second.get(),
              (OptionOrderOutcome{2, false, "Sin respuesta", "IBKR no respondió a la validación", {}, {}, {}, {}}));
}

TEST(TwsOptionOrdersTest, BrokerErrorsAndUpdates) {
    vc::test::CapturedLog log;
    Link link;
    std::mutex mutex;
    std::vector<OptionOrderUpdate> updates;
    // Updates arrive outside the thread of the test, hence a mutex of their own for the list.
    link.orders.Updated.connect([&](const OptionOrderUpdate& u) {
        std::lock_guard lock(mutex);
        updates.push_back(u);
    });
    const auto updateCount = [&] {
        std::lock_guard lock(mutex);
        return updates.size();
    };
    {
        std::lock_guard lock(link.mutex);
        // Keeps the standard handler from accepting these orders, so that the answers below are
        // the only ones.
        link.silent = {1, 2};
    }
    // 2104 and 399 on the waiting order only go to the log: the order keeps waiting, then a 201
    // rejects it
    link.fake.OnRequest([&](FakeTwsGateway::Connection& c, const FakeRequest& r) {
        if (r.Id() != 3) return;
        const int id = std::stoi(r.Fields[1]);
        c.Send(FakeTwsFrames::Error(id, 2104, "Market data farm connection is OK"));
        c.Send(FakeTwsFrames::Error(id, 399, "Order message: warning"));
        if (id == 1) c.Send(FakeTwsFrames::Error(id, 201, "Order rejected - reason: margin"));
    });
    EXPECT_EQ(link.Submit(Single(), false, 1.2),
              (OptionOrderOutcome{1, false, "Rechazada", "Order rejected - reason: margin", {}, {}, {}, {}}));
    // The rejection is also published as an update, apart from the returned outcome. Waiting for
    // it here fixes its place as the first in the list.
    ASSERT_TRUE(Eventually([&] { return updateCount() == 1; }));
    EXPECT_TRUE(log.Contains("Gateway opciones id 1 codigo 2104: Market data farm connection is OK"));
    EXPECT_TRUE(log.Contains("Gateway opciones id 1 codigo 399: Order message: warning"));
    EXPECT_TRUE(log.Contains("ORDEN OPCIONES REAL: id 1 "));
    EXPECT_TRUE(log.Contains(" SELL 2 lmt 1.2"));
    // order 2: no answer in time (2104 and 399 only), then status changes, then a cancellation (202)
    const OptionOrderOutcome late = link.Submit(Single(), false, 1.25);
    EXPECT_EQ(late.Status, "Sin respuesta");
    // An order that timed out is still followed: 2 filled at 1.35 must come through as an update.
    link.fake.SendToAll(FakeTwsFrames::OrderStatus(2, "Filled", "2", "0", 1.35, 1, 0, 1.35, 1005));
    link.fake.SendToAll(FakeTwsFrames::Error(2, 202, "Order Canceled - reason:"));
    link.fake.SendToAll(FakeTwsFrames::OrderStatus(99, "Filled", "1", "0", 1, 1, 0, 1, 1005));  // not ours
    link.orders.Cancel(2);
    ASSERT_TRUE(link.fake.WaitForRequest(4));
    // One update for order 1 and two for order 2; id 99 adds none.
    ASSERT_TRUE(Eventually([&] { return updateCount() == 3; }));
    // Taken only after the wait, since updateCount locks the same mutex.
    std::lock_guard lock(mutex);
    EXPECT_EQ(updates[0], (OptionOrderUpdate{1, "Rejected", 0, 0}));
    EXPECT_EQ(updates[1], (OptionOrderUpdate{2, "Filled", 2, 1.35}));
    EXPECT_EQ(updates[2], (OptionOrderUpdate{2, "Cancelled", 0, 0}));
    EXPECT_TRUE(log.Contains("ORDEN OPCIONES cancelada: id 2"));
}

TEST(TwsOptionOrdersTest, ConnectionAndContractFailures) {
    {
        FakeTwsGateway::Script script;
        // The link needs the first valid order id before it can submit, so the connection never
        // becomes usable and the wait runs out.
        script.NextValidId = 0;  // never announced
        Link link(script);
        try {
            link.Submit(Single(), true, 1.2);
            ADD_FAILURE() << "no time-out";
        } catch (const vc::core::common::TimeoutError& e) {
            EXPECT_STREQ(e.what(),
                         "El Gateway no respondió a la conexión de órdenes de opciones; ¿está su clientId en uso?");
        }
        EXPECT_TRUE(link.Orders().empty());
    }
    {
        TwsOptionOrders refused({"127.0.0.1", FakeTwsGateway::RefusedPort(), 1005, "", "CME"}, Short);
        // A refused port fails as an invalid operation, not as a time-out.
        EXPECT_THROW(RunAwaitable(refused.SubmitAsync(Single(), true, 1.2)), vc::core::common::InvalidOperationError);
    }
    {
        Link link;
        // With no contracts to offer, the lookup ends in a time-out whose text names symbol,
        // expiry and strike.
        link.fake.SetContractDetails({});
        try {
            link.Submit(Single(), true, 1.2);
            ADD_FAILURE() << "no time-out";
        } catch (const vc::core::common::TimeoutError& e) {
            EXPECT_STREQ(e.what(), "IBKR no encontró el contrato SPY 20240621 500");
        }
        link.fake.OnRequest([](FakeTwsGateway::Connection& c, const FakeRequest& r) {
            // Field 2 is the id of the lookup, so the error reaches the request that is waiting.
            // That a second lookup happens at all shows that the failed one was not cached.
            if (r.Id() == 9) c.Send(FakeTwsFrames::Error(std::stoi(r.Fields[2]), 200, "No security definition"));
        });
        try {
            link.Submit(Single(), true, 1.2);
            ADD_FAILURE() << "no failure";
        } catch (const vc::core::common::InvalidOperationError& e) {
            EXPECT_STREQ(e.what(), "IBKR no encontró el contrato: No security definition");
        }
        // Neither failed lookup may leave an order on the wire.
        EXPECT_TRUE(link.Orders().empty());
    }
}

}  // namespace

}  // namespace tws_option_orders_test
