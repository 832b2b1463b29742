// What the Rithmic trading session hears of a plant that was away: fills of its orders while the
// order plant was down, and the position while the PnL plant was.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>
#include <mutex>

#include "Rithmic/RithmicPlant.h"
#include "Rithmic/Rti/request_new_order.pb.h"
#include "Rithmic/Support/RithmicSessionFixture.h"
#include "Support/RefusalOf.h"

namespace rithmic_trading_session_outage_test {

using vc::core::brokers::ExecutionReport;
using vc::core::brokers::OrderKind;
using vc::core::brokers::Side;
using vc::core::brokers::TradingSnapshot;
using vc::rithmic::RithmicTradingSession;
using vc::test::Eventually;
using vc::test::FakeRithmicGateway;
using vc::test::RefusalOf;
using vc::test::RithmicTradingSessionTest;
using vc::test::RunOnPool;

namespace {

std::chrono::system_clock::time_point At(std::int64_t ms) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

class RithmicOutageTest : public RithmicTradingSessionTest {
protected:
    // The plant's link drops and stays down until Restore.
    void Cut(int plant) {
        loopback.Gateway.HoldLogins(plant);
        loopback.Gateway.DropSessions(plant);
        ASSERT_TRUE(Eventually([&] { return loopback.Gateway.HeldLogins(plant) == 1; }));
    }
    // The link comes back; waits for the plant's renewed subscription.
    void Restore(int plant) {
        const int subscription = plant == OrderPlant ? 308 : 400;
        const std::size_t before = Count(subscription, plant);
        loopback.Gateway.ReleaseLogins(plant);
        ASSERT_TRUE(Eventually([&] { return Count(subscription, plant) > before; }));
    }
    bool Settled() {
        return Eventually([&] { return !session->Refreshing() && !session->FollowingPosition(); });
    }
};

// Partly heard live, the rest and another order filled while the order plant was away: the part
// not heard is reported once, at its own price; neither a second login nor the gateway repeating a
// fill reports anything again.
TEST_F(RithmicOutageTest, FillsWhileTheOrderPlantWasAwayAreReportedOnce) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.KeepsPosition = true; });
    Start();
    Arm();
    // Another window's session on the account and contract reports the same parts, by the same ids.
    const auto window = RunOnPool(account->CreateSessionAsync(Es(), FakeRithmicGateway::Symbol, 5));
    std::mutex windowMutex;
    std::vector<std::string> windowIds;
    const boost::signals2::scoped_connection windowReports = window->ExecutionReported([&](const ExecutionReport& r) {
        std::lock_guard lock(windowMutex);
        windowIds.push_back(r.ExecId);
    });
    const vc::core::brokers::Order b1 = RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 5000, 2, false, "S1"));
    const vc::core::brokers::Order b2 = RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4990, 1));
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4980, 1));  // B3, never fills
    loopback.Gateway.Fill("B1", 1, 5000, "F-LIVE");
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 1; }));

    Cut(OrderPlant);
    const FakeRithmicGateway::Execution rest = loopback.Gateway.Execute("B1", 1, 5000.5, "", 1765000100, 0);
    const FakeRithmicGateway::Execution other = loopback.Gateway.Execute("B2", 1, 4990, "", 1765000200, 0);
    loopback.Gateway.Send(PnlPlant, *other.Position);
    Restore(OrderPlant);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 3; }));
    ASSERT_TRUE(Settled());
    const std::vector<ExecutionReport> expected{
        {Side::Buy, 1, 5000, At(1765000000000), "F-LIVE", "S1", b1.OrderId},
        {Side::Buy, 1, 5000.5, std::chrono::system_clock::time_point{}, "B1-hasta-2", "S1", b1.OrderId},
        {Side::Buy, 1, 4990, std::chrono::system_clock::time_point{}, "B2-hasta-1", std::nullopt, b2.OrderId},
    };
    std::vector<ExecutionReport> reported = Executions();
    for (std::size_t i = 1; i < reported.size(); ++i) reported[i].Time = {};  // the replay carries no time
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(session->Latest()->PositionQuantity, 3);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(windowMutex);
        return windowIds.size() == 3;
    }));
    {
        std::lock_guard lock(windowMutex);
        EXPECT_EQ(windowIds, (std::vector<std::string>{"F-LIVE", "B1-hasta-2", "B2-hasta-1"}));
    }

    // Another drop with nothing filled meanwhile, and the gateway sending a fill already reported.
    loopback.Gateway.DropSessions(OrderPlant);
    ASSERT_TRUE(Eventually([&] { return Count(308) == 3; }));
    loopback.Gateway.Send(OrderPlant, rest.Fill);
    loopback.Gateway.Send(OrderPlant, FakeRithmicGateway::ExchangeNotification(rti::ExchangeOrderNotification::REJECT, "Fin"));
    ASSERT_TRUE(Eventually([&] { return Rejections().size() == 1; }));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Executions().size(), 3u);
    EXPECT_TRUE(LoggedWarning("Ejecución real en Rithmic no recibida durante la desconexión: Buy 1 a 5000.5 (B1-hasta-2)"));
}

// The first book already counts a fill whose notice comes after it: the fill is reported (the
// journal keeps one of each id), once, and a later outage's part is priced from what is left. The
// position read at the start holds that fill: once the PnL plant goes, only the part heard since
// moves it.
TEST_F(RithmicOutageTest, AFillTheFirstBookCountedIsReportedOnceAndNotCountedTwice) {
    rti::RithmicOrderNotification entry = FakeRithmicGateway::OrderNotification("E1", "QZV~1-1", true, false, 5000, 3);
    entry.set_total_fill_size(1);
    entry.set_avg_fill_price(5000);
    entry.set_total_unfilled_size(2);
    loopback.Gateway.Edit([&](FakeRithmicGateway::Script& s) {
        s.Book = {entry};
        s.Positions = {FakeRithmicGateway::Position(1, 1, 0, 5000)};
    });
    Start();
    rti::ExchangeOrderNotification late = FakeRithmicGateway::ExchangeNotification(rti::ExchangeOrderNotification::FILL);
    late.set_basket_id("E1");
    late.set_user_tag("QZV~1-1");
    late.set_transaction_type(rti::ExchangeOrderNotification::BUY);
    late.set_fill_id("F-TARDE");
    late.set_fill_size(1);
    late.set_fill_price(5000);
    late.set_total_fill_size(1);
    loopback.Gateway.Send(OrderPlant, late);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 1; }));

    Cut(OrderPlant);
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book[0].set_total_fill_size(2);
        s.Book[0].set_avg_fill_price(5000.5);
        s.Book[0].set_total_unfilled_size(1);
    });
    Restore(OrderPlant);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 2; }));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Executions()[1].ExecId, "E1-hasta-2");
    EXPECT_EQ(Executions()[1].Quantity, 1);
    EXPECT_EQ(Executions()[1].Price, 5001);
    EXPECT_TRUE(Rejections().empty());

    Cut(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionStale; }));
    EXPECT_EQ(session->Latest()->PositionQuantity, 2);
}

class RithmicBothPlantsOutageTest : public RithmicOutageTest, public ::testing::WithParamInterface<bool> {};

// Short 2 with its stop of 2; the link drops and the stop fills 1 meanwhile. The order plant comes
// back while the position is not read yet (the PnL plant still away, or back and slow to subscribe
// and to send its snapshot): the fill it reads moves the position to short 1, not confirmed; the stop
// keeps the 1 that is left instead of growing back to the old 2; the position read then confirms it.
TEST_P(RithmicBothPlantsOutageTest, ExitsWaitForThePositionToBeReadAgain) {
    const bool pnlBackFirst = GetParam();
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.KeepsPosition = true; });
    Start();
    Arm();
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Market, 0, 2));  // B1
    loopback.Gateway.Fill("B1", 2, 5000, "");
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == -2; }));
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Stop, 5002, 2, true));  // B2

    Cut(OrderPlant);
    Cut(PnlPlant);
    loopback.Gateway.Execute("B2", 1, 5002);
    if (pnlBackFirst) {
        // Logged in, its subscription and snapshot slow to come.
        loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
            s.Delays[400] = std::chrono::milliseconds(300);
            s.Delays[402] = std::chrono::milliseconds(300);
        });
        Restore(PnlPlant);
    }
    Restore(OrderPlant);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 2; }));  // the stop's fill, from the book
    ASSERT_TRUE(Eventually([&] { return !session->Refreshing(); }));
    ASSERT_EQ(loopback.Gateway.Book().size(), 1u);
    EXPECT_EQ(loopback.Gateway.Book()[0].total_unfilled_size(), 1);
    // Not read yet: the stop's fill heard from the book moves the position, shown as not confirmed.
    EXPECT_EQ(session->Latest()->PositionQuantity, -1);
    EXPECT_TRUE(session->Latest()->PositionStale);

    if (!pnlBackFirst) Restore(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == -1; }));
    ASSERT_TRUE(Settled());
    ASSERT_EQ(loopback.Gateway.Book().size(), 1u);
    EXPECT_EQ(loopback.Gateway.Book()[0].total_unfilled_size(), 1);
    EXPECT_EQ(Count(314), 0u);
    EXPECT_EQ(Faults(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Orden, RithmicBothPlantsOutageTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "PnlDeVueltaYLenta" : "PnlAunFuera";
                         });

struct UnclearBook {
    const char* Name;
    std::function<void(FakeRithmicGateway::Script&)> Outage;
};

void PrintTo(const UnclearBook& c, std::ostream* out) { *out << c.Name; }

class RithmicUnclearBookTest : public RithmicOutageTest, public ::testing::WithParamInterface<UnclearBook> {};

// Where the book read after the order plant came back cannot say what filled, the trader is told
// to check the broker.
TEST_P(RithmicUnclearBookTest, FillsTheBookCannotTellAreToldToBeChecked) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("E1", "QZV~1-1", true, false, 4990, 2)};
    });
    Start();
    Cut(OrderPlant);
    loopback.Gateway.Edit(GetParam().Outage);
    Restore(OrderPlant);
    ASSERT_TRUE(Eventually([&] { return !Rejections().empty(); }));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Rejections(), std::vector<std::string>{std::string(RithmicTradingSession::UnheardFillsText) + "ESZ5"});
    EXPECT_TRUE(Executions().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RithmicUnclearBookTest,
    ::testing::Values(UnclearBook{"OrdenQueYaNoFigura", [](FakeRithmicGateway::Script& s) { s.Book.clear(); }},
                      UnclearBook{"EjecutadaSinPrecioMedio",
                                  [](FakeRithmicGateway::Script& s) {
                                      s.Book[0].set_total_fill_size(1);
                                      s.Book[0].set_total_unfilled_size(1);
                                      s.Book[0].clear_avg_fill_price();
                                  }},
                      UnclearBook{"SinTamanoEjecutado",
                                  [](FakeRithmicGateway::Script& s) { s.Book[0].clear_total_fill_size(); }}),
    [](const ::testing::TestParamInfo<UnclearBook>& info) { return std::string(info.param.Name); });

// Both plants away, and the book read when the order plant is back cannot say what filled: while
// the PnL plant is still away close-all sends nothing and says why; once the position is read it
// closes that position.
TEST_F(RithmicOutageTest, CloseAllRefusesWhileThePositionCannotBeKnown) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book = {FakeRithmicGateway::OrderNotification("E1", "QZV~1-1", true, false, 4990, 2)};
    });
    Start();
    Arm();
    Cut(PnlPlant);
    Cut(OrderPlant);
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Book.clear();  // filled or cancelled meanwhile: the book cannot say
        s.Positions = {FakeRithmicGateway::Position(2, 2, 0, 4990)};
    });
    Restore(OrderPlant);
    ASSERT_TRUE(Eventually([&] { return !Rejections().empty(); }));
    ASSERT_TRUE(Settled());
    const std::string refusal = RefusalOf(session->CloseAllAsync());
    EXPECT_EQ(refusal, std::string(RithmicTradingSession::UnknownPositionText) + "ESZ5");
    EXPECT_EQ(Count(312), 0u);

    Restore(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 2 && !s.PositionStale; }));
    RunOnPool(session->CloseAllAsync());
    const auto closes = Requests<rti::RequestNewOrder>(312);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].transaction_type(), rti::RequestNewOrder::SELL);
    EXPECT_EQ(closes[0].quantity(), 2);
}

// A session opened while the PnL plant is away (another window, the program started again) has
// never read the position: close-all sends nothing and says why.
TEST_F(RithmicOutageTest, ASessionThatNeverReadThePositionRefusesToCloseAll) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Positions = {FakeRithmicGateway::Position(-1, 0, 1, 5000)}; });
    Start();
    Cut(PnlPlant);
    const auto later = RunOnPool(account->CreateSessionAsync(Es(), FakeRithmicGateway::Symbol, 5));
    RunOnPool(later->SetArmedAsync(true));
    EXPECT_FALSE(later->Latest()->PositionLoaded);
    const std::string refusal = RefusalOf(later->CloseAllAsync());
    EXPECT_EQ(refusal, std::string(RithmicTradingSession::UnknownPositionText) + "ESZ5");
    EXPECT_EQ(Count(312), 0u);
    Restore(PnlPlant);
    EXPECT_TRUE(Eventually([&] { return later->Latest()->PositionLoaded && later->Latest()->PositionQuantity == -1; }));
    RunOnPool(account->CloseSessionAsync(later));
}

// Short 2 with its stop of 2; a window opened while the PnL plant is away has never read the
// position: it shows it cannot be known, and its bracket's stop places no second stop beside the one
// that works.
TEST_F(RithmicOutageTest, AWindowOpenedWhileThePnlPlantIsAwayPlacesNoSecondStop) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.KeepsPosition = true; });
    Start();
    Arm();
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Market, 0, 2));  // B1
    loopback.Gateway.Fill("B1", 2, 5000, "");
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == -2; }));
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Stop, 5010, 2, true));  // B2
    ASSERT_TRUE(Settled());

    Cut(PnlPlant);
    const auto window = RunOnPool(account->CreateSessionAsync(Es(), FakeRithmicGateway::Symbol, 5));
    RunOnPool(window->SetArmedAsync(true));
    ASSERT_TRUE(Eventually([&] { return !window->Refreshing() && !window->FollowingPosition(); }));
    EXPECT_FALSE(window->Latest()->PositionLoaded);
    EXPECT_TRUE(window->Latest()->PositionUnknown);
    EXPECT_EQ(RunOnPool(window->PlaceAsync(Side::Buy, OrderKind::Stop, 5010, 1, true)).Quantity, 2);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Count(312), 2u);
    const auto book = loopback.Gateway.Book();
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0].total_unfilled_size(), 2);

    Restore(PnlPlant);
    ASSERT_TRUE(Eventually([&] { return window->Latest()->PositionLoaded && window->Latest()->PositionQuantity == -2; }));
    EXPECT_FALSE(window->Latest()->PositionUnknown);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(loopback.Gateway.Book().size(), 1u);
    EXPECT_EQ(Faults(), 0u);
    RunOnPool(account->CloseSessionAsync(window));
}

enum class UnreadBy { AwayAtTheStart, LostDuringTheRead, ReadRefused };

class RithmicUnreadPositionTest : public RithmicOutageTest, public ::testing::WithParamInterface<UnreadBy> {};

// The program starts again on short 2 with its stop of 2 working, and its first position read does
// not come back (the PnL plant away from the start, lost during the read, or the read refused): the
// position cannot be known, close-all sends nothing and says why, a bracket's stop places no second
// stop; once the plant's next login reads it, the stop is kept as it is.
TEST_P(RithmicUnreadPositionTest, TheStopFromBeforeIsKeptUntilThePositionIsRead) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Positions = {FakeRithmicGateway::Position(-2, 0, 2, 5000)};
        s.Book = {FakeRithmicGateway::OrderNotification("E1", "QZV-BE~1-1", true, true, 5010, 2)};
    });
    Open();
    switch (GetParam()) {
        case UnreadBy::AwayAtTheStart:
            Cut(PnlPlant);
            Start();
            break;
        case UnreadBy::LostDuringTheRead: {
            loopback.Gateway.HoldRequests(402);
            auto started = std::async(std::launch::async, [&] { return Start(); });
            ASSERT_TRUE(Eventually([&] { return loopback.Gateway.HeldRequests(402) == 1; }));
            Cut(PnlPlant);
            started.get();
            loopback.Gateway.ReleaseRequests(402);
            break;
        }
        case UnreadBy::ReadRefused:
            loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Errors[402] = {"4", "no"}; });
            Start();
            loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Errors.erase(402); });
            Cut(PnlPlant);
            break;
    }
    Arm();
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(session->Latest()->PositionUnknown);
    const std::string refusal = RefusalOf(session->CloseAllAsync());
    EXPECT_EQ(refusal, std::string(RithmicTradingSession::UnknownPositionText) + "ESZ5");
    EXPECT_EQ(RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Stop, 5010, 1, true)).Quantity, 2);
    ASSERT_TRUE(Settled());

    Restore(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == -2 && !s.PositionStale; }));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Count(312) + Count(314) + Count(316), 0u);
    const auto book = loopback.Gateway.Book();
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0].total_unfilled_size(), 2);
    EXPECT_EQ(Faults(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Casos, RithmicUnreadPositionTest,
                         ::testing::Values(UnreadBy::AwayAtTheStart, UnreadBy::LostDuringTheRead, UnreadBy::ReadRefused),
                         [](const ::testing::TestParamInfo<UnreadBy>& info) {
                             switch (info.param) {
                                 case UnreadBy::AwayAtTheStart: return "PnlFueraAlEmpezar";
                                 case UnreadBy::LostDuringTheRead: return "PnlPerdidaDuranteLaLectura";
                                 case UnreadBy::ReadRefused: return "LecturaRechazada";
                             }
                             return "";
                         });

class RithmicPnlOutageTest : public RithmicOutageTest, public ::testing::WithParamInterface<bool> {};

// A fill while the PnL plant was away: once it is back, the position is the gateway's and the exits
// follow it, whether the gateway's snapshot lists the contract or lists nothing for it.
TEST_P(RithmicPnlOutageTest, ThePositionIsReadAgainWhenThePnlPlantComesBack) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.KeepsPosition = GetParam(); });
    Start();
    Arm();
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 5000, 1));  // B1
    loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute("B1", 1, 5000).Fill);
    loopback.Gateway.Send(PnlPlant, FakeRithmicGateway::Position(1, 1, 0, 5000));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 1; }));
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Stop, 4990, 1, true));  // B2
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5010, 1));       // B3

    Cut(PnlPlant);
    loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute("B3", 1, 5010).Fill);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 2; }));
    // The fill moves the position the PnL plant cannot confirm.
    EXPECT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 0 && s.PositionStale; }));
    Restore(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 0 && !s.PositionStale; }));
    ASSERT_TRUE(Eventually([&] { return loopback.Gateway.Book().empty(); }));  // the stop followed
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.Orders->empty(); }));
    EXPECT_EQ(Faults(), 0u);
}

// While the PnL plant is away the fills heard on the order plant move the position, shown as not
// confirmed: close-all closes what they say, and once closed, nothing more.
TEST_F(RithmicOutageTest, WhileThePnlPlantIsAwayCloseAllClosesWhatTheFillsSay) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.KeepsPosition = true;
        s.MarketFillPrice = 4995;
    });
    Start();
    Arm();
    Cut(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionStale; }));
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5000, 1));  // B1
    loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute("B1", 1, 5000).Fill);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == -1 && s.PositionStale; }));
    EXPECT_EQ(session->Latest()->AveragePrice, 5000);

    RunOnPool(session->CloseAllAsync());
    const auto closes = Requests<rti::RequestNewOrder>(312);
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[1].transaction_type(), rti::RequestNewOrder::BUY);
    EXPECT_EQ(closes[1].quantity(), 1);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 0; }));
    RunOnPool(session->CloseAllAsync());
    EXPECT_EQ(Count(312), 2u);
    EXPECT_EQ(loopback.Gateway.CurrentPosition().Net, 0);

    Restore(PnlPlant);
    EXPECT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 0 && !s.PositionStale; }));
}

// The PnL plant goes between the two reports of one fill. A position update heard before the loss
// holds the fill already: its notice heard after it does not move the position again. A notice
// heard before the loss whose position update never came: the loss moves the position by it.
TEST_F(RithmicOutageTest, AFillAroundThePnlPlantsLossIsCountedOnce) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.KeepsPosition = true; });
    Start();
    Arm();
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5000, 1));  // B1
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4990, 1));   // B2
    const FakeRithmicGateway::Execution sold = loopback.Gateway.Execute("B1", 1, 5000);
    loopback.Gateway.Send(PnlPlant, *sold.Position);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == -1; }));
    Cut(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionStale; }));
    loopback.Gateway.Send(OrderPlant, sold.Fill);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 1; }));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(session->Latest()->PositionQuantity, -1);
    Restore(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return !s.PositionStale && s.PositionQuantity == -1; }));

    const FakeRithmicGateway::Execution bought = loopback.Gateway.Execute("B2", 1, 4990);
    loopback.Gateway.Send(OrderPlant, bought.Fill);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 2; }));
    EXPECT_EQ(session->Latest()->PositionQuantity, -1);  // the PnL plant has not told it yet
    Cut(PnlPlant);
    EXPECT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionStale && s.PositionQuantity == 0; }));
    Restore(PnlPlant);
    EXPECT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return !s.PositionStale && s.PositionQuantity == 0; }));
    EXPECT_EQ(Faults(), 0u);
}

// A fill heard just before the PnL plant's loss moves the position then; the position read at the
// plant's login counts it too, and that count is not taken for a fill still to be heard: the next
// fill whose position update is lost with the plant moves the position as well.
TEST_F(RithmicOutageTest, AFillAppliedAtThePnlPlantsLossIsNotAwaitedAgainAfterItsReturn) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.KeepsPosition = true; });
    Start();
    Arm();
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5000, 1));  // B1
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5001, 1));  // B2
    ASSERT_TRUE(Settled());
    const FakeRithmicGateway::Execution first = loopback.Gateway.Execute("B1", 1, 5000);
    loopback.Gateway.Send(OrderPlant, first.Fill);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 1; }));
    Cut(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionStale && s.PositionQuantity == -1; }));
    Restore(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return !s.PositionStale && s.PositionQuantity == -1; }));
    ASSERT_TRUE(Settled());

    const FakeRithmicGateway::Execution second = loopback.Gateway.Execute("B2", 1, 5001);
    loopback.Gateway.Send(OrderPlant, second.Fill);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 2; }));
    Cut(PnlPlant);
    EXPECT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionStale && s.PositionQuantity == -2; }));
    EXPECT_EQ(Faults(), 0u);
}

// Long 3 bought and 1 sold earlier in the day, long 2 carried across the change of trading day:
// the PnL plant's fill counts start again at 0. Counts that went back match nothing: when the PnL
// plant goes, the position is the 2 read, and the fills heard since move it from there.
TEST_F(RithmicOutageTest, FillCountsThatStartAgainWithANewDayMatchNothing) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.KeepsPosition = true;
        s.MarketFillPrice = 5000;
    });
    Start();
    Arm();
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Market, 0, 3));   // B1, fills at once
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5004, 1));  // B2
    loopback.Gateway.Fill("B2", 1, 5004, "");
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 2 && s.RealizedPoints == 4; }));
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 2; }));
    loopback.Gateway.StartDay();
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 2 && s.RealizedPoints == 0; }));
    ASSERT_TRUE(Settled());

    Cut(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionStale; }));
    EXPECT_EQ(session->Latest()->PositionQuantity, 2);
    EXPECT_FALSE(session->Latest()->PositionUnknown);
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5002, 1));  // B3
    loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute("B3", 1, 5002).Fill);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 1 && s.PositionStale; }));
    RunOnPool(session->CloseAllAsync());
    const auto orders = Requests<rti::RequestNewOrder>(312);
    EXPECT_EQ(orders.back().transaction_type(), rti::RequestNewOrder::SELL);
    EXPECT_EQ(orders.back().quantity(), 1);
    EXPECT_EQ(loopback.Gateway.CurrentPosition().Net, 0);
    Restore(PnlPlant);
    EXPECT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 0 && !s.PositionStale; }));
    EXPECT_EQ(Faults(), 0u);
}

// Long 2; the PnL plant goes, a sell of 1 is heard, the trading day changes while it is away and a
// buy of 3 is heard: the position read when it is back (long 4, with the new day's counts) holds
// every fill heard before it, so neither close-all nor the next outage counts one of them again.
TEST_F(RithmicOutageTest, ADayThatChangedWhileThePnlPlantWasAwayLeavesNoFillToCountAgain) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.KeepsPosition = true;
        s.MarketFillPrice = 5000;
    });
    Start();
    Arm();
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Market, 0, 2));  // B1, fills at once
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 2; }));
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 1; }));
    Cut(PnlPlant);
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5004, 1));  // B2
    loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute("B2", 1, 5004).Fill);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 1 && s.PositionStale; }));
    loopback.Gateway.StartDay();  // not heard: the PnL plant is away
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4996, 3));  // B3
    loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute("B3", 3, 4996).Fill);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 4 && s.PositionStale; }));
    ASSERT_EQ(loopback.Gateway.CurrentPosition(), (FakeRithmicGateway::PositionState{4, 3, 0, 4997, 0}));

    Restore(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 4 && !s.PositionStale; }));
    ASSERT_TRUE(Settled());
    Cut(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionStale; }));
    EXPECT_EQ(session->Latest()->PositionQuantity, 4);
    RunOnPool(session->CloseAllAsync());
    const auto orders = Requests<rti::RequestNewOrder>(312);
    EXPECT_EQ(orders.back().transaction_type(), rti::RequestNewOrder::SELL);
    EXPECT_EQ(orders.back().quantity(), 4);
    EXPECT_EQ(Faults(), 0u);
}

// Fills (side, contracts) of one account: before the PnL plant goes (its update, then its notice),
// while it is away before the trading day changes (the notice only), and after the change, whose
// notices come only after the position read at its login, which holds them. Close-all then closes
// the position read, or, where the fills heard cannot tell which of them that read holds, refuses.
struct UnseenDayChange {
    const char* Name;
    std::vector<std::pair<Side, int>> Before, Away, Late;
    std::optional<int> Closes;  // the close's size, signed; none: refused
    friend void PrintTo(const UnseenDayChange& c, std::ostream* os) { *os << c.Name; }
};

class RithmicUnseenDayChangeTest : public RithmicOutageTest, public ::testing::WithParamInterface<UnseenDayChange> {
protected:
    FakeRithmicGateway::Execution FillNew(Side side, int contracts) {
        RunOnPool(session->PlaceAsync(side, OrderKind::Limit, side == Side::Buy ? 4990 : 5010, contracts));
        return loopback.Gateway.Execute(loopback.Gateway.LastBasket(), contracts, side == Side::Buy ? 4990 : 5010);
    }
};

TEST_P(RithmicUnseenDayChangeTest, LateNoticesAfterAReadOfAnotherDaysCountsAreNotCountedAgain) {
    const UnseenDayChange& c = GetParam();
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.KeepsPosition = true; });
    Start();
    Arm();
    std::size_t heard = 0;
    for (const auto& [side, contracts] : c.Before) {
        const FakeRithmicGateway::Execution fill = FillNew(side, contracts);
        loopback.Gateway.Send(PnlPlant, *fill.Position);
        loopback.Gateway.Send(OrderPlant, fill.Fill);
        ASSERT_TRUE(Eventually([&] { return Executions().size() == heard + 1; }));
        ++heard;
        ASSERT_TRUE(Settled());
    }
    Cut(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionStale; }));
    for (const auto& [side, contracts] : c.Away) {
        loopback.Gateway.Send(OrderPlant, FillNew(side, contracts).Fill);
        ASSERT_TRUE(Eventually([&] { return Executions().size() == heard + 1; }));
        ++heard;
    }
    loopback.Gateway.StartDay();  // not heard: the PnL plant is away
    std::vector<rti::ExchangeOrderNotification> late;
    for (const auto& [side, contracts] : c.Late) late.push_back(FillNew(side, contracts).Fill);
    const int position = loopback.Gateway.CurrentPosition().Net;

    Restore(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes(
        [&](const TradingSnapshot& s) { return !s.PositionStale && s.PositionQuantity == position; }));
    for (const rti::ExchangeOrderNotification& notice : late) loopback.Gateway.Send(OrderPlant, notice);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == heard + late.size(); }));
    ASSERT_TRUE(Settled());
    const std::size_t placed = Count(312);
    const std::string refusal = RefusalOf(session->CloseAllAsync());
    const auto orders = Requests<rti::RequestNewOrder>(312);
    if (!c.Closes) {
        EXPECT_EQ(refusal, std::string(RithmicTradingSession::UnmatchedFillsText) + "ESZ5");
        EXPECT_EQ(orders.size(), placed);
    } else {
        ASSERT_EQ(orders.size(), placed + 1) << refusal;
        EXPECT_EQ(orders.back().transaction_type(), *c.Closes > 0 ? rti::RequestNewOrder::BUY : rti::RequestNewOrder::SELL);
        EXPECT_EQ(orders.back().quantity(), std::abs(*c.Closes));
        EXPECT_EQ(*c.Closes, -position);
    }
    EXPECT_EQ(Faults(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RithmicUnseenDayChangeTest,
    ::testing::Values(
        // The new day's counts went back: long 1 read as long 3.
        UnseenDayChange{"CountsThatWentBack", {{Side::Buy, 2}, {Side::Sell, 1}}, {}, {{Side::Buy, 2}}, -3},
        // Comparable with the last, but the position moved by more than they grew.
        UnseenDayChange{"AnOldDaysFillHeardWhileAway", {{Side::Buy, 2}}, {{Side::Sell, 1}}, {{Side::Buy, 3}}, -4},
        // The fills heard while away may be the old day's or in the new counts.
        UnseenDayChange{"FillsHeardOfEitherDay",
                        {{Side::Buy, 1}, {Side::Sell, 1}},
                        {{Side::Sell, 1}, {Side::Buy, 1}},
                        {{Side::Buy, 1}, {Side::Sell, 2}},
                        std::nullopt}),
    [](const ::testing::TestParamInfo<UnseenDayChange>& info) { return std::string(info.param.Name); });

// Another window's session starts while a fill's notice is on its way: its position read holds the
// fill, whose notice comes before its first book. Close-all closes the position read.
TEST_F(RithmicOutageTest, ANoticeBetweenANewSessionsReadAndItsFirstBookIsTheReads) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.KeepsPosition = true; });
    Start();
    Arm();
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4990, 1));  // B1
    ASSERT_TRUE(Settled());
    const FakeRithmicGateway::Execution fill = loopback.Gateway.Execute("B1", 1, 4990);
    loopback.Gateway.Send(PnlPlant, *fill.Position);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 1; }));
    ASSERT_TRUE(Settled());

    loopback.Gateway.HoldRequests(320);
    auto starting = std::async(std::launch::async, [&] {
        return RunOnPool(account->CreateSessionAsync(Es(), FakeRithmicGateway::Symbol, 5));
    });
    ASSERT_TRUE(Eventually([&] { return loopback.Gateway.HeldRequests(320) == 1; }));
    loopback.Gateway.Send(OrderPlant, fill.Fill);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 1; }));
    loopback.Gateway.ReleaseRequests(320);
    const auto other = starting.get();
    RunOnPool(other->SetArmedAsync(true));
    ASSERT_TRUE(Eventually([&] { return !other->Refreshing() && !other->FollowingPosition(); }));
    ASSERT_EQ(other->Latest()->PositionQuantity, 1);
    const std::size_t placed = Count(312);
    RunOnPool(other->CloseAllAsync());
    const auto orders = Requests<rti::RequestNewOrder>(312);
    ASSERT_EQ(orders.size(), placed + 1);
    EXPECT_EQ(orders.back().transaction_type(), rti::RequestNewOrder::SELL);
    EXPECT_EQ(orders.back().quantity(), 1);
    EXPECT_EQ(Faults(), 0u);
}

// A position read whole (the PnL plant's snapshot) that already holds a fill whose notice comes
// after it: the fill is not counted again, and close-all closes the position it says.
TEST_F(RithmicOutageTest, AFillAPositionReadWholeAlreadyHoldsIsNotCountedAgain) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.KeepsPosition = true;
        s.MarketFillPrice = 5000;
    });
    Start();
    Arm();
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Market, 0, 2));  // B1, fills at once
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 2; }));
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 1; }));
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5004, 1));  // B2
    ASSERT_TRUE(Settled());
    FakeRithmicGateway::Execution fill = loopback.Gateway.Execute("B2", 1, 5004);
    ASSERT_TRUE(fill.Position);
    fill.Position->set_is_snapshot(true);
    loopback.Gateway.Send(PnlPlant, *fill.Position);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 1; }));
    loopback.Gateway.Send(OrderPlant, fill.Fill);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 2; }));
    ASSERT_TRUE(Settled());
    const std::size_t placed = Count(312);
    RunOnPool(session->CloseAllAsync());
    const auto orders = Requests<rti::RequestNewOrder>(312);
    ASSERT_EQ(orders.size(), placed + 1);
    EXPECT_EQ(orders.back().transaction_type(), rti::RequestNewOrder::SELL);
    EXPECT_EQ(orders.back().quantity(), 1);
    EXPECT_EQ(Faults(), 0u);
}

// A position read whole that was taken before a fill the order plant already told (another
// session asked for it): the fill stays unmatched until a report counts it, so that when the PnL
// plant goes the next fill still moves the position.
TEST_F(RithmicOutageTest, APositionReadTakenBeforeAFillHeardLeavesThatFillToTheNextCount) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.KeepsPosition = true;
        s.MarketFillPrice = 5000;
    });
    Start();
    Arm();
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Market, 0, 2));  // B1, fills at once
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 2; }));
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 1; }));
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5004, 1));  // B2
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5004, 1));  // B3
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5006, 1));  // B4
    ASSERT_TRUE(Settled());
    const FakeRithmicGateway::Execution second = loopback.Gateway.Execute("B2", 1, 5004);
    loopback.Gateway.Send(PnlPlant, *second.Position);
    loopback.Gateway.Send(OrderPlant, second.Fill);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 2; }));
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 1; }));
    rti::InstrumentPnLPositionUpdate read = *second.Position;  // taken now, heard late
    read.set_is_snapshot(true);
    const FakeRithmicGateway::Execution third = loopback.Gateway.Execute("B3", 1, 5004);
    loopback.Gateway.Send(OrderPlant, third.Fill);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 3; }));
    loopback.Gateway.Send(PnlPlant, read);
    loopback.Gateway.Send(PnlPlant, *third.Position);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == 0; }));
    ASSERT_TRUE(Settled());

    Cut(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionStale; }));
    loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute("B4", 1, 5006).Fill);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 4; }));
    EXPECT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == -1 && s.PositionStale; }));
    EXPECT_EQ(loopback.Gateway.CurrentPosition().Net, -1);
    EXPECT_EQ(Faults(), 0u);
}

class RithmicWithoutFillCountsTest : public RithmicOutageTest, public ::testing::WithParamInterface<bool> {};

// Two windows' sessions of an account on a gateway that leaves the fill counts out; the PnL plant
// goes. A fill of an order one of them placed meanwhile is in no position read before: both move
// the position by it and go on knowing it.
TEST_F(RithmicOutageTest, AFillOfAnotherSessionsOrderPlacedWhileThePnlPlantIsAwayMovesThePosition) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.KeepsPosition = true;
        s.LeavesFillCountsOut = true;
    });
    Start();
    Arm();
    const auto window = RunOnPool(account->CreateSessionAsync(Es(), FakeRithmicGateway::Symbol, 5));
    Cut(PnlPlant);
    ASSERT_TRUE(Eventually([&] { return session->Latest()->PositionStale && window->Latest()->PositionStale; }));
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5002, 1));  // B1
    loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute("B1", 1, 5002).Fill);
    ASSERT_TRUE(Eventually([&] {
        for (const auto& s : {session, window})
            if (!s->Latest()->PositionUnknown && s->Latest()->PositionQuantity != -1) return false;
        return true;
    }));
    for (const auto& s : {session, window}) {
        EXPECT_FALSE(s->Latest()->PositionUnknown);
        EXPECT_EQ(s->Latest()->PositionQuantity, -1);
    }
    RunOnPool(account->CloseSessionAsync(window));
}

// A gateway that leaves the fill counts out. A bracketed market sell of 2 fills; when its position
// update comes first and its FILL after it, no count says whether the update held it: once the PnL
// plant goes, the position cannot be known (shown so), close-all says why, and nothing is resized
// from it, also when more fills are heard or a second bracket asks for a stop; once the position is
// read again the exits follow it.
// When the FILL comes first, the update after it holds it: the position is known, and the fill of
// an order placed while the PnL plant is away moves it.
TEST_P(RithmicWithoutFillCountsTest, AFillNoCountCanMatchLeavesThePositionUnknown) {
    const bool positionFirst = GetParam();
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.KeepsPosition = true;
        s.LeavesFillCountsOut = true;
        s.MarketOrdersWork = true;
    });
    Start();
    Arm();
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Market, 0, 2));  // B1
    const FakeRithmicGateway::Execution sold = loopback.Gateway.Execute("B1", 2, 5000);
    ASSERT_FALSE(sold.Position->has_fill_sell_qty());
    // Each heard before the other goes.
    for (const bool position : {positionFirst, !positionFirst}) {
        if (position) {
            loopback.Gateway.Send(PnlPlant, *sold.Position);
            ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == -2; }));
        } else {
            loopback.Gateway.Send(OrderPlant, sold.Fill);
            ASSERT_TRUE(Eventually([&] { return Executions().size() == 1; }));
        }
    }
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Stop, 5010, 2, true));  // B2
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4990, 2));       // B3
    ASSERT_TRUE(Settled());

    Cut(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionStale; }));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(session->Latest()->PositionQuantity, -2);
    EXPECT_EQ(session->Latest()->PositionUnknown, positionFirst);
    // A sell placed while the PnL plant is away: no report before it can hold its fill.
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5002, 1));  // B4
    loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute("B4", 1, 5002).Fill);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 2; }));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(session->Latest()->PositionQuantity, positionFirst ? -2 : -3);
    // Known or not, the stop grows with B4's own fill.
    EXPECT_EQ(loopback.Gateway.Book()[0].total_unfilled_size(), 3);
    const std::string refusal = RefusalOf(session->CloseAllAsync());
    if (positionFirst) {
        EXPECT_EQ(refusal, std::string(RithmicTradingSession::UnknownPositionText) + "ESZ5");
        EXPECT_EQ(Count(312), 4u);
        // The target fills 1 while the position cannot be known: nothing is resized from it.
        loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute("B3", 1, 4990).Fill);
        ASSERT_TRUE(Eventually([&] { return Executions().size() == 3; }));
        ASSERT_TRUE(Settled());
        // Another platform sets the stop to 1, and a second bracket asks for a stop of 2: the stop
        // took on B4's fill already, so nothing is left for it, and nothing is sized from the
        // position.
        loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
            s.Book[0].set_quantity(1);
            s.Book[0].set_total_unfilled_size(1);
        });
        session->RequestRefresh();
        ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.Orders->at(0).Quantity == 1; }));
        EXPECT_EQ(RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Stop, 5012, 2, true)).Quantity, 1);
        ASSERT_TRUE(Settled());
        EXPECT_EQ(Count(314), 1u);
        EXPECT_TRUE(session->Latest()->PositionUnknown);
        Restore(PnlPlant);
        ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == -2 && !s.PositionStale; }));
        EXPECT_FALSE(session->Latest()->PositionUnknown);
        ASSERT_TRUE(Eventually([&] {
            const auto book = loopback.Gateway.Book();
            return book.size() == 2 && book[0].total_unfilled_size() == 2 && book[1].total_unfilled_size() == 1;
        }));
    } else {
        EXPECT_EQ(refusal, "");
        const auto orders = Requests<rti::RequestNewOrder>(312);
        ASSERT_EQ(orders.size(), 5u);
        EXPECT_EQ(orders.back().transaction_type(), rti::RequestNewOrder::BUY);
        EXPECT_EQ(orders.back().quantity(), 3);
    }

    EXPECT_EQ(Faults(), 0u);
}

// A gateway that leaves the fill counts out; short 1 with its stop of 1, a second sell of 1 working.
// The PnL plant goes and that sell fills: no count can say whether the position read holds it, so
// the position cannot be known, but the program's own fill is known: the second bracket's stop asks
// for it and the stop that works takes it on (once: an ask with no fill heard grows nothing), so
// that at the stop the account ends flat.
TEST_F(RithmicOutageTest, AnEntrysOwnFillIsCoveredWhileThePositionCannotBeKnown) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.KeepsPosition = true;
        s.LeavesFillCountsOut = true;
    });
    Start();
    Arm();
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5000, 1));  // B1
    const FakeRithmicGateway::Execution first = loopback.Gateway.Execute("B1", 1, 5000);
    loopback.Gateway.Send(OrderPlant, first.Fill);  // heard before the position that holds it
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 1; }));
    loopback.Gateway.Send(PnlPlant, *first.Position);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == -1; }));
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Stop, 5010, 1, true));  // B2
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5002, 1));      // B3
    ASSERT_TRUE(Settled());

    Cut(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionStale; }));
    ASSERT_FALSE(session->Latest()->PositionUnknown);
    loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute("B3", 1, 5002).Fill);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionUnknown; }));
    ASSERT_EQ(loopback.Gateway.CurrentPosition().Net, -2);
    EXPECT_EQ(RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Stop, 5012, 1, true)).Quantity, 2);
    EXPECT_EQ(RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Stop, 5012, 1, true)).Quantity, 2);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Count(312), 3u);
    const auto book = loopback.Gateway.Book();
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0].total_unfilled_size(), 2);

    loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute("B2", book[0].total_unfilled_size(), 5010).Fill);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 3; }));
    EXPECT_EQ(loopback.Gateway.CurrentPosition().Net, 0);
    EXPECT_EQ(Faults(), 0u);
}

// The same with an unbracketed top-up: short 1 with its stop of 1, a second sell of 1 with no
// bracket. The PnL plant goes and that sell fills: nothing asks for a stop, yet the stop that works
// takes on the fill, so that at the stop the account ends flat.
TEST_F(RithmicOutageTest, ATopUpsOwnFillGrowsTheStopWhileThePositionCannotBeKnown) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.KeepsPosition = true;
        s.LeavesFillCountsOut = true;
    });
    Start();
    Arm();
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5000, 1));  // B1
    const FakeRithmicGateway::Execution first = loopback.Gateway.Execute("B1", 1, 5000);
    loopback.Gateway.Send(OrderPlant, first.Fill);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 1; }));
    loopback.Gateway.Send(PnlPlant, *first.Position);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionQuantity == -1; }));
    RunOnPool(session->PlaceAsync(Side::Buy, OrderKind::Stop, 5010, 1, true));  // B2
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5002, 1));      // B3
    ASSERT_TRUE(Settled());

    Cut(PnlPlant);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionStale; }));
    loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute("B3", 1, 5002).Fill);
    ASSERT_TRUE(SnapshotBecomes([](const TradingSnapshot& s) { return s.PositionUnknown; }));
    ASSERT_EQ(loopback.Gateway.CurrentPosition().Net, -2);
    ASSERT_TRUE(Settled());
    const auto book = loopback.Gateway.Book();
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0].total_unfilled_size(), 2);
    EXPECT_EQ(Count(314), 1u);
    EXPECT_TRUE(session->Latest()->PositionUnknown);

    loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute("B2", book[0].total_unfilled_size(), 5010).Fill);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 3; }));
    EXPECT_EQ(loopback.Gateway.CurrentPosition().Net, 0);
    EXPECT_EQ(Faults(), 0u);
}

// Two windows' sessions of an account on a gateway that leaves the fill counts out: short 1 with its
// stop of 1, placed in one window, a sell of 2 working from the other window and a sell of 1 from
// the stop's. The PnL plant goes and both sells fill, the second while the stop's resize for the
// first is still unanswered: the session that keeps the stop goes on keeping it, so the stop takes
// on both fills (4, the position) and no session resizes it from the size it had before; once the
// position is read again it stays at 4. Also when the stop's window was closed and opened again
// before (the stop is then the first session's that needs it).
enum class StopKeeper { FirstWindow, SecondWindow, SecondWindowOpenedAgain };

class RithmicTwoWindowsWithoutFillCountsTest : public RithmicOutageTest,
                                               public ::testing::WithParamInterface<StopKeeper> {};

TEST_P(RithmicTwoWindowsWithoutFillCountsTest, TheStopTakesOnBothWindowsEntryFillsWhileThePositionCannotBeKnown) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.KeepsPosition = true;
        s.LeavesFillCountsOut = true;
    });
    Start();
    Arm();
    std::atomic<int> windowFills = 0;
    std::shared_ptr<RithmicTradingSession> window;
    std::optional<boost::signals2::scoped_connection> windowReports;
    const auto open = [&] {
        window = RunOnPool(account->CreateSessionAsync(Es(), FakeRithmicGateway::Symbol, 5));
        RunOnPool(window->SetArmedAsync(true));
        windowReports.emplace(window->ExecutionReported([&](const ExecutionReport&) { ++windowFills; }));
    };
    open();
    const auto settled = [&] {
        return Eventually([&] {
            for (const auto& s : {session, window})
                if (s->Refreshing() || s->FollowingPosition()) return false;
            return true;
        });
    };
    RunOnPool(session->PlaceAsync(Side::Sell, OrderKind::Limit, 5000, 1));  // B1
    const FakeRithmicGateway::Execution first = loopback.Gateway.Execute("B1", 1, 5000);
    loopback.Gateway.Send(OrderPlant, first.Fill);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 1 && windowFills == 1; }));
    loopback.Gateway.Send(PnlPlant, *first.Position);
    ASSERT_TRUE(Eventually([&] {
        return session->Latest()->PositionQuantity == -1 && window->Latest()->PositionQuantity == -1;
    }));
    const bool windowPlaces = GetParam() != StopKeeper::FirstWindow;
    RunOnPool((windowPlaces ? window : session)->PlaceAsync(Side::Buy, OrderKind::Stop, 5010, 1, true));  // B2
    if (GetParam() == StopKeeper::SecondWindowOpenedAgain) {
        ASSERT_TRUE(settled());
        RunOnPool(account->CloseSessionAsync(window));
        windowReports.reset();
        windowFills = 1;
        open();
        ASSERT_TRUE(Eventually([&] { return window->Latest()->PositionQuantity == -1; }));
    }
    RunOnPool((windowPlaces ? session : window)->PlaceAsync(Side::Sell, OrderKind::Limit, 5002, 2));  // B3
    RunOnPool((windowPlaces ? window : session)->PlaceAsync(Side::Sell, OrderKind::Limit, 5002, 1));  // B4
    ASSERT_TRUE(settled());

    Cut(PnlPlant);
    ASSERT_TRUE(Eventually([&] { return session->Latest()->PositionStale && window->Latest()->PositionStale; }));
    loopback.Gateway.HoldRequests(314);
    loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute("B3", 2, 5002).Fill);
    ASSERT_TRUE(Eventually([&] { return loopback.Gateway.HeldRequests(314) == 1; }));
    loopback.Gateway.Send(OrderPlant, loopback.Gateway.Execute("B4", 1, 5002).Fill);
    ASSERT_TRUE(Eventually([&] { return Executions().size() == 3 && windowFills == 3; }));
    // The session that does not keep the stop decides nothing from the fill (or asks for a resize).
    ASSERT_TRUE(Eventually([&] {
        return !session->FollowingPosition() || !window->FollowingPosition() || loopback.Gateway.HeldRequests(314) > 1;
    }));
    loopback.Gateway.ReleaseRequests(314);
    ASSERT_TRUE(settled());
    ASSERT_EQ(loopback.Gateway.CurrentPosition().Net, -4);
    const auto stopSize = [&] {
        const auto book = loopback.Gateway.Book();
        const auto stop = std::find_if(book.begin(), book.end(), [](const auto& o) { return o.basket_id() == "B2"; });
        return stop == book.end() ? 0 : stop->total_unfilled_size();
    };
    EXPECT_EQ(stopSize(), 4);
    EXPECT_TRUE(session->Latest()->PositionUnknown);

    Restore(PnlPlant);
    ASSERT_TRUE(Eventually([&] {
        for (const auto& s : {session, window})
            if (s->Latest()->PositionStale || s->Latest()->PositionQuantity != -4) return false;
        return true;
    }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(stopSize(), 4);
    EXPECT_EQ(loopback.Gateway.Book().size(), 1u);
    EXPECT_EQ(Faults(), 0u);
    RunOnPool(account->CloseSessionAsync(window));
}

INSTANTIATE_TEST_SUITE_P(Ventana, RithmicTwoWindowsWithoutFillCountsTest,
                         ::testing::Values(StopKeeper::FirstWindow, StopKeeper::SecondWindow,
                                           StopKeeper::SecondWindowOpenedAgain),
                         [](const ::testing::TestParamInfo<StopKeeper>& info) {
                             switch (info.param) {
                             case StopKeeper::FirstWindow: return "LaPrimeraVentana";
                             case StopKeeper::SecondWindow: return "LaSegundaVentana";
                             default: return "LaSegundaVentanaAbiertaDeNuevo";
                             }
                         });

INSTANTIATE_TEST_SUITE_P(Orden, RithmicWithoutFillCountsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "PosicionPrimero" : "EjecucionPrimero";
                         });

INSTANTIATE_TEST_SUITE_P(Instantanea, RithmicPnlOutageTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ListaElContrato" : "NoListaNada";
                         });

}  // namespace

}  // namespace rithmic_trading_session_outage_test
