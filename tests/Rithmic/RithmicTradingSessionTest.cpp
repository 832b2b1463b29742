// The Rithmic trading session's book over the loopback gateway: start, show-orders cycles and their
// coalescing, order ids, snapshots, message routing and the rejection path; and the pure tables of
// working orders, executions and positions.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "Core/Brokers/Side.h"
#include "Rithmic/RithmicPlant.h"
#include "Rithmic/RithmicRejection.h"
#include "Rithmic/Rti/request_pnl_position_snapshot.pb.h"
#include "Rithmic/Rti/request_show_orders.pb.h"
#include "Rithmic/Support/RithmicSessionFixture.h"
#include "Support/ManualClock.h"

namespace rithmic_trading_session_test {

using vc::core::brokers::Order;
using vc::core::brokers::OrderKind;
using vc::core::brokers::Side;
using vc::core::brokers::TradingSnapshot;
using vc::rithmic::RithmicRejection;
using vc::rithmic::RithmicTradingSession;
using vc::rithmic::WorkingOrder;
using vc::test::Eventually;
using vc::test::FakeRithmicGateway;
using vc::test::RithmicTradingSessionTest;
using vc::test::RunOnPool;
using Notice = rti::RithmicOrderNotification;
using Exchange = rti::ExchangeOrderNotification;

namespace {

// Fills both prices with different values, 5000.25 as the limit and 4990.5 as the trigger, so the
// price of the resulting working order shows which field was read. The basket and tag are the same
// in every row; what varies is status, price type, quantities and side.
Notice Replayed(const std::string& status, Notice::PriceType priceType, int quantity, int unfilled,
                std::optional<Notice::TransactionType> side) {
    Notice n;
    n.set_basket_id("B1");
    n.set_user_tag("QZV~1-1");
    n.set_status(status);
    n.set_price_type(priceType);
    n.set_price(5000.25);
    n.set_trigger_price(4990.5);
    n.set_quantity(quantity);
    // A negative argument leaves the field unset, while 0 is really written. The table needs both,
    // because an absent size and a size of zero must each give the full quantity.
    if (unfilled >= 0) n.set_total_unfilled_size(unfilled);
    // Without a value the side stays absent, which is a different input from the explicit
    // unspecified value that another row passes.
    if (side) n.set_transaction_type(*side);
    return n;
}

// Each row pairs a replayed notification with the working order expected from it, or with nothing.
// Status is matched regardless of case and surrounding blanks, as " open ", "CANCELLED" and "
// filled" show. Limits take the limit price, stops of both kinds take the trigger price 4990.5,
// and a market order carries price 0. An unfilled part of 2 out of 3 gives quantity 2. A finished
// status, a missing side or an unspecified price type gives no order.
TEST_F(RithmicTradingSessionTest, ToWorkingKeepsWorkingLimitsAndStops) {
    const WorkingOrder limit{"B1", "QZV~1-1", Side::Buy, OrderKind::Limit, 5000.25, 3};
    const struct {
        const char* Name;
        Notice Notification;
        std::optional<WorkingOrder> Expected;
    } cases[] = {
        {"abierta con blancos", Replayed(" open ", Notice::LIMIT, 3, -1, Notice::BUY), limit},
        {"sin rellenar 0", Replayed("open", Notice::LIMIT, 3, 0, Notice::BUY), limit},
        {"parte sin rellenar", Replayed("open", Notice::LIMIT, 3, 2, Notice::BUY),
         WorkingOrder{"B1", "QZV~1-1", Side::Buy, OrderKind::Limit, 5000.25, 2}},
        {"stop market", Replayed("Trigger Pending", Notice::STOP_MARKET, 1, -1, Notice::SELL),
         WorkingOrder{"B1", "QZV~1-1", Side::Sell, OrderKind::Stop, 4990.5, 1}},
        {"stop limit, venta corta", Replayed("open", Notice::STOP_LIMIT, 1, -1, Notice::SS),
         WorkingOrder{"B1", "QZV~1-1", Side::Sell, OrderKind::Stop, 4990.5, 1}},
        {"sin lado", Replayed("open", Notice::LIMIT, 1, -1, std::nullopt), std::nullopt},
        {"lado sin especificar", Replayed("open", Notice::LIMIT, 1, -1, Notice::TRANSACTIONTYPE_UNSPECIFIED),
         std::nullopt},
        {"completa", Replayed("Complete", Notice::LIMIT, 1, -1, Notice::BUY), std::nullopt},
        {"cancelada", Replayed("CANCELLED", Notice::LIMIT, 1, -1, Notice::BUY), std::nullopt},
        {"rellenada", Replayed(" filled", Notice::LIMIT, 1, -1, Notice::BUY), std::nullopt},
        {"rechazada", Replayed("rejected", Notice::LIMIT, 1, -1, Notice::BUY), std::nullopt},
        {"caducada", Replayed("Expired", Notice::LIMIT, 1, -1, Notice::BUY), std::nullopt},
        {"a mercado, esperando", Replayed("open", Notice::MARKET, 1, -1, Notice::BUY),
         WorkingOrder{"B1", "QZV~1-1", Side::Buy, OrderKind::Market, 0, 1}},
        {"sin tipo de precio", Replayed("open", Notice::PRICETYPE_UNSPECIFIED, 1, -1, Notice::BUY), std::nullopt},
    };
    // The row's name is streamed into the failure message, since every row fails at this same
    // line.
    for (const auto& c : cases) EXPECT_EQ(RithmicTradingSession::ToWorking(c.Notification), c.Expected) << c.Name;

    // The tag lacks the QZV prefix that the own orders of these tests carry, so the order counts
    // as external. The text form prints the whole price without decimals and the flags as words.
    const WorkingOrder external{"", "OTRA", Side::Buy, OrderKind::Limit, 1, 1};
    EXPECT_FALSE(external.IsOwn());
    EXPECT_EQ(external.ToString(),
              "WorkingOrder { BasketId = , Tag = OTRA, Side = Buy, Kind = Limit, Price = 1, Quantity = 1, IsOwn = False, "
              "IsProtective = False }");
}

// Covers the two sources of an execution id: the fill id when there is one, otherwise basket,
// seconds and microseconds joined by dashes. It then checks the side, the time and the strategy
// key of fills that lack some fields.
TEST_F(RithmicTradingSessionTest, ExecutionIdTimeSideAndStrategy) {
    // Expected times are written in milliseconds because the report drops what is below one:
    // 1765000000 s plus 1500 µs gives 1765000000001 ms, and 999 µs adds nothing. The fallback id
    // still keeps the full microsecond count.
    const auto at = [](std::int64_t ms) { return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)); };
    const struct {
        const char* FillId;
        int Ssboe;
        int Usecs;
        std::string ExecId;
        std::chrono::system_clock::time_point Time;
    } cases[] = {
        {"F1", 1765000000, 0, "F1", at(1765000000000)},
        {"", 1765000000, 999, "B7-1765000000-999", at(1765000000000)},
        {"", 1765000000, 1500, "B7-1765000000-1500", at(1765000000001)},
    };
    for (const auto& c : cases) {
        Exchange fill;
        fill.set_basket_id("B7");
        // An empty string in the table means the field is not set at all, which leads to the
        // fallback id.
        if (*c.FillId) fill.set_fill_id(c.FillId);
        fill.set_ssboe(c.Ssboe);
        fill.set_usecs(c.Usecs);
        fill.set_transaction_type(Exchange::SELL);
        const auto report = RithmicTradingSession::ToExecution(fill);
        // Must stop the test here on failure, as the next lines dereference the report.
        ASSERT_TRUE(report);
        EXPECT_EQ(report->ExecId, c.ExecId);
        EXPECT_EQ(report->Time, c.Time) << c.ExecId;
    }

    Exchange fill;
    fill.set_basket_id("B8");
    fill.set_fill_size(2);
    fill.set_fill_price(5000.25);
    fill.set_user_tag("QZV:S1~5-6");
    // Without a side (absent or unspecified) the fill is malformed: no report at all.
    EXPECT_FALSE(RithmicTradingSession::ToExecution(fill));
    fill.set_transaction_type(Exchange::TRANSACTIONTYPE_UNSPECIFIED);
    EXPECT_FALSE(RithmicTradingSession::ToExecution(fill));
    fill.set_transaction_type(Exchange::SS);
    // Clock readings before and after bracket the call, so the substituted time can be checked
    // without a fixed clock.
    const auto before = std::chrono::system_clock::now();
    const auto now = RithmicTradingSession::ToExecution(fill);  // no ssboe: the current time
    ASSERT_TRUE(now);
    EXPECT_GE(now->Time, before);
    EXPECT_LE(now->Time, std::chrono::system_clock::now());
    // The absent seconds and microseconds enter the fallback id as zeros, even though the time
    // itself is replaced by the current one.
    EXPECT_EQ(now->ExecId, "B8-0-0");
    EXPECT_EQ(now->Side, Side::Sell);  // a short sale
    EXPECT_EQ(now->Quantity, 2);
    EXPECT_EQ(now->Price, 5000.25);
    // The strategy key is the part of the tag QZV:S1~5-6 between the colon and the tilde.
    EXPECT_EQ(now->StrategyKey, "S1");
    fill.set_transaction_type(Exchange::BUY);
    EXPECT_EQ(RithmicTradingSession::ToExecution(fill)->Side, Side::Buy);
}

// The replay holds three notifications for B9, a completed order, one for another contract and an
// own stop. The start must reduce them to two orders, with the last word on each basket winning.
TEST_F(RithmicTradingSessionTest, StartReadsThePositionAndBuildsTheBookFromTheLastNotificationPerBasket) {
    Notice first = FakeRithmicGateway::OrderNotification("B9", "", true, false, 5000, 1);
    Notice modified = FakeRithmicGateway::OrderNotification("B9", "", true, false, 5001, 2);
    modified.set_notify_type(Notice::MODIFIED);
    Notice last = FakeRithmicGateway::OrderNotification("B9", "", true, false, 5002, 3);
    Notice done = FakeRithmicGateway::OrderNotification("B10", "QZV~1-1", false, false, 5010, 1);
    done.set_status("complete");
    Notice otherSymbol = FakeRithmicGateway::OrderNotification("B11", "QZV~1-2", false, false, 5010, 1);
    otherSymbol.set_symbol("NQZ5");
    Notice own = FakeRithmicGateway::OrderNotification("B12", "QZV-BE:S1~1-3", false, true, 4990, 3);
    loopback.Gateway.Edit([&](FakeRithmicGateway::Script& s) {
        // The three B9 messages are spread out on purpose: the final one, with price 5002 and
        // quantity 3, arrives after B12, yet B9 is still expected first in the book.
        s.Book = {first, done, modified, otherSymbol, own, last};
        s.Positions = {FakeRithmicGateway::Position(3, 3, 0, 5000.5, 250)};
    });
    Start();

    const auto snapshot = session->Latest();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->PositionQuantity, 3);
    EXPECT_EQ(snapshot->AveragePrice, 5000.5);
    EXPECT_EQ(snapshot->RealizedPoints, 5);  // 250 at 50 a point
    // B9 gets id 1 and B12 gets id 2: the completed B10 and the foreign-symbol B11 lie between
    // them in the replay but use up no id.
    Order external(1, Side::Buy, OrderKind::Limit, 5002, 3, false, true);
    Order protective(2, Side::Sell, OrderKind::Stop, 4990, 3, true, false);
    protective.StrategyKey = "S1";
    EXPECT_EQ(*snapshot->Orders, (std::vector<Order>{external, protective}));

    // The position is asked for first, then the orders, both with the account's identifiers.
    const auto position = Requests<rti::RequestPnLPositionSnapshot>(402, PnlPlant);
    const auto show = Requests<rti::RequestShowOrders>(320);
    // Exactly one request of each kind also shows that the start does not set off an extra refresh
    // by itself.
    ASSERT_EQ(position.size(), 1u);
    ASSERT_EQ(show.size(), 1u);
    EXPECT_EQ(position[0].account_id(), "ACC-1");
    EXPECT_EQ(position[0].fcm_id(), "FCM1");
    EXPECT_EQ(position[0].ib_id(), "IB1");
    EXPECT_EQ(show[0].account_id(), "ACC-1");
    EXPECT_EQ(show[0].fcm_id(), "FCM1");
    EXPECT_EQ(show[0].ib_id(), "IB1");
    EXPECT_EQ(session->Account(), "ACC-1");
    EXPECT_FALSE(session->IsSimulated());
    EXPECT_FALSE(session->Armed());
}

// The two requests of the start differ in weight. An error to show-orders (320) makes the creation
// throw and leaves no session registered, while an error to the position snapshot (402) lets the
// session live with its position marked as not loaded.
TEST_F(RithmicTradingSessionTest, AFailedShowOrdersFailsTheStartAndTheSessionLeaves) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Errors[320] = {"3", "sin permiso"}; });
    // Open leaves an account without a session, so the creation can be run here by hand and its
    // exception caught.
    Open();
    EXPECT_THROW(RunOnPool(account->CreateSessionAsync(Es(), FakeRithmicGateway::Symbol, 5)),
                 vc::rithmic::RithmicException);
    EXPECT_TRUE(account->Sessions().empty());
    // A failed position request is only logged.
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        // The earlier show-orders error has to go first, or this start would fail as well.
        s.Errors.clear();
        s.Errors[402] = {"3", "sin permiso"};
    });
    Start();
    EXPECT_TRUE(LoggedWarning("No se pudo leer la posición de ESZ5 en Rithmic"));
    EXPECT_EQ(account->Sessions().size(), 1u);
    ASSERT_TRUE(session->Latest());
    EXPECT_FALSE(session->Latest()->PositionLoaded);  // flat only because nothing was heard
    // A message with quantity 0 leaves the number as it was but turns the flag on: flat is now
    // something heard, not assumed.
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(0, 1, 1, 0));
    EXPECT_TRUE(SnapshotBecomes([](const vc::core::brokers::TradingSnapshot& s) { return s.PositionLoaded; }));
}

// Two sessions share the same contract, one of them closed, so a single position message tells
// whether the closed one still listens.
TEST_F(RithmicTradingSessionTest, AClosedSessionIsDisarmedAndHearsNothingMore) {
    Start();
    Arm();
    // This copy of the shared pointer keeps the closed session alive for the checks after the
    // account has let it go.
    const auto closed = session;
    const auto other = RunOnPool(account->CreateSessionAsync(Es(), FakeRithmicGateway::Symbol, 5));
    RunOnPool(account->CloseSessionAsync(closed));
    EXPECT_FALSE(closed->Armed());
    EXPECT_EQ(account->Sessions(), std::vector<std::shared_ptr<RithmicTradingSession>>{other});
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(2, 2, 0, 5000));
    // Waiting for the open session proves the message was delivered. Without it, the zero checked
    // next could just mean that nothing had arrived yet.
    ASSERT_TRUE(Eventually([&] { return other->Latest()->PositionQuantity == 2; }));
    EXPECT_EQ(closed->Latest()->PositionQuantity, 0);
}

// Follows three books in turn: B1, then B2 alone, then B3 together with B1 again. The ids must be
// 1, then 2, then 3 and 1.
TEST_F(RithmicTradingSessionTest, OrderIdsStayWithTheirBasketAndAreNeverReused) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("B1", "QZV~1-1", true, false, 5000, 1)};
    });
    Start();
    ASSERT_EQ(session->Latest()->Orders->at(0).OrderId, 1);

    // Swaps the scripted book and sends a status notification, which makes the session ask for its
    // orders again, then waits until that cycle is over.
    const auto refreshWith = [&](std::vector<Notice> book) {
        loopback.Gateway.Edit([&](FakeRithmicGateway::Script& s) { s.Book = std::move(book); });
        // Counted before the notification goes out, so that a higher count can be put down to it.
        const std::size_t cycles = Count(320);
        loopback.Gateway.Send(OrderPlant, FakeRithmicGateway::ExchangeNotification(Exchange::STATUS));
        EXPECT_TRUE(Eventually([&] { return Count(320) > cycles && !session->Refreshing(); }));
    };
    refreshWith({FakeRithmicGateway::OrderNotification("B2", "QZV~1-2", true, false, 4999, 1)});
    // B1 has left the book, but its id 1 is not handed to B2.
    EXPECT_EQ(session->Latest()->Orders->at(0).OrderId, 2);
    refreshWith({FakeRithmicGateway::OrderNotification("B3", "QZV~1-3", true, false, 4998, 1),
                 FakeRithmicGateway::OrderNotification("B1", "QZV~1-1", true, false, 5000, 1)});
    const auto orders = *session->Latest()->Orders;
    ASSERT_EQ(orders.size(), 2u);
    // B3 is new and takes 3, while B1 gets its old 1 back, so the pairing outlives an absence from
    // the book. The list follows the order of the replay, not that of the ids.
    EXPECT_EQ(orders[0].OrderId, 3);
    EXPECT_EQ(orders[1].OrderId, 1);
}

TEST_F(RithmicTradingSessionTest, ABurstDuringACycleGivesExactlyOneMore) {
    // The lambda stored in the gateway's script shares ownership of the counter, so it stays valid
    // for as long as the script keeps the lambda.
    auto showOrders = std::make_shared<std::atomic<int>>(0);
    loopback.Gateway.Edit([showOrders](FakeRithmicGateway::Script& s) {
        // The second show-orders request (the first refresh after the start) is answered only after
        // five notifications that each ask for a refresh.
        s.Interject = [showOrders](int, const google::protobuf::Message& request) {
            std::vector<FakeRithmicGateway::MessagePtr> burst;
            // The template test comes first, so other requests do not advance the counter: 1 is
            // the start's request and 2 is the refresh to be held up.
            if (vc::rithmic::RithmicFields::TemplateId(request) == 320 && ++*showOrders == 2)
                for (int i = 0; i < 5; ++i)
                    burst.push_back(std::make_shared<Exchange>(FakeRithmicGateway::ExchangeNotification(Exchange::STATUS)));
            return burst;
        };
    });
    Start();
    ASSERT_EQ(Count(320), 1u);
    loopback.Gateway.Send(OrderPlant, FakeRithmicGateway::ExchangeNotification(Exchange::STATUS));
    // Requiring the refresh to be idle as well as the count to be 3 rules out a fourth cycle still
    // waiting to run.
    ASSERT_TRUE(Eventually([&] { return Count(320) == 3 && !session->Refreshing(); }));
    EXPECT_EQ(Count(320), 3u);  // the start's, the asked one, and one for the whole burst
}

TEST_F(RithmicTradingSessionTest, AFailedRefreshOfAnyKindLeavesLaterRefreshesRunning) {
    Start();
    // The injected exception is a plain logic_error, not the Rithmic exception type, so the
    // refresh has to survive failures it does not know.
    faults->FailNext(320, std::make_exception_ptr(std::logic_error("fallo de prueba")));
    loopback.Gateway.Send(OrderPlant, FakeRithmicGateway::ExchangeNotification(Exchange::STATUS));
    ASSERT_TRUE(Eventually([&] { return LoggedWarning("No se pudieron pedir a Rithmic las órdenes de ESZ5"); }));
    // The failed cycle must have ended before the next notification; otherwise that one could be
    // absorbed by it instead of starting a cycle of its own.
    ASSERT_TRUE(Eventually([&] { return !session->Refreshing(); }));
    EXPECT_TRUE(log.Contains("fallo de prueba"));

    // An order is put in the book so that the later refresh has a visible result, not just one
    // more request.
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("B1", "QZV~1-1", true, false, 5000, 1)};
    });
    loopback.Gateway.Send(OrderPlant, FakeRithmicGateway::ExchangeNotification(Exchange::STATUS));
    EXPECT_TRUE(BookHolds(1));
}

// With a delay of 30 seconds the refresh is still waiting when the session is disposed, so the
// disposal itself has to end the wait.
TEST_F(RithmicTradingSessionTest, DisposalDuringTheDelayEndsTheRefreshWithoutARequest) {
    Open();
    vc::rithmic::RithmicSessionTiming slow;
    slow.RefreshDelay = std::chrono::seconds(30);
    // Created directly and not started, so no show-orders request comes from a start and the final
    // count can be compared with zero.
    auto quiet = RithmicTradingSession::Create(account->OrderPlant(), account->PnlPlant(), *account->Identity(),
                                               FakeRithmicGateway::Symbol, Es(), 5, slow);
    EXPECT_EQ(quiet->Latest(), nullptr);  // nothing published yet
    quiet->RequestRefresh();
    // The refresh counts as running from the moment it is asked for, before its delay has passed.
    EXPECT_TRUE(quiet->Refreshing());
    RunOnPool(quiet->DisposeAsync());
    EXPECT_TRUE(Eventually([&] { return !quiet->Refreshing(); }));
    EXPECT_EQ(Count(320), 0u);
}

// One message fails on the account and the other on the contract. Neither may produce an
// execution, a rejection or a refresh.
TEST_F(RithmicTradingSessionTest, OnlyNotificationsOfTheAccountAndContractCount) {
    Start();
    const std::size_t cycles = Count(320);
    Exchange foreignFill = FakeRithmicGateway::ExchangeNotification(Exchange::FILL);
    foreignFill.set_fill_id("F-OTRA");
    foreignFill.set_account_id("OTRA");
    Notice foreignReject = FakeRithmicGateway::OrderNotification("B5", "QZV~1-1", true, false, 5000, 1);
    foreignReject.set_status("rejected");
    foreignReject.set_symbol("NQZ5");
    loopback.Gateway.Send(OrderPlant, foreignFill);
    loopback.Gateway.Send(OrderPlant, foreignReject);
    // Sent last as a marker: by the time its text is reported, the two foreign messages have gone
    // out ahead of it.
    loopback.Gateway.Send(OrderPlant, FakeRithmicGateway::ExchangeNotification(Exchange::REJECT, "Barrera"));
    ASSERT_TRUE(Eventually([&] { return !Rejections().empty(); }));
    EXPECT_EQ(Rejections(), std::vector<std::string>{"Rithmic rechazó la orden en ESZ5: Barrera"});
    EXPECT_TRUE(Executions().empty());
    // One cycle more, not three: the session's own rejection asks for a refresh and the foreign
    // messages do not.
    EXPECT_TRUE(Eventually([&] { return Count(320) == cycles + 1 && !session->Refreshing(); }));
    EXPECT_TRUE(LoggedWarning("Rithmic rechazó la orden en ESZ5: Barrera"));

    // A forced logout reaches the listener through the same rejection path, with a fixed text in
    // place of a gateway reason.
    loopback.Gateway.SendForcedLogout(OrderPlant);
    ASSERT_TRUE(Eventually([&] { return Rejections().size() == 2; }));
    EXPECT_EQ(Rejections()[1], RithmicRejection::ForcedLogoutText);
    EXPECT_NE(Rejections()[1].find("otra plataforma"), std::string::npos);
}

TEST_F(RithmicTradingSessionTest, TheSameRejectionWithinTwoSecondsIsReportedOnce) {
    Open();
    auto clock = std::make_shared<vc::test::ManualClock>();
    // A manual clock and direct calls to the message handler make the two-second window exact,
    // with no gateway timing involved.
    auto direct = RithmicTradingSession::Create(account->OrderPlant(), account->PnlPlant(), *account->Identity(),
                                                FakeRithmicGateway::Symbol, Es(), 5, FastTiming(), clock);
    session = direct;
    Record(*direct);
    const auto rejected = [](const std::string& reason) {
        Notice n = FakeRithmicGateway::OrderNotification("B1", "QZV~1-1", true, false, 5000, 1);
        n.set_status("Rejected");
        n.set_text(reason);
        return std::make_shared<Notice>(n);
    };
    const std::string a = "Rithmic rechazó la orden en ESZ5: A";
    const std::string b = "Rithmic rechazó la orden en ESZ5: B";
    // At time 0, A is told, its repeat is dropped, B is told, and A is told again because only the
    // latest report is compared. At 1999 ms A is dropped; at 2000 ms it is told. The dropped one
    // did not restart the window, or the last would have come just 1 ms into it. The result is A,
    // B, A, A.
    direct->OnOrderPlantMessage(rejected("A"));
    direct->OnOrderPlantMessage(rejected("A"));  // dropped
    direct->OnOrderPlantMessage(rejected("B"));
    direct->OnOrderPlantMessage(rejected("A"));  // another text came between
    clock->Advance(std::chrono::milliseconds(1999));
    direct->OnOrderPlantMessage(rejected("A"));  // dropped
    clock->Advance(std::chrono::milliseconds(1));
    direct->OnOrderPlantMessage(rejected("A"));  // 2 s after the last report
    EXPECT_EQ(Rejections(), (std::vector<std::string>{a, b, a, a}));
}

// A market entry refused because the market is closed, then the close-all refused for the same
// reason: both are told; the gateway's second notice of the close's refusal is not.
TEST_F(RithmicTradingSessionTest, EveryOrdersRefusalIsToldEvenInTheSameWords) {
    Start();
    Arm();
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Market, 0, 1));  // B1
    loopback.Gateway.Reject("B1", "Market closed");
    const std::string closed = "Rithmic rechazó la orden en ESZ5: mercado cerrado. Rithmic dice: Market closed";
    // The first refusal must be in before the second order exists, so that the two equal texts are
    // known to come from different orders.
    ASSERT_TRUE(Eventually([&] { return Rejections().size() == 1; }));
    // A position of 1 gives the close-all something to close; the test waits for it to show in the
    // snapshot before asking.
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(1, 1, 0, 5000));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 1; }));
    RunOnPool(session->CloseAllAsync());  // B2
    const Exchange refusal = loopback.Gateway.Reject("B2", "Market closed");
    // The same refusal goes out a second time unchanged, and then again as an order notification
    // with the same basket and tag. Neither may add a report.
    loopback.Gateway.Send(OrderPlant, refusal);
    Notice status = FakeRithmicGateway::OrderNotification("B2", refusal.user_tag(), false, false, 0, 1);
    status.set_status("rejected");
    status.set_text("Market closed");
    loopback.Gateway.Send(OrderPlant, status);
    // A differently worded rejection closes the sequence, so a wrongly reported repeat would
    // appear before it in the list.
    loopback.Gateway.Send(OrderPlant, FakeRithmicGateway::ExchangeNotification(Exchange::REJECT, "Fin"));
    // Waits for at least three, not exactly three, so that a surplus report fails the comparison
    // below with its text shown instead of ending in a timeout.
    ASSERT_TRUE(Eventually([&] { return Rejections().size() >= 3; }));
    EXPECT_EQ(Rejections(), (std::vector<std::string>{closed, closed, "Rithmic rechazó la orden en ESZ5: Fin"}));
}

}  // namespace

}  // namespace rithmic_trading_session_test
