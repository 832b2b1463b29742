// The program's own exits at the gateway as a Rithmic session finds them, and as close-all leaves
// them: brought to the position a new session reads, cancelled on the close's own fill, and a
// market order that waits at the gateway listed and cancelled like any other.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "Core/Brokers/OrderRefusedException.h"
#include "Core/Common/WorkerPool.h"
#include "Rithmic/RithmicFields.h"
#include "Rithmic/RithmicOrderTags.h"
#include "Rithmic/RithmicPlant.h"
#include "Rithmic/Rti/request_cancel_order.pb.h"
#include "Rithmic/Rti/request_new_order.pb.h"
#include "Rithmic/Support/RithmicSessionFixture.h"

namespace rithmic_trading_session_exits_test {

using vc::core::brokers::OrderKind;
using vc::core::brokers::Side;
using vc::core::brokers::TradingSnapshot;
using vc::rithmic::RithmicOrderTags;
using vc::test::Eventually;
using vc::test::FakeRithmicGateway;
using vc::test::RithmicTradingSessionTest;
using vc::test::RunOnPool;
using Notice = rti::RithmicOrderNotification;

namespace {

// "T2 q1" for each order working at the gateway, sorted.
std::vector<std::string> GatewayBook(const FakeRithmicGateway& gateway) {
    std::vector<std::string> out;
    for (const Notice& order : gateway.Book())
        out.push_back(order.basket_id() + " q" + std::to_string(order.total_unfilled_size()));
    std::sort(out.begin(), out.end());
    return out;
}

Notice Left(const std::string& basket, const std::string& tag, bool buy, bool stop, int quantity,
            const std::string& symbol = FakeRithmicGateway::Symbol) {
    Notice order = FakeRithmicGateway::OrderNotification(basket, tag, buy, stop, buy ? 4990 : 5010, quantity);
    order.set_symbol(symbol);
    return order;
}

TEST(RithmicOrderTagsExitTest, ExitTagsKeepWhatOlderReadersLookAt) {
    const std::string exit = RithmicOrderTags::Create(false, "S1", true);
    EXPECT_TRUE(exit.starts_with("QZV:S1~")) << exit;
    EXPECT_TRUE(exit.ends_with("-S")) << exit;
    EXPECT_EQ(RithmicOrderTags::StrategyOf(exit), "S1");
    EXPECT_TRUE(RithmicOrderTags::IsOwn(exit));
    EXPECT_FALSE(RithmicOrderTags::IsProtective(exit));
    EXPECT_TRUE(RithmicOrderTags::IsExit(exit));
    EXPECT_FALSE(RithmicOrderTags::IsExit(RithmicOrderTags::Create(false, std::nullopt)));
    EXPECT_FALSE(RithmicOrderTags::IsExit("OTRA-S"));
}

struct Found {
    const char* Name;
    int Position;
    std::vector<Notice> Book;
    std::vector<std::string> Expected;  // the gateway's book once the new session has settled
};

void PrintTo(const Found& c, std::ostream* out) { *out << c.Name; }

class RithmicSessionFindsExitsTest : public RithmicTradingSessionTest, public ::testing::WithParamInterface<Found> {};

// A session that starts (not armed) beside what an earlier session, another run or a fill while the
// link was down left at the gateway brings the own exits to the position.
TEST_P(RithmicSessionFindsExitsTest, ANewSessionBringsTheOwnExitsToThePosition) {
    const Found& c = GetParam();
    loopback.Gateway.Edit([&](FakeRithmicGateway::Script& s) {
        s.Book = c.Book;
        if (c.Position != 0)
            s.Positions = {FakeRithmicGateway::Position(c.Position, std::max(c.Position, 0), std::max(-c.Position, 0), 5000)};
    });
    Start();
    ASSERT_TRUE(Eventually([&] { return !session->FollowingPosition() && !session->Refreshing(); }));
    EXPECT_EQ(GatewayBook(loopback.Gateway), c.Expected);
    EXPECT_EQ(Faults(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RithmicSessionFindsExitsTest,
    ::testing::Values(
        // The stop, the target (an exit by its tag), an entry placed while flat, another platform's
        // order, a target of an older version (it cannot be told from an entry) and the leftovers
        // of another contract month.
        Found{"Plana",
              0,
              {Left("S1", "QZV-BE~1-1", false, true, 2), Left("T1", "QZV~1-2-S", false, false, 2),
               Left("E1", "QZV~1-3", true, false, 1), Left("X1", "OTRA", false, false, 1),
               Left("V1", "QZV~1-4", false, false, 2), Left("H1", "QZV-BE~1-5", false, true, 2, "ESH6")},
              {"E1 q1", "H1 q2", "V1 q2", "X1 q1"}},
        // The target filled 1 while the link was down.
        Found{"LargaDeUnoConSalidasDeDos",
              1,
              {Left("S1", "QZV-BE~1-1", false, true, 2), Left("T1", "QZV~1-2-S", false, false, 2)},
              {"S1 q1", "T1 q1"}},
        // Reversed while the link was down: the long's exits would add to the short.
        Found{"CortaConLasSalidasDeUnLargo",
              -1,
              {Left("S1", "QZV-BE~1-1", false, true, 2), Left("T1", "QZV~1-2-S", false, false, 2),
               Left("E1", "QZV~1-3", true, false, 1)},
              {"E1 q1"}},
        // A break-even stop of 3 on a long 2, and a second stop placed by another panel.
        Found{"StopDeTresEnLargoDeDos",
              2,
              {Left("S1", "QZV-BE~1-1", false, true, 3), Left("S2", "QZV-BE~1-2", false, true, 2)},
              {"S1 q2"}}),
    [](const ::testing::TestParamInfo<Found>& info) { return std::string(info.param.Name); });

enum class Gone { NextSession, OtherWindow, Restart };

void PrintTo(Gone gone, std::ostream* out) { *out << static_cast<int>(gone); }

class RithmicCloseAllWhoseSessionWentTest : public RithmicTradingSessionTest,
                                            public ::testing::WithParamInterface<Gone> {};

// Close-all while the market waits: the session goes (a link drop, a switch, a window close, a
// logout all close it) before the close fills. Whatever trades the account and contract next
// cancels the stop and the target once it reads the account flat.
TEST_P(RithmicCloseAllWhoseSessionWentTest, TheExitsGoOnceTheAccountReadsFlat) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.KeepsPosition = true;
        s.MarketOrdersWork = true;
    });
    Start();
    Arm();
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Market, 0, 2));  // B1
    loopback.Gateway.Fill("B1", 2, 5000, "");
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 2 && s.Orders->empty(); }));
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4990, 2, true));  // B2, the bracket's stop
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5010, 2));       // B3, its target
    std::shared_ptr<vc::rithmic::RithmicTradingSession> other;
    if (GetParam() == Gone::OtherWindow) other = RunOnPool(account->CreateSessionAsync(Es(), FakeRithmicGateway::Symbol, 5));

    RunOnPool(session->CloseAllAsync());  // B4, waiting
    ASSERT_EQ(GatewayBook(loopback.Gateway), (std::vector<std::string>{"B2 q2", "B3 q2", "B4 q2"}));
    RunOnPool(account->CloseSessionAsync(session));
    if (GetParam() == Gone::Restart) {
        recorders.clear();
        RunOnPool(account->DisposeAsync());
        account.reset();
    }
    loopback.Gateway.Fill("B4", 2, 5001, "");
    if (GetParam() != Gone::OtherWindow) {
        EXPECT_TRUE(Eventually([&] { return loopback.Gateway.Received(2, 316).empty() && loopback.Gateway.CurrentPosition().Net == 0; }));
        EXPECT_EQ(GatewayBook(loopback.Gateway), (std::vector<std::string>{"B2 q2", "B3 q2"}));
        other = Start();
    }
    ASSERT_TRUE(Eventually([&] { return loopback.Gateway.Book().empty(); }));
    EXPECT_TRUE(Eventually([&] { return other->Latest() && other->Latest()->PositionQuantity == 0 && other->Latest()->Orders->empty(); }));
    EXPECT_EQ(Count(316), 2u);
    EXPECT_EQ(Faults(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Casos, RithmicCloseAllWhoseSessionWentTest,
                         ::testing::Values(Gone::NextSession, Gone::OtherWindow, Gone::Restart),
                         [](const ::testing::TestParamInfo<Gone>& info) {
                             switch (info.param) {
                                 case Gone::NextSession: return "LaSiguienteSesion";
                                 case Gone::OtherWindow: return "OtraVentanaYaAbierta";
                                 case Gone::Restart: break;
                             }
                             return "TrasReiniciar";
                         });

enum class Placed { Here, OtherWindow, Restart, OrderPlantLost };

void PrintTo(Placed placed, std::ostream* out) { *out << static_cast<int>(placed); }

class RithmicCloseAllWithAnEntryThatTurnsTest : public RithmicTradingSessionTest,
                                                public ::testing::WithParamInterface<Placed> {};

// Long 1 with its stop and a sell limit of 2 placed while long, an entry that would turn the
// position: close-all cancels that entry at once, as it does every other entry, and keeps only the
// stop until its close fills. However the entry came to the session (another window's, an earlier
// run's, listed again after the order plant came back).
TEST_P(RithmicCloseAllWithAnEntryThatTurnsTest, CloseAllCancelsItAndLeavesTheAccountFlatAndEmpty) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.KeepsPosition = true;
        s.MarketOrdersWork = true;
        s.RefusesEndedOrders = true;
        s.NotifiesOrders = true;
        s.Book = {FakeRithmicGateway::OrderNotification("X1", "OTRA", true, false, 4900, 1)};
    });
    Start();
    Arm();
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Market, 0, 1));
    loopback.Gateway.Fill(loopback.Gateway.LastBasket(), 1, 5000, "");
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 1; }));
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4990, 1, true));  // the bracket's stop
    const std::string stop = loopback.Gateway.LastBasket();
    std::shared_ptr<vc::rithmic::RithmicTradingSession> other;
    if (GetParam() == Placed::OtherWindow) {
        other = RunOnPool(account->CreateSessionAsync(Es(), FakeRithmicGateway::Symbol, 5));
        RunOnPool(other->SetArmedAsync(true));
    }
    RunOnPool((other ? other : session)->PlaceAsync(Side::Sell, OrderKind::Limit, 5008, 2));
    const std::string entry = loopback.Gateway.LastBasket();
    if (GetParam() == Placed::Restart) {
        recorders.clear();
        RunOnPool(account->DisposeAsync());
        account.reset();
        session.reset();
        Start();
        Arm();
    }
    if (GetParam() == Placed::OrderPlantLost) {
        const std::size_t reread = Count(320);
        loopback.Gateway.HoldLogins(OrderPlant);
        loopback.Gateway.DropSessions(OrderPlant);
        ASSERT_TRUE(Eventually([&] { return loopback.Gateway.HeldLogins(OrderPlant) == 1; }));
        loopback.Gateway.ReleaseLogins(OrderPlant);
        ASSERT_TRUE(Eventually([&] { return Count(320) > reread; }));
    }
    ASSERT_TRUE(Eventually([&] {
        return BookHolds(3) && !session->Refreshing() && !session->FollowingPosition() &&
               session->Latest()->PositionQuantity == 1;
    }));

    RunOnPool(session->CloseAllAsync());  // waits: the market is closed
    const std::string close = loopback.Gateway.LastBasket();
    std::vector<std::string> left{close + " q1", stop + " q1", "X1 q1"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(GatewayBook(loopback.Gateway), left) << "entrada " << entry;
    loopback.Gateway.Fill(close, 1, 5001, "");
    EXPECT_TRUE(Eventually([&] { return GatewayBook(loopback.Gateway) == std::vector<std::string>{"X1 q1"}; }))
        << ::testing::PrintToString(GatewayBook(loopback.Gateway));
    EXPECT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 0 && s.Orders->size() == 1; }));
    EXPECT_EQ(Faults(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Casos, RithmicCloseAllWithAnEntryThatTurnsTest,
                         ::testing::Values(Placed::Here, Placed::OtherWindow, Placed::Restart, Placed::OrderPlantLost),
                         [](const ::testing::TestParamInfo<Placed>& info) {
                             switch (info.param) {
                                 case Placed::Here: return "ColocadaAqui";
                                 case Placed::OtherWindow: return "ColocadaEnOtraVentana";
                                 case Placed::Restart: return "ColocadaAntesDeReiniciar";
                                 case Placed::OrderPlantLost: break;
                             }
                             return "TrasPerderLaPlantaDeOrdenes";
                         });

struct AtTheOpen {
    const char* Name;
    bool Counts;      // the position reports carry the day's fill counts
    bool CloseFirst;  // what waits is close-all's own close, pressed while the market was closed
    bool Unlisted;    // pressed again before any book lists that close
    std::optional<int> Sold;  // what the close sells; none: refused
};

void PrintTo(const AtTheOpen& c, std::ostream* out) { *out << c.Name; }

class RithmicCloseAllAtTheOpenTest : public RithmicTradingSessionTest, public ::testing::WithParamInterface<AtTheOpen> {};

// Long 2 with its exits, and a market order waiting while the market is closed (a buy of 1, or an
// earlier close-all's sell of 2). The market opens as close-all is pressed: the waiting order fills
// when its cancel reaches the gateway, and the PnL plant has not told it yet. The close counts that
// fill; where the reports cannot say whether they hold it (no fill counts), close-all says why.
TEST_P(RithmicCloseAllAtTheOpenTest, TheCloseCountsTheFillOfAMarketOrderItCouldNotCancel) {
    const AtTheOpen& c = GetParam();
    loopback.Gateway.Edit([&](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("S1", "QZV-BE~1-1-S", false, true, 4990, 2),
                  FakeRithmicGateway::OrderNotification("T1", "QZV~1-2-S", false, false, 5010, 2)};
        s.Positions = {FakeRithmicGateway::Position(2, 2, 0, 5000)};
        s.MarketOrdersWork = true;
        s.RefusesEndedOrders = true;
        s.LeavesFillCountsOut = !c.Counts;
    });
    Start();
    Arm();
    ASSERT_TRUE(BookHolds(2));
    if (c.Unlisted) loopback.Gateway.HoldRequests(320);
    if (c.CloseFirst)
        RunOnPool(session->CloseAllAsync());  // B1, sell 2
    else
        RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Market, 0, 1));  // B1
    // Listed: a waiting close may already have taken the target's place (the targets together stay
    // within the position).
    if (!c.Unlisted)
        ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) {
            return std::any_of(s.Orders->begin(), s.Orders->end(),
                               [](const vc::core::brokers::Order& o) { return o.Kind == OrderKind::Market; });
        }));
    const std::size_t placed = Count(312);

    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.WaitingMarketFillsAtCancel = 5001; });
    std::string refusal;
    const std::size_t held = loopback.Gateway.HeldRequests(320);
    auto again = boost::asio::co_spawn(vc::core::common::WorkerPool::Shared(), session->CloseAllAsync(),
                                       boost::asio::use_future);
    if (c.Unlisted) {
        // Its cancel refused as filled, the close reads the book again: only then does it list.
        ASSERT_TRUE(Eventually([&] {
            return loopback.Gateway.HeldRequests(320) > held ||
                   again.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        loopback.Gateway.ReleaseRequests(320);
    }
    try {
        again.get();
    } catch (const vc::core::brokers::OrderRefusedException& e) {
        refusal = e.what();
    }
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 1; }));  // the waiting order's fill
    const auto orders = Requests<rti::RequestNewOrder>(312);
    const std::vector<rti::RequestNewOrder> closes(orders.begin() + static_cast<long>(placed), orders.end());
    if (!c.Sold) {
        EXPECT_EQ(refusal, std::string(vc::rithmic::RithmicTradingSession::UnmatchedFillsText) + "ESZ5");
        EXPECT_TRUE(closes.empty());
    } else if (*c.Sold == 0) {
        EXPECT_EQ(refusal, "");
        EXPECT_TRUE(closes.empty()) << closes.front().quantity();
    } else {
        EXPECT_EQ(refusal, "");
        ASSERT_EQ(closes.size(), 1u);
        EXPECT_EQ(closes[0].transaction_type(), rti::RequestNewOrder::SELL);
        EXPECT_EQ(closes[0].quantity(), *c.Sold);
    }
    EXPECT_EQ(Faults(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Casos, RithmicCloseAllAtTheOpenTest,
                         ::testing::Values(AtTheOpen{"UnaCompraQueEsperaba", true, false, false, 3},
                                           AtTheOpen{"UnaCompraQueEsperabaSinContadores", false, false, false, std::nullopt},
                                           AtTheOpen{"CerrarTodoDosVeces", true, true, false, 0},
                                           AtTheOpen{"CerrarTodoDosVecesSinContadores", false, true, false, std::nullopt},
                                           AtTheOpen{"CerrarTodoDosVecesAntesDeQueElLibroLoListe", true, true, true, 0}),
                         [](const ::testing::TestParamInfo<AtTheOpen>& info) { return std::string(info.param.Name); });

// The stop and the target go on the close's own fill, before any position report: a stop a few
// ticks away has no gap to trigger in. A close filled in part keeps them until the rest fills.
TEST_F(RithmicTradingSessionTest, CloseAllCancelsTheExitsOnTheClosesOwnFill) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("S1", "QZV-BE~1-1", false, true, 4990, 2),
                  FakeRithmicGateway::OrderNotification("T1", "QZV~1-2-S", false, false, 5010, 2),
                  FakeRithmicGateway::OrderNotification("X1", "OTRA", false, true, 4980, 2)};
        s.Positions = {FakeRithmicGateway::Position(2, 2, 0, 5000)};
    });
    Start();
    Arm();
    RunOnPool(session->CloseAllAsync());
    const std::string close = loopback.Gateway.LastBasket();
    loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute(close, 1, 5001).Fill);
    loopback.Gateway.Send(OrderPlant, FakeRithmicGateway::ExchangeNotification(rti::ExchangeOrderNotification::REJECT, "Fin"));
    ASSERT_TRUE(Eventually([&] { return Rejections().size() == 1 && !session->FollowingPosition(); }));
    EXPECT_EQ(Count(316), 0u);

    loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute(close, 1, 5001).Fill);
    ASSERT_TRUE(Eventually([&] { return Count(316) == 2; }));
    EXPECT_EQ(GatewayBook(loopback.Gateway), std::vector<std::string>{"X1 q2"});
    EXPECT_EQ(session->Latest()->PositionQuantity, 2);  // no position report yet
    EXPECT_EQ(Faults(), 0u);
}

// The close fills before the gateway's reply to it comes: its fill is known by its tag.
TEST_F(RithmicTradingSessionTest, ACloseThatFillsBeforeItsReplyStillCancelsTheExits) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("S1", "QZV-BE~1-1", false, true, 4990, 2),
                  FakeRithmicGateway::OrderNotification("T1", "QZV~1-2-S", false, false, 5010, 2)};
        s.Positions = {FakeRithmicGateway::Position(2, 2, 0, 5000)};
        s.Interject = [](int, const google::protobuf::Message& request) {
            std::vector<FakeRithmicGateway::MessagePtr> first;
            if (vc::rithmic::RithmicFields::TemplateId(request) != 312) return first;
            const auto& order = static_cast<const rti::RequestNewOrder&>(request);
            auto fill = std::make_shared<rti::ExchangeOrderNotification>(
                FakeRithmicGateway::ExchangeNotification(rti::ExchangeOrderNotification::FILL));
            fill->set_user_tag(order.user_tag());
            fill->set_transaction_type(rti::ExchangeOrderNotification::SELL);
            fill->set_fill_id("F-ANTES");
            fill->set_fill_size(order.quantity());
            fill->set_fill_price(5001);
            fill->set_total_unfilled_size(0);
            first.push_back(fill);
            return first;
        };
    });
    Start();
    Arm();
    RunOnPool(session->CloseAllAsync());
    ASSERT_TRUE(Eventually([&] { return Count(316) == 2 && !session->FollowingPosition(); }));
    EXPECT_TRUE(loopback.Gateway.Book().empty());
    EXPECT_EQ(Faults(), 0u);
}

// A market order the gateway holds (the market is closed) is listed while it waits, and close-all
// cancels it before it sends its own close, flat or not.
TEST_F(RithmicTradingSessionTest, AWaitingMarketOrderIsListedAndCloseAllCancelsIt) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.MarketOrdersWork = true; });
    Start();
    Arm();
    const auto placed = RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Market, 0, 1));  // B1
    ASSERT_TRUE(BookHolds(1));
    const auto listed = session->Latest()->Orders->at(0);
    EXPECT_EQ(listed.OrderId, placed.OrderId);
    EXPECT_EQ(listed.Kind, OrderKind::Market);
    EXPECT_EQ(listed.Description(), "Buy market 1");
    RunOnPool(session->CloseAllAsync());
    EXPECT_TRUE(loopback.Gateway.Book().empty());
    EXPECT_TRUE(BookHolds(0));

    // Long 1 with a stop, a market buy and an earlier close both waiting: both go, then one close.
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(1, 1, 0, 5000));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 1; }));
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4990, 1, true));  // B2
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Market, 0, 1));          // B3
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Market, 0, 1));         // B4
    ASSERT_TRUE(BookHolds(3));
    RunOnPool(session->CloseAllAsync());  // B5
    std::vector<std::string> cancelled;
    for (const auto& cancel : Requests<rti::RequestCancelOrder>(316)) cancelled.push_back(cancel.basket_id());
    EXPECT_EQ(cancelled, (std::vector<std::string>{"B1", "B3", "B4"}));
    EXPECT_EQ(GatewayBook(loopback.Gateway), (std::vector<std::string>{"B2 q1", "B5 q1"}));
    const auto orders = Requests<rti::RequestNewOrder>(312);
    EXPECT_EQ(orders.back().quantity(), 1);
    EXPECT_EQ(orders.back().transaction_type(), rti::RequestNewOrder::SELL);
    EXPECT_EQ(Faults(), 0u);
}

// A waiting market order that cannot be cancelled would fill beside a new close: close-all says so
// and sends nothing more, the stop keeps protecting.
TEST_F(RithmicTradingSessionTest, ACloseAllThatCannotCancelAWaitingMarketOrderSendsNoClose) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("S1", "QZV-BE~1-1-S", false, true, 4990, 1)};
        Notice waiting = FakeRithmicGateway::OrderNotification("M1", "QZV~1-2", true, false, 0, 1);
        waiting.set_price_type(Notice::MARKET);
        waiting.clear_price();
        s.Book.push_back(waiting);
        s.Positions = {FakeRithmicGateway::Position(1, 1, 0, 5000)};
        s.Errors[316] = {"9", "no se puede cancelar"};
    });
    Start();
    Arm();
    ASSERT_TRUE(BookHolds(2));
    try {
        RunOnPool(session->CloseAllAsync());
        ADD_FAILURE() << "close-all went through";
    } catch (const vc::core::brokers::OrderRefusedException& e) {
        EXPECT_EQ(std::string(e.what()), "Rithmic no acepta la cancelación: Rithmic devolvio un error: 9 | no se puede cancelar");
    }
    EXPECT_EQ(Count(312), 0u);
    EXPECT_EQ(GatewayBook(loopback.Gateway), (std::vector<std::string>{"M1 q1", "S1 q1"}));
}

// Long 2 → 3 → 2 while the gateway is slow to answer the first follow-up's resizes: the second
// decides from the book the first left (exits of 3) and brings them back to 2, instead of finding
// nothing to shrink in a book that still read 2.
TEST_F(RithmicTradingSessionTest, AFollowUpDecidesFromTheBookTheOneBeforeLeft) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("S1", "QZV-BE~1-1-S", false, true, 4990, 2),
                  FakeRithmicGateway::OrderNotification("T1", "QZV~1-2-S", false, false, 5010, 2)};
        s.Positions = {FakeRithmicGateway::Position(2, 2, 0, 5000)};
        s.Delays[314] = std::chrono::milliseconds(300);
    });
    Start();
    ASSERT_TRUE(BookHolds(2));
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(3, 3, 0, 5000));
    ASSERT_TRUE(Eventually([&] { return Count(314) == 1; }));
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(2, 3, 1, 5000));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 2; }));
    ASSERT_TRUE(Eventually([&] { return !session->FollowingPosition() && !session->Refreshing(); }));
    EXPECT_EQ(GatewayBook(loopback.Gateway), (std::vector<std::string>{"S1 q2", "T1 q2"}));
    EXPECT_EQ(Faults(), 0u);
}

// What is marked as an exit: an order that closes the position (or part of it); one placed while
// flat, on the position's own side, or larger than the position (a reversal) is an entry.
TEST_F(RithmicTradingSessionTest, OrdersThatCloseThePositionAreTaggedAsExits) {
    Start();
    Arm();
    const struct {
        const char* Name;
        vc::core::brokers::Side Side;
        int Quantity;
        bool Exit;
    } cases[] = {{"venta de 1 con largo 2", Side::Sell, 1, true}, {"venta de 2 con largo 2", Side::Sell, 2, true},
                 {"venta de 3 con largo 2: da la vuelta", Side::Sell, 3, false},
                 {"compra con largo 2", Side::Buy, 1, false}};
    for (const bool flat : {true, false}) {
        if (!flat) {
            loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(2, 2, 0, 5000));
            ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 2; }));
        }
        for (const auto& c : cases) {
            RunOnPool(session->PlaceAsync(c.Side, OrderKind::Limit, c.Side == Side::Sell ? 5010 : 4990, c.Quantity));
            const auto placed = Requests<rti::RequestNewOrder>(312).back();
            EXPECT_EQ(RithmicOrderTags::IsExit(placed.user_tag()), c.Exit && !flat) << c.Name << (flat ? ", plana" : "");
        }
    }
}

// Long 2 with the first bracket's stop (resized to 2 by the follow-up), then a second bracket: its
// stop resizes the one that works instead of adding 2 more stop contracts.
TEST_F(RithmicTradingSessionTest, ASecondBracketsStopResizesTheOneThatWorks) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("S1", "QZV-BE~1-1-S", false, true, 4990, 1)};
        s.Positions = {FakeRithmicGateway::Position(1, 1, 0, 5000)};
    });
    Start();
    Arm();
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(3, 3, 0, 5000));
    ASSERT_TRUE(Eventually([&] { return GatewayBook(loopback.Gateway) == std::vector<std::string>{"S1 q3"}; }));
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(2, 3, 1, 5000));
    ASSERT_TRUE(Eventually([&] { return GatewayBook(loopback.Gateway) == std::vector<std::string>{"S1 q2"}; }));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.Orders->size() == 1 && s.Orders->at(0).Quantity == 2; }));

    const auto kept = RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4992, 2, true));
    EXPECT_EQ(kept.OrderId, session->Latest()->Orders->at(0).OrderId);
    EXPECT_EQ(Count(312), 0u);
    EXPECT_EQ(GatewayBook(loopback.Gateway), std::vector<std::string>{"S1 q2"});

    // A stop that covers only part of the position (placed for 1 of it): the second bracket
    // resizes it to the whole position.
    RunOnPool(session->CancelAsync(kept.OrderId));
    ASSERT_TRUE(BookHolds(0));
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4990, 1, true));  // B1
    const std::string partial = Requests<rti::RequestNewOrder>(312).back().user_tag();
    ASSERT_TRUE(BookHolds(1));
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4992, 2, true));
    EXPECT_EQ(Count(312), 1u);
    EXPECT_EQ(GatewayBook(loopback.Gateway), std::vector<std::string>{"B1 q2"});
    // The book's cover check may have resized it before the placement came: one resize either way,
    // told once.
    ASSERT_TRUE(Eventually([&] { return !session->Refreshing(); }));
    EXPECT_EQ(Count(314), 3u);  // S1 to 3 and to 2, B1 to 2
    const std::string text = log.Text();
    int told = 0;
    for (std::size_t at = text.find(partial + ": de 1 a 2 contratos"); at != std::string::npos;
         at = text.find(partial + ": de 1 a 2 contratos", at + 1))
        ++told;
    EXPECT_EQ(told, 1) << text;

    // A top-up's stop asked for the part the working one did not cover yet: the working stop still
    // covers the whole position, not that part.
    const auto topUp = RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4992, 1, true));
    EXPECT_EQ(topUp.Quantity, 2);
    EXPECT_EQ(Count(312), 1u);
    ASSERT_TRUE(Eventually([&] { return !session->Refreshing(); }));
    EXPECT_EQ(GatewayBook(loopback.Gateway), std::vector<std::string>{"B1 q2"});
    EXPECT_EQ(Count(314), 3u);  // S1 to 3 and to 2, B1 to 2
}

// Another platform resizes the stop to 1 on long 2, and a second bracket asks for a stop while the
// session's own repair of it is under way: both want the stop at the whole position, so it is
// resized once and told once, whichever asked first.
TEST_F(RithmicTradingSessionTest, AStopResizedElsewhereAndASecondBracketsStopAreOneResize) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("S1", "QZV-BE~1-1-S", false, true, 4990, 2)};
        s.Positions = {FakeRithmicGateway::Position(2, 2, 0, 5000)};
    });
    Start();
    Arm();
    ASSERT_TRUE(BookHolds(1));
    // The gateway is slow to answer the repair's resize.
    loopback.Gateway.HoldRequests(314);
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book[0].set_quantity(1);
        s.Book[0].set_total_unfilled_size(1);
    });
    session->RequestRefresh();
    ASSERT_TRUE(Eventually([&] { return loopback.Gateway.HeldRequests(314) == 1; }));
    auto placed = boost::asio::co_spawn(vc::core::common::WorkerPool::Shared(),
                                        session->PlaceAsync(Side::Sell, OrderKind::Stop, 4992, 2, true),
                                        boost::asio::use_future);
    loopback.Gateway.ReleaseRequests(314);
    const auto kept = placed.get();
    ASSERT_TRUE(Eventually([&] { return !session->Refreshing() && !session->FollowingPosition(); }));
    EXPECT_EQ(kept.Quantity, 2);
    EXPECT_EQ(kept.OrderId, session->Latest()->Orders->at(0).OrderId);
    EXPECT_EQ(Count(312), 0u);
    EXPECT_EQ(Count(314), 1u);
    EXPECT_EQ(GatewayBook(loopback.Gateway), std::vector<std::string>{"S1 q2"});
    const std::string text = log.Text();
    std::size_t told = 0;
    for (std::size_t at = text.find("QZV-BE~1-1-S: de 1 a 2"); at != std::string::npos;
         at = text.find("QZV-BE~1-1-S: de 1 a 2", at + 1))
        ++told;
    EXPECT_EQ(told, 1u) << text;
    EXPECT_EQ(Faults(), 0u);
}

// Short 3 of two brackets: the stop of 3 and the targets of 1 and 1. The stop fills 2: the stop
// follows to 1 and the targets together stay within the short 1 that is left (the farther goes).
TEST_F(RithmicTradingSessionTest, ThePositionShrinksAndTheTargetsTogetherStayWithinIt) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("S1", "QZV-BE~1-1-S", true, true, 5010, 3),
                  FakeRithmicGateway::OrderNotification("T1", "QZV~1-2-S", true, false, 4985, 1),
                  FakeRithmicGateway::OrderNotification("T2", "QZV~1-3-S", true, false, 4980, 1)};
        s.Positions = {FakeRithmicGateway::Position(-3, 0, 3, 5000)};
    });
    Start();
    ASSERT_TRUE(BookHolds(3));
    loopback.Gateway.Fill("S1", 2, 5010, "F1");
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(-1, 2, 3, 5000));
    EXPECT_TRUE(Eventually([&] {
        return !session->FollowingPosition() && !session->Refreshing() &&
               GatewayBook(loopback.Gateway) == std::vector<std::string>{"S1 q1", "T1 q1"};
    })) << ::testing::PrintToString(GatewayBook(loopback.Gateway));
    EXPECT_EQ(Faults(), 0u);
}

// Two windows on one account, short 3 when both brackets filled at once: the second window's
// session places its stop of 3 before its book shows the first window's. Once it does, the position
// keeps one protective stop: the later one goes, whichever session reads first.
TEST_F(RithmicTradingSessionTest, TwoWindowsStopsOfOnePositionLeaveOne) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Positions = {FakeRithmicGateway::Position(-3, 0, 3, 5000)}; });
    Start();
    Arm();
    auto other = RunOnPool(account->CreateSessionAsync(Es(), FakeRithmicGateway::Symbol, 5));
    Record(*other);
    RunOnPool(other->SetArmedAsync(true));
    ASSERT_TRUE(Eventually([&] { return other->Latest() && other->Latest()->PositionQuantity == -3; }));
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Stop, 5010, 3, true));
    RunOnPool(other->PlaceAsync(Side::Buy, OrderKind::Stop, 5010, 3, true));
    const auto settled = [&] {
        return !session->Refreshing() && !session->FollowingPosition() && !other->Refreshing() &&
               !other->FollowingPosition();
    };
    EXPECT_TRUE(Eventually([&] { return settled() && GatewayBook(loopback.Gateway) == std::vector<std::string>{"B1 q3"}; }))
        << ::testing::PrintToString(GatewayBook(loopback.Gateway));
    EXPECT_EQ(Faults(), 0u);
}

// Another platform resizes an own exit while the position stays: the book that shows it brings the
// exit back to the position, a larger stop (that would reverse it) as well as a smaller one.
TEST_F(RithmicTradingSessionTest, AnExitResizedElsewhereIsBroughtBackToThePosition) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("S1", "QZV-BE~1-1-S", false, true, 4990, 3),
                  FakeRithmicGateway::OrderNotification("T1", "QZV~1-2-S", false, false, 5010, 3)};
        s.Positions = {FakeRithmicGateway::Position(3, 3, 0, 5000)};
    });
    Start();
    ASSERT_TRUE(BookHolds(2));
    std::size_t modifies = 0;
    for (const int elsewhere : {4, 1}) {
        loopback.Gateway.Edit([&](FakeRithmicGateway::Script& s) {
            s.Book[0].set_quantity(elsewhere);
            s.Book[0].set_total_unfilled_size(elsewhere);
        });
        rti::ExchangeOrderNotification streamed =
            FakeRithmicGateway::ExchangeNotification(rti::ExchangeOrderNotification::MODIFY);
        streamed.set_basket_id("S1");
        streamed.set_user_tag("QZV-BE~1-1-S");
        loopback.Gateway.Send(OrderPlant, streamed);
        ++modifies;
        EXPECT_TRUE(Eventually([&] {
            return Count(314) == modifies && GatewayBook(loopback.Gateway) == std::vector<std::string>{"S1 q3", "T1 q3"};
        })) << "stop changed elsewhere to " << elsewhere;
    }
    EXPECT_EQ(Count(316), 0u);
}

// Another platform resizes a stop the session has just placed, before any book lists it: the first
// book that lists it brings it back to the position all the same.
TEST_F(RithmicTradingSessionTest, AStopResizedElsewhereBeforeTheBookListsItIsBroughtBack) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Positions = {FakeRithmicGateway::Position(2, 2, 0, 5000)}; });
    Start();
    Arm();
    ASSERT_TRUE(Eventually([&] { return !session->Refreshing() && !session->FollowingPosition(); }));
    loopback.Gateway.HoldRequests(320);
    auto placed = boost::asio::co_spawn(vc::core::common::WorkerPool::Shared(),
                                        session->PlaceAsync(Side::Sell, OrderKind::Stop, 4990, 2, true),  // B1
                                        boost::asio::use_future);
    ASSERT_TRUE(Eventually([&] { return loopback.Gateway.HeldRequests(320) == 1; }));
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book[0].set_quantity(1);
        s.Book[0].set_total_unfilled_size(1);
    });
    loopback.Gateway.ReleaseRequests(320);
    placed.get();
    EXPECT_TRUE(Eventually([&] { return GatewayBook(loopback.Gateway) == std::vector<std::string>{"B1 q2"}; }))
        << GatewayBook(loopback.Gateway).front();
    EXPECT_EQ(Count(314), 1u);
    EXPECT_EQ(Faults(), 0u);
}

// The follow-up works from the book it last read: an exit that filled meanwhile is no longer there
// to cancel, and that is no fault; the others still go.
TEST_F(RithmicTradingSessionTest, AFollowUpGoesOnPastAnExitThatEndedMeanwhile) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("T1", "QZV~1-1-S", false, false, 5010, 2),
                  FakeRithmicGateway::OrderNotification("S1", "QZV-BE~1-2-S", false, true, 4990, 2)};
        s.Positions = {FakeRithmicGateway::Position(2, 2, 0, 5000)};
        s.RefusesEndedOrders = true;
    });
    Start();
    ASSERT_TRUE(BookHolds(2));
    loopback.Gateway.Execute("T1", 2, 5010);  // its notice is lost, the book not read again
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(0, 2, 2, 0));
    ASSERT_TRUE(Eventually([&] { return loopback.Gateway.Book().empty() && !session->FollowingPosition(); }));
    EXPECT_EQ(Count(316), 2u);
    EXPECT_TRUE(log.Contains("La salida QZV~1-1-S ya no está activa"));
    EXPECT_EQ(Faults(), 0u);
}

// The position changes while the order plant is away: the follow-up cannot send and is no fault;
// once the plant has logged in, the exits are brought to the position.
TEST_F(RithmicTradingSessionTest, ExitsMissedWhileTheOrderPlantWasAwayFollowAfterItsLogin) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("T1", "QZV~1-1-S", false, false, 5010, 2),
                  FakeRithmicGateway::OrderNotification("S1", "QZV-BE~1-2-S", false, true, 4990, 2)};
        s.Positions = {FakeRithmicGateway::Position(2, 2, 0, 5000)};
    });
    Start();
    ASSERT_TRUE(BookHolds(2));
    loopback.Gateway.HoldLogins(OrderPlant);
    loopback.Gateway.DropSessions(OrderPlant);
    ASSERT_TRUE(Eventually([&] { return loopback.Gateway.HeldLogins(OrderPlant) == 1; }));
    loopback.Gateway.Execute("T1", 1, 5010);  // its notice is lost: the order plant is away
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(1, 2, 1, 5000));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 1; }));
    ASSERT_TRUE(Eventually([&] { return !session->FollowingPosition(); }));
    EXPECT_TRUE(LoggedWarning("las salidas de ESZ5 se ajustarán a la posición cuando vuelva"));
    EXPECT_EQ(GatewayBook(loopback.Gateway), (std::vector<std::string>{"S1 q2", "T1 q1"}));

    loopback.Gateway.ReleaseLogins(OrderPlant);
    ASSERT_TRUE(Eventually([&] { return GatewayBook(loopback.Gateway) == std::vector<std::string>{"S1 q1", "T1 q1"}; }));
    EXPECT_EQ(Faults(), 0u);
}

}  // namespace

}  // namespace rithmic_trading_session_exits_test
