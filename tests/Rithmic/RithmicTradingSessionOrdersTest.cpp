// Order entry of the Rithmic trading session over the loopback gateway: the requests as the gateway
// receives them, the refusals before and after sending, order ids of placed orders, external
// orders, break-even and close-all.

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <stdexcept>

#include "Core/Brokers/OrderRefusedException.h"
#include "Core/Common/NumberFormat.h"
#include "Rithmic/RithmicOrderTags.h"
#include "Rithmic/RithmicPlant.h"
#include "Rithmic/Rti/request_cancel_order.pb.h"
#include "Rithmic/Rti/request_modify_order.pb.h"
#include "Rithmic/Rti/request_new_order.pb.h"
#include "Rithmic/Support/RithmicSessionFixture.h"
#include "Support/RefusalOf.h"
#include "Support/ManualClock.h"

namespace rithmic_trading_session_orders_test {

using vc::core::brokers::BreakEvenResult;
using vc::core::brokers::Order;
using vc::core::brokers::OrderKind;
using vc::core::brokers::OrderRefusedException;
using vc::core::brokers::Side;
using vc::core::brokers::TradingSnapshot;
using vc::rithmic::RithmicFields;
using vc::rithmic::RithmicOrderTags;
using vc::rithmic::RithmicTradingSession;
using vc::test::Eventually;
using vc::test::FakeRithmicGateway;
using vc::test::RefusalOf;
using vc::test::RithmicTradingSessionTest;
using vc::test::RunOnPool;
using Exchange = rti::ExchangeOrderNotification;

namespace {

// The "G" format drops trailing zeros, so 5000.0 reads "5000" and 5000.25 reads "5000.25". The
// expected request lines below are spelled that way.
std::string Number(double value) { return vc::core::common::FormatNumber(value, "G"); }

// An unlisted code is rendered with its number instead of failing here, so an unexpected price
// type shows up as a readable difference in the compared line.
std::string PriceTypeName(int priceType) {
    switch (priceType) {
        case 1: return "Limit";
        case 2: return "Market";
        case 4: return "Stop";
        default: return "tipo " + std::to_string(priceType);
    }
}

template <class M>
std::string Prices(const M& request) {
    // Only fields set on the message are printed, so the text also proves absence: a market order
    // must show neither price nor trigger, and a stop that also carried a limit price would no
    // longer match its expected line.
    std::string text;
    if (request.has_price()) text += " price=" + Number(request.price());
    if (request.has_trigger_price()) text += " trigger=" + Number(request.trigger_price());
    return text;
}

// One order request as the gateway received it, in a line; the fields every request carries the
// same way are checked here.
std::string Render(const FakeRithmicGateway::MessagePtr& message) {
    // The template id picks the concrete type for each static_cast, so an id and its message class
    // must stay paired. The account and instrument checks are EXPECTs, so a wrong field is
    // reported and the line is still built.
    switch (RithmicFields::TemplateId(*message)) {
        case 312: {
            const auto& r = static_cast<const rti::RequestNewOrder&>(*message);
            EXPECT_EQ(r.account_id(), "ACC-1");
            EXPECT_EQ(r.fcm_id(), "FCM1");
            EXPECT_EQ(r.ib_id(), "IB1");
            EXPECT_EQ(r.symbol(), "ESZ5");
            EXPECT_EQ(r.exchange(), "CME");
            EXPECT_EQ(r.duration(), rti::RequestNewOrder::DAY);
            EXPECT_EQ(r.manual_or_auto(), rti::RequestNewOrder::MANUAL);
            // The tag is kept only up to and including '~', because what follows differs from
            // order to order: "QZV~1-9" becomes "QZV~". For a tag without '~', find gives npos,
            // adding one wraps to 0 and the tag prints empty, which no expected line has. Any side
            // other than BUY prints as "Sell".
            return "312 " + std::string(r.transaction_type() == rti::RequestNewOrder::BUY ? "Buy" : "Sell") + " " +
                   PriceTypeName(r.price_type()) + " " + std::to_string(r.quantity()) + Prices(r) +
                   " route=" + r.trade_route() + " tag=" + r.user_tag().substr(0, r.user_tag().find('~') + 1);
        }
        case 314: {
            const auto& r = static_cast<const rti::RequestModifyOrder&>(*message);
            EXPECT_EQ(r.account_id(), "ACC-1");
            EXPECT_EQ(r.symbol(), "ESZ5");
            EXPECT_EQ(r.exchange(), "CME");
            EXPECT_EQ(r.manual_or_auto(), rti::RequestModifyOrder::MANUAL);
            return "314 " + r.basket_id() + " " + PriceTypeName(r.price_type()) + " " + std::to_string(r.quantity()) +
                   Prices(r);
        }
        case 316: {
            const auto& r = static_cast<const rti::RequestCancelOrder&>(*message);
            EXPECT_EQ(r.account_id(), "ACC-1");
            EXPECT_EQ(r.fcm_id(), "FCM1");
            EXPECT_EQ(r.manual_or_auto(), rti::RequestCancelOrder::MANUAL);
            return "316 " + r.basket_id();
        }
        default:
            // Other traffic on the plant yields an empty string, which OrderRequests takes as "not
            // an order request" and leaves out.
            return {};
    }
}

// The order requests (new, modify, cancel) the order plant received, in order.
std::vector<std::string> OrderRequests(const FakeRithmicGateway& gateway) {
    // The list covers everything since the gateway started, not since the last call, so each
    // expected list must repeat the earlier requests of its test. Each call also runs the field
    // checks in Render again.
    std::vector<std::string> out;
    for (const auto& message : gateway.Received(2))
        if (std::string line = Render(message); !line.empty()) out.push_back(std::move(line));
    return out;
}

// Reads the tag counter by making a tag, so each call uses up one number itself. The digits after
// the last '-' are the sequence: "QZV~1-9" gives 9. The last one is searched because a prefix such
// as "QZV-BE~" holds a '-' too. Two calls with no order between them differ by exactly 1.
std::uint64_t NextSequence() {
    const std::string tag = RithmicOrderTags::Create(false, std::nullopt);
    return std::stoull(tag.substr(tag.rfind('-') + 1));
}

TEST_F(RithmicTradingSessionTest, RequestsAsTheGatewayReceivesThem) {
    Start();
    Arm();
    // The prices are off the 0.25 grid on purpose, to show rounding to the nearest tick. 5000.13
    // is 20000.52 ticks and goes up to 5000.25, while 4990.1 is 19960.4 ticks and goes down to
    // 4990. The returned order must carry the rounded price, the same one the gateway gets.
    const Order limit = RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 5000.13, 1));
    const Order stop = RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4990.1, 2));
    const Order market = RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Market, 0, 5));  // the maximum
    EXPECT_EQ(limit, Order(1, Side::Buy, OrderKind::Limit, 5000.25, 1));
    EXPECT_EQ(stop, Order(2, Side::Sell, OrderKind::Stop, 4990, 2));
    EXPECT_EQ(market, Order(3, Side::Buy, OrderKind::Market, 0, 5));  // not in the book: the id of its tag

    // Modifying rounds the same way: 5001.1 is 20004.4 ticks and becomes 5001, and 4991.9 is
    // 19967.6 ticks and becomes 4992. The kind decides the field: the limit's new value travels as
    // price, the stop's as trigger.
    RunOnPool(session->ModifyAsync(limit.OrderId, 5001.1));
    RunOnPool(session->ModifyAsync(stop.OrderId, 4991.9));
    RunOnPool(session->CancelAsync(limit.OrderId));
    ASSERT_TRUE(BookHolds(1));
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(2, 2, 0, 5000));
    // Closing works from the position the session knows, so the test waits until the snapshot
    // shows 2. Closing earlier could find the account flat, and then no market order would be
    // sent.
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 2; }));
    RunOnPool(session->CloseAllAsync());

    EXPECT_EQ(OrderRequests(loopback.Gateway), (std::vector<std::string>{
                                                   "312 Buy Limit 1 price=5000.25 route=Rithmic Paper tag=QZV~",
                                                   "312 Sell Stop 2 trigger=4990 route=Rithmic Paper tag=QZV~",
                                                   "312 Buy Market 5 route=Rithmic Paper tag=QZV~",
                                                   "314 B1 Limit 1 price=5001",
                                                   "314 B2 Stop 2 trigger=4992",
                                                   "316 B1",
                                                   "312 Sell Market 2 route=Rithmic Paper tag=QZV~",
                                               }));  // the stop protects the position until it reads flat
}

TEST_F(RithmicTradingSessionTest, RefusalsBeforeAnythingIsSent) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        // With B1 in the book, order id 1 exists. The refusals of cancel and modify on id 1 below
        // therefore come from the arming or price check and not from an unknown order.
        s.Book = {FakeRithmicGateway::OrderNotification("B1", "QZV~1-1", true, false, 5000, 1)};
    });
    Start();
    const std::string disarmed = "Operativa real desactivada";
    const std::uint64_t before = NextSequence();
    EXPECT_EQ(RefusalOf(session->PlaceAsync(Side::Buy, OrderKind::Limit, 5000, 1)), disarmed);
    EXPECT_EQ(RefusalOf(session->CancelAsync(1)), disarmed);
    EXPECT_EQ(RefusalOf(session->ModifyAsync(1, 5001)), disarmed);
    EXPECT_EQ(RefusalOf(session->BreakEvenAsync(5000, 5000.25, 1)), disarmed);
    EXPECT_EQ(RefusalOf(session->CloseAllAsync()), disarmed);

    Arm();
    const std::string quantity = "Cantidad no permitida: el máximo por orden es 5";
    const std::string price = "Precio no válido para la orden";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 0 and 6 lie just outside the allowed quantities of 1 to 5. The price is valid, so only the
    // quantity can be the reason.
    EXPECT_EQ(RefusalOf(session->PlaceAsync(Side::Buy, OrderKind::Limit, 5000, 0)), quantity);
    EXPECT_EQ(RefusalOf(session->PlaceAsync(Side::Buy, OrderKind::Limit, 5000, 6)), quantity);
    // NaN and infinity have no tick to round to. 1e12 is finite but amounts to 4e12 ticks of 0.25,
    // so a check for finite values alone would let it through. ModifyAsync must apply the same
    // check, also to negative values.
    EXPECT_EQ(RefusalOf(session->PlaceAsync(Side::Buy, OrderKind::Limit, nan, 1)), price);
    EXPECT_EQ(RefusalOf(session->PlaceAsync(Side::Sell, OrderKind::Stop, -inf, 1)), price);
    EXPECT_EQ(RefusalOf(session->PlaceAsync(Side::Sell, OrderKind::Stop, 1e12, 1)), price);  // beyond the tick range
    EXPECT_EQ(RefusalOf(session->ModifyAsync(1, nan)), price);
    EXPECT_EQ(RefusalOf(session->ModifyAsync(1, -1e12)), price);
    const std::string unknown(RithmicTradingSession::UnknownOrderText);
    EXPECT_EQ(RefusalOf(session->CancelAsync(99)), unknown);
    EXPECT_EQ(RefusalOf(session->ModifyAsync(99, 5000)), unknown);

    // Another session of the account on an exchange without a route; the account has no working order.
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Book.clear(); });
    vc::core::market::Instrument nymex = Es();
    nymex.Exchange = "NYMEX";
    const auto elsewhere = RunOnPool(account->CreateSessionAsync(nymex, FakeRithmicGateway::Symbol, 5));
    // This session is armed in its own right, so that the missing route is the reason for the
    // refusal and not the arming.
    RunOnPool(elsewhere->SetArmedAsync(true));
    EXPECT_EQ(RefusalOf(elsewhere->PlaceAsync(Side::Buy, OrderKind::Limit, 5000, 1)),
              "Rithmic no tiene ruta de órdenes para NYMEX");
    // Close-all needs a route only when there is something to flatten. Without this position it
    // would have no market order to send, and the missing route would not come up.
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(1, 1, 0, 5000));
    ASSERT_TRUE(Eventually([&] { return elsewhere->Latest()->PositionQuantity == 1; }));
    EXPECT_EQ(RefusalOf(elsewhere->CloseAllAsync()), "Rithmic no tiene ruta de órdenes para NYMEX");
    // The call to NextSequence takes one number itself, so a difference of exactly 1 means that no
    // refused operation in between made a tag.
    EXPECT_EQ(NextSequence(), before + 1);  // none of these took a tag

    // The order plant reconnecting: the tag is made, nothing is sent.
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Logins[2] = FakeRithmicGateway::Login::Silence; });
    loopback.Gateway.DropSessions(OrderPlant);
    ASSERT_TRUE(Eventually([&] { return !account->OrderPlant()->IsLoggedIn(); }));
    const std::uint64_t reconnecting = NextSequence();
    EXPECT_EQ(RefusalOf(session->PlaceAsync(Side::Buy, OrderKind::Limit, 5000, 1)),
              "Rithmic no acepta la orden: la sesión de órdenes está desconectada y reconectando. Si se repite, hay "
              "otra sesión abierta con el mismo usuario");
    // One number went to the tag of the refused order and one to this call, hence 2.
    EXPECT_EQ(NextSequence(), reconnecting + 2);
    EXPECT_EQ(Count(312) + Count(314) + Count(316), 0u);
}

TEST_F(RithmicTradingSessionTest, BrokerRefusalsAfterSending) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("B1", "QZV~1-1", true, false, 5000, 1)};
    });
    Start();
    Arm();
    // Template 320 is the request that starts a show-orders cycle. The count is taken once the
    // session is up, so any later increase would be a refresh caused by the refused operations.
    const std::size_t cycles = Count(320);

    // A 300-character message is cut to its first 160 characters (not bytes).
    std::string words;
    // "señal " is 6 characters but 7 bytes in UTF-8. 44 repeats make 264 characters and "fin!!"
    // adds 5, giving 269. The 31 characters of "Rithmic devolvio un error: 5 | " bring the whole
    // message to 300.
    for (int i = 0; i < 44; ++i) words += "señal ";
    words += "fin!!";
    // Two ways to fail are scripted: Errors answers a template with a code and a text, while
    // Rejected turns the request down in another form. The expected texts differ accordingly:
    // "devolvio un error" for the first, "rechazo la peticion" for the second.
    loopback.Gateway.Edit([&](FakeRithmicGateway::Script& s) {
        s.Errors[312] = {"5", words};
        s.Errors[314] = {"9", "precio malo"};
        s.Rejected = {316};
    });
    std::string first160 = "Rithmic devolvio un error: 5 | ";
    // The cut counts the error prefix: 31 characters, 21 times 6 is 126, and "señ" adds 3, which
    // makes 160. Counted in bytes the cut would come earlier, as each ñ takes two. The "Rithmic no
    // acepta la orden: " in front is added after the cut and is not part of the 160.
    for (int i = 0; i < 21; ++i) first160 += "señal ";
    first160 += "señ";
    EXPECT_EQ(RefusalOf(session->PlaceAsync(Side::Buy, OrderKind::Limit, 5000, 1)), "Rithmic no acepta la orden: " + first160);
    EXPECT_EQ(RefusalOf(session->ModifyAsync(1, 5001)),
              "Rithmic no acepta el cambio de precio: Rithmic devolvio un error: 9 | precio malo");
    EXPECT_EQ(RefusalOf(session->CancelAsync(1)),
              "Rithmic no acepta la cancelación: Rithmic rechazo la peticion: 5, no permitido");
    EXPECT_TRUE(LoggedWarning("Rithmic no aceptó la cancelación"));

    // A connection that breaks while the order is written is a refusal too; a fault of another
    // kind reaches the caller unchanged.
    loopback.Gateway.Edit([&](FakeRithmicGateway::Script& s) { s.Errors.clear(); });
    faults->FailNext(312, std::make_exception_ptr(boost::system::system_error(boost::asio::error::broken_pipe)));
    // Only the start is compared, because the rest is the system's own error text, which differs
    // between platforms.
    EXPECT_TRUE(RefusalOf(session->PlaceAsync(Side::Buy, OrderKind::Limit, 5000, 1)).starts_with("Rithmic no acepta la orden: "));
    faults->FailNext(312, std::make_exception_ptr(std::logic_error("fallo de prueba")));
    EXPECT_THROW(RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 5000, 1)), std::logic_error);

    // Refused operations ask for no refresh.
    EXPECT_FALSE(session->Refreshing());
    EXPECT_EQ(Count(320), cycles);
}

TEST_F(RithmicTradingSessionTest, APlacedOrderKeepsItsIdWhenTheBookListsItLater) {
    // The gateway accepts the order but does not list it, so the session has to give out an id
    // with no book entry to go by.
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.KeepsOrders = false; });
    Start();
    Arm();
    const Order placed = RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 5000, 1, false, "S1"));
    EXPECT_EQ(placed, Order(1, Side::Buy, OrderKind::Limit, 5000, 1));
    // The tag is the link between the placed order and its later book entry, so it is taken from
    // the request as sent and reused unchanged in the book below.
    const std::string tag = Requests<rti::RequestNewOrder>(312).at(0).user_tag();
    ASSERT_TRUE(tag.starts_with("QZV:S1~"));

    loopback.Gateway.Edit([&](FakeRithmicGateway::Script& s) {
        // The foreign order is listed first on purpose. If ids followed the position in the book,
        // B77 would get 1. The placed order must keep 1 by its tag, and B77 gets the next free id,
        // 2.
        s.Book = {FakeRithmicGateway::OrderNotification("B77", "OTRA", true, false, 4000, 1),
                  FakeRithmicGateway::OrderNotification("B78", tag, true, false, 5000, 1)};
    });
    // Editing the script tells the session nothing. This notification is what prompts it to read
    // the book again.
    loopback.Gateway.Send(OrderPlant, FakeRithmicGateway::ExchangeNotification(Exchange::STATUS));
    ASSERT_TRUE(BookHolds(2));
    const Order listed = session->Latest()->Orders->at(1);
    EXPECT_EQ(listed.OrderId, placed.OrderId);
    EXPECT_EQ(listed.StrategyKey, "S1");
    EXPECT_EQ(session->Latest()->Orders->at(0).OrderId, 2);
    RunOnPool(session->CancelAsync(placed.OrderId));
    const auto cancels = Requests<rti::RequestCancelOrder>(316);
    ASSERT_EQ(cancels.size(), 1u);
    // The cancel must name the basket under which the book lists the order, found through the id
    // the caller got at placement.
    EXPECT_EQ(cancels[0].basket_id(), "B78");
}

TEST_F(RithmicTradingSessionTest, OrdersTheBookDoesNotListYetCanBeCancelledMovedAndClosed) {
    // The gateway's book lags: a placed order is not listed by the show-orders cycles.
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.KeepsOrders = false; });
    Start();
    Arm();
    const Order first = RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4990, 1));   // B1
    const Order second = RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4980, 1));  // B2
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5020, 1));                      // B3
    const Order fourth = RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4970, 1));  // B4
    // The empty book shows that the operations below can only rely on what the session kept from
    // its own placements: basket, kind, quantity and price.
    ASSERT_TRUE(session->Latest()->Orders->empty());
    RunOnPool(session->CancelAsync(first.OrderId));
    // The modify request repeats kind and quantity, "Stop 1", which here must come from the
    // session's own record, as no book entry supplies them.
    RunOnPool(session->ModifyAsync(second.OrderId, 4981));

    // An order the gateway reports cancelled is no longer there to cancel.
    Exchange cancelled = FakeRithmicGateway::ExchangeNotification(Exchange::CANCEL);
    cancelled.set_basket_id("B4");
    // The count is read before the notification is sent. Read afterwards, it might already include
    // the refresh, and the wait for a higher count would not end in time.
    const std::size_t cycles = Count(320);
    loopback.Gateway.Send(OrderPlant, cancelled);
    ASSERT_TRUE(Eventually([&] { return Count(320) > cycles && !session->Refreshing(); }));
    EXPECT_EQ(RefusalOf(session->CancelAsync(fourth.OrderId)), RithmicTradingSession::UnknownOrderText);

    // Close-all reaches the orders still unlisted, not those already cancelled.
    RunOnPool(session->CloseAllAsync());
    // With no position there is no market order. B1 was cancelled by hand and B4 by the gateway,
    // so close-all adds only "316 B2" and "316 B3".
    EXPECT_EQ(OrderRequests(loopback.Gateway),
              (std::vector<std::string>{"312 Buy Limit 1 price=4990 route=Rithmic Paper tag=QZV~",
                                        "312 Sell Stop 1 trigger=4980 route=Rithmic Paper tag=QZV~",
                                        "312 Sell Limit 1 price=5020 route=Rithmic Paper tag=QZV~",
                                        "312 Buy Limit 1 price=4970 route=Rithmic Paper tag=QZV~", "316 B1",
                                        "314 B2 Stop 1 trigger=4981", "316 B2", "316 B3"}));
}

TEST_F(RithmicTradingSessionTest, AnOrderTheBookStillLacksLongAfterItsPlacementHasEnded) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.KeepsOrders = false; });
    Open();
    // The session is created by hand here so that it runs on a clock the test moves. The grace
    // period then passes without waiting, and its limit can be hit to the millisecond.
    auto clock = std::make_shared<vc::test::ManualClock>();
    session = RithmicTradingSession::Create(account->OrderPlant(), account->PnlPlant(), *account->Identity(),
                                            FakeRithmicGateway::Symbol, Es(), 5, FastTiming(), clock);
    Arm();
    const Order placed = RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4990, 1));
    // Waits for a complete show-orders cycle: the count shows that a new one began, and Refreshing
    // shows that it is over. Without the wait, the next operation could still work from the state
    // before the clock moved.
    const auto refresh = [&] {
        const std::size_t cycles = Count(320);
        session->RequestRefresh();
        ASSERT_TRUE(Eventually([&] { return Count(320) > cycles && !session->Refreshing(); }));
    };
    // The two advances test both sides of the limit. At one millisecond less than UnlistedGrace
    // the order can still be modified; at exactly UnlistedGrace it counts as ended.
    clock->Advance(RithmicTradingSession::UnlistedGrace - std::chrono::milliseconds(1));
    refresh();
    RunOnPool(session->ModifyAsync(placed.OrderId, 4991));  // still taken as lagging
    clock->Advance(std::chrono::milliseconds(1));
    refresh();
    EXPECT_EQ(RefusalOf(session->CancelAsync(placed.OrderId)), RithmicTradingSession::UnknownOrderText);
    // The modify reached the gateway, while the cancel was refused inside the session, without a
    // request.
    EXPECT_EQ(Count(314), 1u);
    EXPECT_EQ(Count(316), 0u);
}

TEST_F(RithmicTradingSessionTest, OrdersOfAnotherPlatformAreNeverTouched) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        // The two flags of a book entry are buy and stop, followed by price and quantity, so X2 is
        // a sell stop of 3 at 4990. An order is own by its tag: the empty tag and the foreign one
        // make X1 and X2 external, while "QZV~1-9" makes T9 own.
        s.Book = {FakeRithmicGateway::OrderNotification("X1", "", false, false, 5010, 3),
                  FakeRithmicGateway::OrderNotification("X2", "otra-plataforma", false, true, 4990, 3),
                  FakeRithmicGateway::OrderNotification("T9", "QZV~1-9", false, false, 5015, 3)};
        s.Positions = {FakeRithmicGateway::Position(3, 3, 0, 5000)};
    });
    Start();
    Arm();
    const auto orders = *session->Latest()->Orders;
    ASSERT_EQ(orders.size(), 3u);
    EXPECT_TRUE(orders[0].External && orders[1].External && !orders[2].External);
    const std::string external = std::string(RithmicTradingSession::ExternalOrderText);
    EXPECT_EQ(RefusalOf(session->CancelAsync(orders[0].OrderId)), external);
    EXPECT_EQ(RefusalOf(session->ModifyAsync(orders[1].OrderId, 4995)), external);
    // A foreign stop already covers the long position. Break-even reports that as a result and not
    // as a refusal, and neither moves the stop nor adds a second one.
    EXPECT_EQ(RunOnPool(session->BreakEvenAsync(5002, 5002.25, 1)), BreakEvenResult::ExternalStop);

    // The position shrinks and then closes: only the own exit is resized and then cancelled.
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(1, 3, 2, 5000));
    ASSERT_TRUE(Eventually([&] { return Count(314) == 1; }));
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(0, 3, 3, 0));
    ASSERT_TRUE(Eventually([&] { return Count(316) == 1 && !session->Refreshing(); }));
    // The whole list is compared, so it also proves that no request named X1 or X2 and that the
    // break-even above sent nothing.
    EXPECT_EQ(OrderRequests(loopback.Gateway), (std::vector<std::string>{"314 T9 Limit 1 price=5015", "316 T9"}));
}

TEST_F(RithmicTradingSessionTest, BreakEvenMovesOwnStopsOrPlacesAProtectiveOne) {
    Start();
    Arm();
    EXPECT_EQ(RunOnPool(session->BreakEvenAsync(5001, 5001.25, 1)), BreakEvenResult::NoPosition);
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(2, 2, 0, 5000));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 2; }));
    // One missing price of the two is enough for NoQuote, even with a position open.
    EXPECT_EQ(RunOnPool(session->BreakEvenAsync(5001, std::nullopt, 1)), BreakEvenResult::NoQuote);
    EXPECT_EQ(Count(312) + Count(314), 0u);

    // No stop at all: a protective sell stop of 2 at the entry plus one tick.
    EXPECT_EQ(RunOnPool(session->BreakEvenAsync(5001, 5001.25, 1)), BreakEvenResult::Applied);
    auto placed = Requests<rti::RequestNewOrder>(312);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(Render(loopback.Gateway.Received(OrderPlant, 312).at(0)),
              "312 Sell Stop 2 trigger=5000.25 route=Rithmic Paper tag=QZV-BE~");
    // Asking again finds the stop already at 5000.25, so a repeated request does not stack a
    // second stop.
    EXPECT_EQ(RunOnPool(session->BreakEvenAsync(5001, 5001.25, 1)), BreakEvenResult::AlreadyProtected);

    // An own stop of 1 below the entry moves there and covers the whole position.
    RunOnPool(session->CancelAsync(session->Latest()->Orders->at(0).OrderId));
    // The old stop must have left the book first. Otherwise the next break-even would still find
    // the position protected at 5000.25.
    ASSERT_TRUE(BookHolds(0));
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4995, 1));
    ASSERT_TRUE(BookHolds(1));
    // The existing stop is changed in a single modify, from 4995 to 5000.25 and from 1 to 2
    // contracts, so the position is at no point without a stop as it would be between a cancel and
    // a new order.
    EXPECT_EQ(RunOnPool(session->BreakEvenAsync(5001, 5001.25, 1)), BreakEvenResult::Applied);
    const auto moves = loopback.Gateway.Received(OrderPlant, 314);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(Render(moves[0]), "314 B2 Stop 2 trigger=5000.25");
    EXPECT_TRUE(LoggedWarning("BREAK EVEN REAL RITHMIC: se mueve el stop QZV~"));
    EXPECT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) {
        return s.Orders->size() == 1 && s.Orders->at(0).Price == 5000.25 && s.Orders->at(0).Quantity == 2;
    }));
}

TEST_F(RithmicTradingSessionTest, BreakEvenProtectsAPositionAboveTheOrderMaximum) {
    Start();  // at most 5 a order
    Arm();
    // Short 6 is one more than PlaceAsync would accept. The protective stop must still cover all
    // 6, as a stop of 5 would leave one contract open.
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(-6, 0, 6, 5000));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == -6; }));
    // For a short position the offset is subtracted: 5000 minus 0.25 gives 4999.75. That lies
    // above the market at 4999, where a buy stop belongs.
    EXPECT_EQ(RunOnPool(session->BreakEvenAsync(4998.75, 4999, 1)), BreakEvenResult::Applied);
    EXPECT_EQ(OrderRequests(loopback.Gateway),
              std::vector<std::string>{"312 Buy Stop 6 trigger=4999.75 route=Rithmic Paper tag=QZV-BE~"});
}

TEST_F(RithmicTradingSessionTest, CloseAllCancelsOwnOrdersAndFlattensAtMarket) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("T1", "QZV~1-1", false, false, 5010, 3),
                  FakeRithmicGateway::OrderNotification("X1", "OTRA", false, false, 5020, 1)};
    });
    Start();
    Arm();
    // Flat: the own orders go, no market order.
    RunOnPool(session->CloseAllAsync());
    EXPECT_EQ(OrderRequests(loopback.Gateway), std::vector<std::string>{"316 T1"});

    // Long 3: a market sell of 3 with a plain tag; the own target goes once the position reads flat,
    // the external limit stays.
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("T2", "QZV:S1~1-2", false, false, 5010, 3),
                  FakeRithmicGateway::OrderNotification("X1", "OTRA", false, false, 5020, 1)};
    });
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(3, 3, 0, 5000));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) {
        return s.PositionQuantity == 3 && s.Orders->size() == 2 && s.Orders->at(0).StrategyKey == "S1";
    }));
    RunOnPool(session->CloseAllAsync());
    EXPECT_EQ(OrderRequests(loopback.Gateway),
              (std::vector<std::string>{"316 T1", "312 Sell Market 3 route=Rithmic Paper tag=QZV~"}));
    // The market order alone does not change the position here; the test reports it flat. Only
    // that report lets the session cancel T2, which is why "316 T2" comes last.
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(0, 3, 3, 0));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 0 && s.Orders->size() == 1; }));
    EXPECT_EQ(OrderRequests(loopback.Gateway).back(), "316 T2");

    // Short 2: a market buy of 2.
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(-2, 3, 5, 5000));
    // The one order left is the external X1. Neither the earlier closes nor the flat position
    // removed it.
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == -2 && s.Orders->size() == 1; }));
    RunOnPool(session->CloseAllAsync());
    EXPECT_EQ(OrderRequests(loopback.Gateway).back(), "312 Buy Market 2 route=Rithmic Paper tag=QZV~");
    EXPECT_TRUE(LoggedWarning("CIERRE REAL A MERCADO RITHMIC: Buy 2"));
}

TEST_F(RithmicTradingSessionTest, CloseAllFlattensFirstAndGoesOnPastRefusedCancels) {
    // Long 2: two entries that would add to it, and the stop that protects it.
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("E1", "QZV~1-1", true, false, 4980, 1),
                  FakeRithmicGateway::OrderNotification("E2", "QZV~1-2", true, true, 5020, 1),
                  FakeRithmicGateway::OrderNotification("S1", "QZV-BE~1-3", false, true, 4990, 2)};
        s.Positions = {FakeRithmicGateway::Position(2, 2, 0, 5000)};
    });
    Start();
    Arm();
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Errors[316] = {"9", "no se puede cancelar"}; });
    const std::string refusal =
        "Rithmic no acepta la cancelación: Rithmic devolvio un error: 9 | no se puede cancelar";
    // Both cancels are refused, and the texts are joined with "; ". The first refusal must not
    // stop the second cancel from being tried, and the caller still learns of each.
    EXPECT_EQ(RefusalOf(session->CloseAllAsync()), refusal + "; " + refusal);
    // The market order goes first, so trouble with the cancels cannot hold up the close. S1 is not
    // cancelled, because the position still reads 2 and the stop is its protection.
    EXPECT_EQ(OrderRequests(loopback.Gateway),
              (std::vector<std::string>{"312 Sell Market 2 route=Rithmic Paper tag=QZV~", "316 E1", "316 E2"}));
}

// A close that cannot go leaves every order working: the position keeps its stop.
TEST_F(RithmicTradingSessionTest, ACloseAllThatCannotSendTheCloseKeepsTheStops) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("T1", "QZV~1-1", false, false, 5010, 2),
                  FakeRithmicGateway::OrderNotification("S1", "QZV-BE~1-2", false, true, 4990, 2)};
        s.Positions = {FakeRithmicGateway::Position(2, 2, 0, 5000)};
        s.Errors[312] = {"3", "mercado cerrado"};
    });
    Start();
    Arm();
    // The same account traded through an exchange it has no route for.
    vc::core::market::Instrument nymex = Es();
    nymex.Exchange = "NYMEX";
    const auto routeless = RunOnPool(account->CreateSessionAsync(nymex, FakeRithmicGateway::Symbol, 5));
    RunOnPool(routeless->SetArmedAsync(true));
    ASSERT_EQ(routeless->Latest()->PositionQuantity, 2);

    // Two ways in which the close does not go through: the gateway answers the market order with
    // an error, or the session has no route and sends nothing. Both must end the same way, with no
    // cancel and both exits still in the gateway's book.
    const struct {
        const char* Name;
        RithmicTradingSession& Session;
        std::string Refusal;
    } cases[] = {
        {"cierre rechazado", *session, "Rithmic no acepta el cierre: Rithmic devolvio un error: 3 | mercado cerrado"},
        {"sin ruta", *routeless, "Rithmic no tiene ruta de órdenes para NYMEX"},
    };
    for (const auto& c : cases) EXPECT_EQ(RefusalOf(c.Session.CloseAllAsync()), c.Refusal) << c.Name;
    EXPECT_EQ(Count(316), 0u);
    EXPECT_EQ(loopback.Gateway.Book().size(), 2u);

    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Errors.clear(); });
    RunOnPool(session->CloseAllAsync());
    // The first line is the close that was refused, the second the one accepted after the errors
    // were cleared. The session without a route adds none.
    EXPECT_EQ(OrderRequests(loopback.Gateway),
              (std::vector<std::string>{"312 Sell Market 2 route=Rithmic Paper tag=QZV~",
                                        "312 Sell Market 2 route=Rithmic Paper tag=QZV~"}));
    EXPECT_EQ(loopback.Gateway.Book().size(), 2u);  // until the position reads flat
}

// The exits work on until the close has filled: a close the gateway accepted and the exchange
// then refused leaves them protecting the position, and the trader is told why; the next close
// fills, the position reads flat, and then they go.
TEST_F(RithmicTradingSessionTest, CloseAllKeepsTheExitsUntilTheCloseFills) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("T1", "QZV~1-1", false, false, 5010, 2),
                  FakeRithmicGateway::OrderNotification("S1", "QZV-BE~1-2", false, true, 4990, 2),
                  FakeRithmicGateway::OrderNotification("E1", "QZV~1-3", true, false, 4980, 1)};
        s.Positions = {FakeRithmicGateway::Position(2, 2, 0, 5000)};
    });
    Start();
    Arm();
    RunOnPool(session->CloseAllAsync());
    // E1 is a buy that could add to the long position, so it goes at once. T1 and S1 are exits and
    // stay.
    EXPECT_EQ(OrderRequests(loopback.Gateway),
              (std::vector<std::string>{"312 Sell Market 2 route=Rithmic Paper tag=QZV~", "316 E1"}));
    // The last basket is the market order just placed. The request itself was accepted, so this
    // refusal arrives later as an event and reaches the trader through Rejections instead of an
    // exception from CloseAllAsync.
    loopback.Gateway.Reject(loopback.Gateway.LastBasket(), "Market closed");
    ASSERT_TRUE(Eventually([&] { return !Rejections().empty(); }));
    EXPECT_EQ(Rejections(), std::vector<std::string>{"Rithmic rechazó la orden en ESZ5: mercado cerrado. Rithmic dice: "
                                                     "Market closed"});
    ASSERT_TRUE(BookHolds(2));
    EXPECT_EQ(loopback.Gateway.Book().size(), 2u);
    EXPECT_EQ(session->Latest()->PositionQuantity, 2);

    RunOnPool(session->CloseAllAsync());
    // The single cancel is still that of E1 from the first close.
    EXPECT_EQ(Count(316), 1u);  // the exits still work while the close waits
    loopback.Gateway.Fill(loopback.Gateway.LastBasket(), 2, 5004, "F1");
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(0, 2, 2, 0, 200));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 0 && s.Orders->empty(); }));
    EXPECT_TRUE(loopback.Gateway.Book().empty());
    const std::vector<std::string> sent = OrderRequests(loopback.Gateway);
    // Five requests in all: the refused close, the cancel of E1, the second close and the two exit
    // cancels. The ASSERT also guards the index and the iterator range below.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[2], "312 Sell Market 2 route=Rithmic Paper tag=QZV~");
    std::vector<std::string> cancels(sent.begin() + 3, sent.end());
    std::sort(cancels.begin(), cancels.end());  // in either order
    EXPECT_EQ(cancels, (std::vector<std::string>{"316 S1", "316 T1"}));
    EXPECT_EQ(Rejections().size(), 1u);
    EXPECT_EQ(Faults(), 0u);
}

// The position read flat and the exit follow-up has cancelled the exits, but the book the session
// holds still lists them when the trader closes all: the gateway refuses those cancels, and that is
// no refusal.
TEST_F(RithmicTradingSessionTest, ACloseAllAfterTheFollowUpCancelledTheExitsReportsNoRefusal) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("T1", "QZV~1-1", false, false, 5010, 2),
                  FakeRithmicGateway::OrderNotification("S1", "QZV-BE~1-2", false, true, 4990, 2)};
        s.Positions = {FakeRithmicGateway::Position(2, 2, 0, 5000)};
    });
    Start();
    Arm();
    // The start-up reads must be over before the fault is set. Otherwise they would use up the two
    // failures meant for the reads after the follow-up's cancels.
    ASSERT_TRUE(Eventually([&] { return !session->FollowingPosition() && !session->Refreshing(); }));
    // The book read after the follow-up's cancels is lost, and the one asked for after it.
    faults->FailNext(320, std::make_exception_ptr(std::logic_error("fallo de prueba")), 2);
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(0, 2, 2, 0));
    ASSERT_TRUE(Eventually([&] {
        return Count(316) == 2 && LoggedWarning("No se pudieron pedir a Rithmic las órdenes de ESZ5") &&
               !session->Refreshing() && !session->FollowingPosition();
    }));
    // This is the state the test needs: the session still lists T1 and S1 while the gateway has
    // neither. The cancel error is scripted only now, because the follow-up's own cancels had to
    // succeed.
    ASSERT_EQ(session->Latest()->Orders->size(), 2u);
    ASSERT_TRUE(loopback.Gateway.Book().empty());
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Errors[316] = {"5", "la orden no está activa"}; });

    // An empty text from RefusalOf means that nothing was refused.
    EXPECT_EQ(RefusalOf(session->CloseAllAsync()), "");
    // Two cancels from the follow-up and two from close-all: the session did send them for the
    // orders it still listed, and dropped the gateway's refusals because the orders were gone.
    EXPECT_EQ(Count(316), 4u);
    EXPECT_TRUE(BookHolds(0));
    EXPECT_TRUE(Rejections().empty());
    EXPECT_EQ(Faults(), 0u);
}

// A stop that filled while the break-even was asked for is not there to move: that is no refusal.
TEST_F(RithmicTradingSessionTest, ABreakEvenWhoseStopsLeftTheBookMovesNothing) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("S1", "QZV-BE~1-2", false, true, 4990, 2)};
        s.Positions = {FakeRithmicGateway::Position(2, 2, 0, 5000)};
        // The error stays in force for both break-evens below. Only the gateway's book changes
        // between them, so it alone decides whether the same answer is a refusal or StopsGone.
        s.Errors[314] = {"5", "orden inactiva"};
    });
    Start();
    Arm();
    // Still working: the gateway's refusal is the user's answer.
    EXPECT_EQ(RefusalOf(session->BreakEvenAsync(5002, 5002.25, 1)),
              "Rithmic no acepta el break even: Rithmic devolvio un error: 5 | orden inactiva");
    ASSERT_TRUE(BookHolds(1));

    // Filled meanwhile: the book the session still holds lists it, the gateway no longer does.
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Book.clear(); });
    EXPECT_EQ(RunOnPool(session->BreakEvenAsync(5002, 5002.25, 1)), BreakEvenResult::StopsGone);
    EXPECT_TRUE(LoggedWarning("BREAK EVEN REAL RITHMIC: el stop QZV-BE~1-2 ya no está activo"));
    EXPECT_EQ(Count(312), 0u);  // no new stop in its place
    // Each of the two calls sent its modify, so StopsGone was concluded after the gateway's answer
    // and not before sending.
    EXPECT_EQ(Count(314), 2u);
}

}  // namespace

}  // namespace rithmic_trading_session_orders_test
