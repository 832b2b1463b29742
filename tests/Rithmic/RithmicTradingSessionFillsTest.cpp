// Fills, position and exit follow-up of the Rithmic trading session over the loopback gateway;
// a reconnection that loses no fill; a whole trade from arming to close-all.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "Core/Brokers/BreakEvenResult.h"
#include "Rithmic/RithmicPlant.h"
#include "Rithmic/Rti/request_cancel_order.pb.h"
#include "Rithmic/Rti/request_modify_order.pb.h"
#include "Rithmic/Rti/request_new_order.pb.h"
#include "Rithmic/Rti/request_pnl_position_updates.pb.h"
#include "Rithmic/Support/RithmicSessionFixture.h"

namespace rithmic_trading_session_fills_test {

using vc::core::brokers::BreakEvenResult;
using vc::core::brokers::ExecutionReport;
using vc::core::brokers::Order;
using vc::core::brokers::OrderKind;
using vc::core::brokers::Side;
using vc::core::brokers::TradingSnapshot;
using vc::rithmic::RithmicFields;
using vc::test::Eventually;
using vc::test::FakeRithmicGateway;
using vc::test::RithmicTradingSessionTest;
using vc::test::RunOnPool;
using Exchange = rti::ExchangeOrderNotification;

namespace {

// Builds the expected time of a report from whole milliseconds since the system clock's epoch.
// Reports carry times cut to the millisecond, so a fill sent with 1500 microseconds is expected at
// +1 ms and one with 999 at +0.
std::chrono::system_clock::time_point At(std::int64_t ms) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

// "B2 q3 @5010" for each modify the order plant received, in order.
std::vector<std::string> Modifies(const FakeRithmicGateway& gateway) {
    std::vector<std::string> out;
    for (const auto& message : gateway.Received(2, 314)) {
        // The cast holds because the call above asks for template 314 alone, which is the modify
        // request.
        const auto& r = static_cast<const rti::RequestModifyOrder&>(*message);
        // A limit's modify carries a price and a stop's a trigger price, so whichever is set is
        // printed. std::to_string writes six decimals and the cut keeps seven characters:
        // 4990.000000 becomes "4990.00". That gives two decimals only for prices with four digits
        // before the point.
        out.push_back(r.basket_id() + " q" + std::to_string(r.quantity()) + " @" +
                      std::to_string(r.has_price() ? r.price() : r.trigger_price()).substr(0, 7));
    }
    return out;
}

// A market order that fills during its own placement: the fill comes before the reply, when the
// gateway's basket id is not known yet; it is the placed order's by the tag it was sent with.
TEST_F(RithmicTradingSessionTest, AFillDuringThePlacementCarriesTheOrdersId) {
    // The script is set before the session starts. The market order below is placed at price 0, so
    // the 5000.25 seen in the report can come only from the fill.
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.KeepsPosition = true;
        s.MarketFillPrice = 5000.25;
    });
    Start();
    Arm();
    const Order placed = RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Market, 0, 1));
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 1; }));
    EXPECT_EQ(Executions()[0].OrderId, placed.OrderId);
    EXPECT_EQ(Executions()[0].Price, 5000.25);
}

// Repeats fills in two ways, with and without a fill id, and ends with a rejection that serves as
// a barrier. The whole list of reports is then compared, so a duplicate, a missing fill or a
// change of order fails the test.
TEST_F(RithmicTradingSessionTest, EachExecutionIsReportedOnce) {
    Start();
    Arm();
    const Order placed = RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 5000, 2, false, "S1"));
    // Fill already delivers the notification and also returns it, so sending it again on the next
    // line makes F1 a duplicate. Its time is 1765000000 s and 1500 µs, reported as 1765000000001
    // ms.
    const Exchange first = loopback.Gateway.Fill("B1", 1, 5000, "F1", 1765000000, 1500);
    loopback.Gateway.Send(OrderPlant, first);
    loopback.Gateway.Fill("B1", 1, 5000, "F2");
    // This fill has no fill id. The session makes up a key from the basket id, seconds and
    // microseconds, "B9-1765000001-999", and by that key recognises the second sending as the same
    // execution.
    Exchange keyless = FakeRithmicGateway::ExchangeNotification(Exchange::FILL);
    keyless.set_basket_id("B9");
    keyless.set_fill_size(3);
    keyless.set_fill_price(4999.75);
    keyless.set_ssboe(1765000001);
    keyless.set_usecs(999);
    // Copied before the side is set on the original, so the copy stays without one. It gets a fill
    // id of its own below, so that it is not taken for a repeat of the keyless fill.
    Exchange sideless = keyless;
    keyless.set_transaction_type(Exchange::SELL);
    loopback.Gateway.Send(OrderPlant, keyless);
    loopback.Gateway.Send(OrderPlant, keyless);
    sideless.set_fill_id("F-SIN-LADO");
    loopback.Gateway.Send(OrderPlant, sideless);  // malformed: logged, never reported
    // Sent last on the same plant: once this rejection is seen, the messages before it have been
    // handled. Without it, a duplicate that arrived late could go unnoticed by the comparison
    // below.
    loopback.Gateway.Send(OrderPlant, FakeRithmicGateway::ExchangeNotification(Exchange::REJECT, "Barrera"));
    ASSERT_TRUE(Eventually([&] { return !Rejections().empty(); }));

    // The fills of the placed order carry its id; one of an order the session does not know, none.
    const std::vector<ExecutionReport> expected{
        {Side::Buy, 1, 5000, At(1765000000001), "F1", "S1", placed.OrderId},
        {Side::Buy, 1, 5000, At(1765000000000), "F2", "S1", placed.OrderId},
        {Side::Sell, 3, 4999.75, At(1765000001000), "B9-1765000001-999", std::nullopt},
    };
    EXPECT_EQ(Executions(), expected);
    EXPECT_TRUE(log.Contains("Ejecución real en Rithmic: Buy 1 a 5000"));
    EXPECT_TRUE(LoggedWarning("Rithmic envió una ejecución sin lado de compra o venta (F-SIN-LADO)"));
    EXPECT_TRUE(BookHolds(0));  // the filled order left the book
}

// Has the gateway send a fill while the session is still starting, when nobody listens yet. The
// session must hold it for the first listener and not replay it to a later one.
TEST_F(RithmicTradingSessionTest, AFillBeforeAnyListenerReachesTheFirstListenerOnce) {
    // Held through a shared pointer because an atomic cannot be copied, while the lambda that
    // captures it must be.
    auto sent = std::make_shared<std::atomic<bool>>(false);
    loopback.Gateway.Edit([sent](FakeRithmicGateway::Script& s) {
        // The start's show-orders request is answered after a fill.
        s.Interject = [sent](int, const google::protobuf::Message& request) {
            std::vector<FakeRithmicGateway::MessagePtr> fill;
            // The template is tested first, so other requests do not use up the flag. The exchange
            // returns the former value, which lets the first 320 request through and no later one.
            // Any other request gets an empty list, that is, no extra message.
            if (RithmicFields::TemplateId(request) == 320 && !sent->exchange(true)) {
                auto message = std::make_shared<Exchange>(FakeRithmicGateway::ExchangeNotification(Exchange::FILL));
                message->set_fill_id("F-START");
                message->set_fill_size(1);
                message->set_fill_price(5000);
                message->set_transaction_type(Exchange::BUY);
                fill.push_back(message);
            }
            return fill;
        };
    });
    Start();  // subscribes after the start
    // Checked without waiting: the held fill must have reached the listener by the time Start
    // returns.
    ASSERT_EQ(Executions().size(), 1u);
    EXPECT_EQ(Executions()[0].ExecId, "F-START");

    std::vector<ExecutionReport> second;
    // The fill was already handed to the fixture's listener, so this one must receive nothing on
    // subscribing.
    session->ExecutionReported([&](const ExecutionReport& report) { second.push_back(report); });
    EXPECT_TRUE(second.empty());
}

// Follows position messages into the snapshot: another contract is ignored, realized money becomes
// points, and a flat position has no average price.
TEST_F(RithmicTradingSessionTest, PositionUpdatesOfTheContractReachTheSnapshot) {
    Start();
    // Sent ahead of the contract's own update on the same plant. If the session took it by
    // mistake, the log would already show "-> 7" when the -3 arrives.
    auto other = FakeRithmicGateway::Position(7, 7, 0, 1);
    other.set_symbol("NQZ5");
    loopback.Gateway.Send(PnlPlant, other);
    // The arguments are net quantity, bought, sold, average price and realized money. For this
    // contract 50 of money is one point, so -100 must read as -2 points.
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(-3, 2, 5, 5001.5, -100));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == -3; }));
    EXPECT_EQ(session->Latest()->AveragePrice, 5001.5);
    EXPECT_EQ(session->Latest()->RealizedPoints, -2);
    EXPECT_TRUE(log.Contains("Posición en Rithmic de ESZ5: 0 -> -3 (media 5001.5)"));
    EXPECT_FALSE(log.Contains("-> 7"));  // another contract

    // Flat keeps the average at 0; an unchanged position still publishes.
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(0, 5, 5, 4999, 150));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 0; }));
    EXPECT_EQ(session->Latest()->AveragePrice, 0);
    // Quantity and average stay at 0 and just the money moves, from 150 to 200, which is 3 to 4
    // points. A session that published on quantity changes alone would never show the 4.
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(0, 5, 5, 0, 200));
    EXPECT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.RealizedPoints == 4; }));
}

// Guards against working out the position as bought minus sold, which is wrong as soon as
// contracts are carried over from another day.
TEST_F(RithmicTradingSessionTest, ThePositionTakesTheSignOfTheNetQuantity) {
    Start();
    Arm();
    // The day's fill counts say nothing of a position carried from an earlier day.
    const struct {
        const char* Name;
        // In the third case bought minus sold is 0 - 2 = -2, a short, while the net quantity says
        // long 3. In the last it is +2 against a real short of 3.
        int Net, Bought, Sold, Expected;
    } cases[] = {
        {"corto de 1 como lo envía la pasarela", -1, 1, 2, -1},
        {"largo de 1", 1, 1, 0, 1},
        {"largo de 5 de ayer, 2 vendidos hoy", 3, 0, 2, 3},
        {"plano", 0, 4, 4, 0},
        {"corto de 5 de ayer, 2 cubiertos hoy", -3, 2, 0, -3},
    };
    // Neighbouring cases expect different quantities, so a snapshot left from the previous case
    // cannot satisfy the wait. The order matters for the end too: the last case leaves the short
    // of 3 that close-all then has to buy back.
    for (const auto& c : cases) {
        loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(c.Net, c.Bought, c.Sold, 5000));
        EXPECT_TRUE(SnapshotBecomes([&](const TradingSnapshot& s) { return s.PositionQuantity == c.Expected; })) << c.Name;
    }
    // Close-all on the carried short buys it back instead of selling more.
    RunOnPool(session->CloseAllAsync());
    const auto orders = Requests<rti::RequestNewOrder>(312);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].transaction_type(), rti::RequestNewOrder::BUY);
    EXPECT_EQ(orders[0].quantity(), 3);
}

// Exits that cover the whole position are resized with it in both directions, while a smaller
// partial exit is left as it is.
TEST_F(RithmicTradingSessionTest, ExitsFollowAGrowingAndAShrinkingPosition) {
    Start();
    Arm();
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(2, 2, 0, 5000));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 2; }));
    // The gateway numbers baskets in the order of placement, so the B1 to B4 expected below depend
    // on the order of these four lines.
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4990, 2));              // B1
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5010, 2));             // B2
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4995, 2, true));        // B3, protective
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5020, 1));             // B4, smaller

    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(3, 3, 0, 5000));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) {
        return s.PositionQuantity == 3 && s.Orders->at(0).Quantity == 3 && s.Orders->at(1).Quantity == 3;
    }));
    // B1, B2 and B3 were for 2, the whole former position, and grow to 3. B4, for 1, was a partial
    // exit and gets no modify. Each modify repeats the order's own price.
    ASSERT_TRUE(Eventually([&] { return Modifies(loopback.Gateway).size() == 3; }));
    EXPECT_EQ(Modifies(loopback.Gateway),
              (std::vector<std::string>{"B1 q3 @4990.00", "B2 q3 @5010.00", "B3 q3 @4995.00"}));
    EXPECT_TRUE(log.Contains("Salida real QZV~"));

    // Long 3 to long 1: every own exit above 1 becomes 1, the protective stop too.
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(1, 3, 2, 5000));
    // The gateway's list is cumulative: three modifies from the growth and three from the
    // reduction. B4 is absent again because its 1 does not exceed the remaining long of 1.
    ASSERT_TRUE(Eventually([&] { return Modifies(loopback.Gateway).size() == 6; }));
    EXPECT_EQ(Modifies(loopback.Gateway),
              (std::vector<std::string>{"B1 q3 @4990.00", "B2 q3 @5010.00", "B3 q3 @4995.00", "B1 q1 @4990.00",
                                        "B2 q1 @5010.00", "B3 q1 @4995.00"}));
    EXPECT_EQ(Faults(), 0u);
}

// A bracket of 2 whose target fills in part: the protective stop follows the long 1, so the fall
// through it closes the position instead of reversing it, and the rest of the target goes.
TEST_F(RithmicTradingSessionTest, AProtectiveStopFollowsAPartialTargetAndNeverReversesThePosition) {
    Start();
    Arm();
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(2, 2, 0, 5000));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 2; }));
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4990, 2, true));  // B1, the bracket's stop
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5010, 2));       // B2, its target
    ASSERT_TRUE(BookHolds(2));

    // The target is left with 1 either way: by the fill, when the book was read after it, or by
    // the follow-up's resize.
    loopback.Gateway.Fill("B2", 1, 5010, "F-TP1");
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(1, 2, 1, 5000));
    // Looks for the stop's resize anywhere in the list, since a resize of B2 may or may not stand
    // beside it.
    const auto stopFollowed = [&] {
        const auto modifies = Modifies(loopback.Gateway);
        return std::find(modifies.begin(), modifies.end(), "B1 q1 @4990.00") != modifies.end();
    };
    // Waiting for the follow-up to end as well makes the list final before the loop below inspects
    // it.
    ASSERT_TRUE(Eventually([&] { return stopFollowed() && !session->FollowingPosition(); }));
    for (const std::string& modify : Modifies(loopback.Gateway))
        EXPECT_TRUE(modify == "B1 q1 @4990.00" || modify == "B2 q1 @5010.00") << modify;

    // The stop now sells 1 against a long of 1, which ends flat. Had it stayed at 2, the same fall
    // would have left a short of 1.
    loopback.Gateway.Fill("B1", 1, 4990, "F-SL");
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(0, 2, 2, 0));
    // The ended follow-up matters as much as the count: it shows that no second cancel is still on
    // its way.
    ASSERT_TRUE(Eventually([&] { return Count(316) == 1 && !session->FollowingPosition(); }));
    EXPECT_EQ(Requests<rti::RequestCancelOrder>(316)[0].basket_id(), "B2");
    EXPECT_EQ(Faults(), 0u);
}

// Long 2 sold 3 in one fill: the long's stop and target would add to the short, so both go.
TEST_F(RithmicTradingSessionTest, AReversalCancelsTheFormerSidesExits) {
    Start();
    Arm();
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(2, 2, 0, 5000));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 2; }));
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4990, 2, true));  // B1
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5010, 2));       // B2
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4980, 1));        // B3, now the short's exit
    ASSERT_TRUE(BookHolds(3));

    // Bought 2 and sold 3 gives a net of -1. The position goes from long to short without passing
    // through flat, so the exits have to be judged by side and not just by size.
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(-1, 2, 3, 5000));
    ASSERT_TRUE(Eventually([&] { return Count(316) == 2 && !session->FollowingPosition(); }));
    std::vector<std::string> cancelled;
    for (const auto& cancel : Requests<rti::RequestCancelOrder>(316)) cancelled.push_back(cancel.basket_id());
    EXPECT_EQ(cancelled, (std::vector<std::string>{"B1", "B2"}));
    // B1 and B2 are cancelled without being resized first, and B3 already matches the short of 1,
    // so no modify is due.
    EXPECT_TRUE(Modifies(loopback.Gateway).empty());
    EXPECT_EQ(Faults(), 0u);
}

// A flat update can be followed at once by a new position, so exits are cancelled only after the
// flat is confirmed. The first half sends a passing flat and the second a lasting one.
TEST_F(RithmicTradingSessionTest, AFlatPositionIsConfirmedBeforeLeftoverExitsAreCancelled) {
    Start();
    Arm();
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(2, 2, 0, 5000));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 2; }));
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4990, 2));   // B1
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5010, 2));  // B2
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4980, 1));   // B3, an entry

    // Flat, and long 1 again before the confirmation: a resize, no cancel.
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(0, 2, 2, 0));
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(1, 3, 2, 5000));
    ASSERT_TRUE(Eventually([&] { return Modifies(loopback.Gateway).size() == 2; }));
    // The exits go from 2 straight to 1, with nothing sent for the flat in between.
    EXPECT_EQ(Modifies(loopback.Gateway), (std::vector<std::string>{"B1 q1 @4990.00", "B2 q1 @5010.00"}));

    // Flat for good: the own sell orders go, the buy limit stays.
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(0, 3, 3, 0));
    ASSERT_TRUE(Eventually([&] { return Count(316) == 2; }));
    ASSERT_TRUE(BookHolds(1));
    EXPECT_EQ(session->Latest()->Orders->at(0).Side, Side::Buy);
    // Still the two modifies of the first half: going flat cancels the exits and resizes nothing.
    EXPECT_EQ(Count(314), 2u);
    EXPECT_TRUE(LoggedWarning("Posición cerrada: se cancela la orden de salida sobrante QZV~"));
}

// The parameter says whether both sessions are armed while the position changes.
class RithmicExitFollowUpTest : public RithmicTradingSessionTest, public ::testing::WithParamInterface<bool> {};

// Two panels on the contract, the exits placed by one; both armed or both not: the target follows
// the grown position, and is cancelled when the stop closes it, each by one session only.
TEST_P(RithmicExitFollowUpTest, ExitsAreKeptArmedOrNotAndByOneSessionOnly) {
    const bool armed = GetParam();
    // Each session hears of the other's cancels, as from the gateway's order updates.
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.NotifiesOrders = true; });
    Start();
    // A second session on the same account and contract. It sees the same position and the same
    // orders, so without coordination both would send each modify and cancel.
    const auto other = RunOnPool(account->CreateSessionAsync(Es(), FakeRithmicGateway::Symbol, 5));
    Record(*other);
    // Waits until one check finds both snapshots satisfying the predicate. Each pointer is tested
    // first because a session may not have published a snapshot yet, and holding it in a local
    // keeps both tests on the same snapshot.
    const auto both = [&](auto&& predicate) {
        return Eventually([&] {
            const auto mine = session->Latest();
            const auto theirs = other->Latest();
            return mine && theirs && predicate(*mine) && predicate(*theirs);
        });
    };
    const auto settled = [&] { return !session->FollowingPosition() && !other->FollowingPosition(); };
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(2, 2, 0, 5000));
    ASSERT_TRUE(both([](const TradingSnapshot& s) { return s.PositionQuantity == 2; }));
    // Armed for the placements whatever the parameter is; the parameter is applied further down,
    // once the orders exist and both sessions list them.
    Arm();
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4990, 2));   // B1
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5010, 2));  // B2
    // The orders were placed through the first session, so the second is made to read the book
    // again. Both must know the exits before the position grows, or the test would not show that
    // they avoid doubling the work.
    other->RequestRefresh();
    ASSERT_TRUE(both([](const TradingSnapshot& s) { return s.Orders->size() == 2; }));
    RunOnPool(session->SetArmedAsync(armed));
    RunOnPool(other->SetArmedAsync(armed));

    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(3, 3, 0, 5000));
    ASSERT_TRUE(both([](const TradingSnapshot& s) { return s.PositionQuantity == 3; }));
    // At least 2 rather than exactly 2: if both sessions sent the modifies, the wait still ends
    // and the comparison below shows the extra ones. Both follow-ups must be over so that none
    // comes later.
    ASSERT_TRUE(Eventually([&] { return Modifies(loopback.Gateway).size() >= 2 && settled(); }));
    // In the order of the book, which two refreshes at once may list either way round.
    std::vector<std::string> modifies = Modifies(loopback.Gateway);
    std::sort(modifies.begin(), modifies.end());
    EXPECT_EQ(modifies, (std::vector<std::string>{"B1 q3 @4990.00", "B2 q3 @5010.00"}));

    // The stop was resized to 3, so this fill closes the whole position and leaves B2 without
    // anything to exit.
    loopback.Gateway.Fill("B1", 3, 4990, "F-STOP");
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(0, 3, 3, 0));
    ASSERT_TRUE(both([](const TradingSnapshot& s) { return s.PositionQuantity == 0; }));
    // The same pattern as for the modifies: wait for one or more cancels and for both sessions to
    // settle, then demand exactly one.
    ASSERT_TRUE(Eventually([&] { return Count(316) >= 1 && settled(); }));
    const auto cancels = Requests<rti::RequestCancelOrder>(316);
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].basket_id(), "B2");
    // The session that did not send the cancel must drop B2 as well, which it learns from the
    // gateway's order notifications.
    EXPECT_TRUE(both([](const TradingSnapshot& s) { return s.Orders->empty(); }));
    EXPECT_EQ(Faults(), 0u);
}

// Bool() runs the test with false and with true, and the generator gives each run a readable
// suffix in place of an index.
INSTANTIATE_TEST_SUITE_P(ArmadasONo, RithmicExitFollowUpTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Armadas" : "Desarmadas";
                         });

// Drops the connection of the order plant and then of the PnL plant, and checks that fills and
// positions get through after each.
TEST_F(RithmicTradingSessionTest, ReconnectLosesNoFill) {
    Start();
    Arm();
    const Order working = RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 5000, 1));
    // Counted before the drop, so that a larger number later proves a new reading of the book and
    // not one from the start or the placement.
    const std::size_t cycles = Count(320);

    loopback.Gateway.DropSessions(OrderPlant);
    // The first 308 comes from the start and the second from the reconnection. Waiting until no
    // refresh is running keeps the book checked below from being half renewed.
    ASSERT_TRUE(Eventually([&] { return Count(308) == 2 && Count(320) > cycles && !session->Refreshing(); }));
    ASSERT_TRUE(account->OrderPlant()->IsLoggedIn());
    // The renewed subscription comes before the refreshed book.
    const auto received = loopback.Gateway.Received(OrderPlant);
    std::vector<int> after;
    for (const auto& m : received) after.push_back(RithmicFields::TemplateId(*m));
    // Searching from the end finds the last 308, the renewed one. The stretch from rbegin to it
    // holds what came afterwards, so a 320 found there was sent after the subscription. In the
    // other order, a fill between the two could be missed.
    const auto renewed = std::find(after.rbegin(), after.rend(), 308);
    EXPECT_NE(std::find(after.rbegin(), renewed, 320), renewed);
    ASSERT_EQ(session->Latest()->Orders->size(), 1u);
    // The order read back from the gateway keeps the id it had before the drop, so callers can go
    // on using it.
    EXPECT_EQ(session->Latest()->Orders->at(0).OrderId, working.OrderId);

    // Delivered once by Fill and once more by the line below, so the single execution expected
    // shows that repeats are still recognised after the reconnection. The rejection is again the
    // barrier.
    const Exchange fill = loopback.Gateway.Fill("B1", 1, 5000, "F-REC");
    loopback.Gateway.Send(OrderPlant, fill);
    loopback.Gateway.Send(OrderPlant, FakeRithmicGateway::ExchangeNotification(Exchange::REJECT, "Barrera"));
    ASSERT_TRUE(Eventually([&] { return !Rejections().empty(); }));
    ASSERT_EQ(Executions().size(), 1u);
    EXPECT_EQ(Executions()[0].ExecId, "F-REC");

    loopback.Gateway.DropSessions(PnlPlant);
    // The position is sent only after the second 400 request, when the renewed session is
    // listening for it.
    ASSERT_TRUE(Eventually([&] { return Count(400, PnlPlant) == 2; }));
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(1, 1, 0, 5000));
    EXPECT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 1 && s.AveragePrice == 5000; }));
}

// Runs the operations one after another as in a real trade, then checks the exact order of the
// requests, the two executions and the warnings.
TEST_F(RithmicTradingSessionTest, ATradeFromArmingToCloseAll) {
    Start();
    Arm();
    const Order entry = RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 5000, 2));        // B1
    // The stop and the target are placed before the entry fills. They already have the quantity of
    // 2 that the entry will bring, so the follow-up has no resize to send, and the exact sequence
    // below counts on that.
    const Order stop = RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4990, 2));         // B2
    const Order target = RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5010, 2));      // B3
    const Order spare = RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4980, 1));        // B4
    RunOnPool(session->ModifyAsync(target.OrderId, 5012));
    RunOnPool(session->CancelAsync(spare.OrderId));

    loopback.Gateway.Fill("B1", 2, 5000, "F1");
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(2, 2, 0, 5000));
    // Two orders remain, the stop and the target: the entry has filled and the spare was
    // cancelled.
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 2 && s.Orders->size() == 2; }));
    // The stop goes to 5000.25, the average of 5000 plus one step of 0.25, as the warning checked
    // at the end states.
    EXPECT_EQ(RunOnPool(session->BreakEvenAsync(5002, 5002.25, 1)), BreakEvenResult::Applied);
    RunOnPool(session->CloseAllAsync());
    // Close-all's market order is the fifth placed, hence B5.
    loopback.Gateway.Fill("B5", 2, 5001, "F2");
    // Selling 2 at 5001 after buying them at 5000 earns 1 point on each, 2 in all, which at 50 a
    // point is the 100 sent here.
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(0, 2, 2, 0, 100));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) {
        return s.PositionQuantity == 0 && s.Orders->empty() && s.RealizedPoints == 2;
    }));
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 2; }));

    std::vector<int> sequence;
    for (const auto& m : loopback.Gateway.Received(OrderPlant)) {
        const int id = RithmicFields::TemplateId(*m);
        // Keeps new, modify and cancel requests and drops the rest, such as subscriptions and
        // readings of the book, whose number can vary.
        if (id == 312 || id == 314 || id == 316) sequence.push_back(id);
    }
    // Four placements, the target's move, the spare's cancel, the stop's move to break-even, then
    // close-all: its market order goes first and the cancels of the stop and the target follow.
    EXPECT_EQ(sequence, (std::vector<int>{312, 312, 312, 312, 314, 316, 314, 312, 316, 316}));
    EXPECT_EQ(Executions()[0].ExecId, "F1");
    EXPECT_EQ(Executions()[0].Side, Side::Buy);
    EXPECT_EQ(Executions()[1].ExecId, "F2");
    EXPECT_EQ(Executions()[1].Side, Side::Sell);
    EXPECT_EQ(Executions()[1].Quantity, 2);
    EXPECT_EQ(entry.OrderId, 1);
    // The returned order is a copy from the moment of placement, so it still shows 4990 after
    // break-even moved the stop.
    EXPECT_EQ(stop.Price, 4990);

    for (const std::string line : {"ORDEN REAL RITHMIC: Buy Limit 2 @ 5000 (ESZ5)", "ORDEN REAL RITHMIC: Sell Stop 2 @ 4990 (ESZ5)",
                                   "MUEVE ORDEN REAL RITHMIC QZV~", "CANCELA ORDEN REAL RITHMIC QZV~",
                                   "BREAK EVEN REAL RITHMIC: se mueve el stop QZV~", "a 5000.25 (2 contratos)",
                                   "CIERRE REAL A MERCADO RITHMIC: Sell 2"})
        EXPECT_TRUE(LoggedWarning(line)) << line;
}

}  // namespace

}  // namespace rithmic_trading_session_fills_test
