// The exits of an Interactive Brokers position against the loopback gateway, which fills orders in
// part or whole in each wire order and reduces one-cancels-all groups as the real one does: one
// protective stop per position across exit groups, the cover looked at again when the gateway
// changes an exit, a new session bringing the exits it finds to the position, a close-all that
// takes the exits with it at the gateway, working market orders, partial exit fills heard
// position-first, and every refusal told with its order.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Brokers/Ib/IbTradingSession.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsFrames.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FakeTws/FakeTwsOrderDesk.h"
#include "Support/FakeTws/IbLoopbackRouting.h"
#include "Support/ManualClock.h"
#include "Support/RunAwaitable.h"

namespace ib_exit_orders_test {

using namespace vc::test::ib_loopback;
using vc::core::brokers::Order;
using vc::core::brokers::OrderKind;
using vc::core::brokers::Side;
using vc::test::Eventually;
using vc::test::FakeOrder;
using vc::test::FakeTwsFrames;
using vc::test::RunAwaitable;
using Wire = vc::test::FakeTwsOrderDesk::Wire;

// The desk's working order of this id.
std::optional<FakeOrder> AtDesk(const Routing& r, int orderId) {
    for (const FakeOrder& o : r.desk.Working())
        if (o.OrderId == orderId) return o;
    return std::nullopt;
}

int RemainingAtDesk(const Routing& r, int orderId) {
    const auto o = AtDesk(r, orderId);
    return o ? vc::test::FakeTwsOrderDesk::Remaining(*o) : 0;
}

// Contracts of the program's protective stops working at the desk.
int ProtectiveCover(const Routing& r) {
    int cover = 0;
    for (const FakeOrder& o : r.desk.Working())
        if (o.OrderRef.starts_with("QZV-BE")) cover += vc::test::FakeTwsOrderDesk::Remaining(o);
    return cover;
}

std::unique_ptr<IbTradingSession> ArmedAt(Routing& r, int position) {
    if (position != 0) r.desk.SetPosition(position, 4500, false);
    auto session = r.Open();
    EXPECT_TRUE(Eventually([&] { return session->Latest() && session->Latest()->PositionLoaded; }));
    EXPECT_TRUE(Eventually([&] { return session->Latest()->PositionQuantity == position; }));
    RunAwaitable(session->SetArmedAsync(true));
    return session;
}

Order Placed(Routing& r, IbTradingSession& s, Side side, OrderKind kind, double price, int quantity,
             bool protective = false) {
    const Order order = RunAwaitable(s.PlaceAsync(side, kind, price, quantity, protective));
    EXPECT_TRUE(Eventually([&] { return AtDesk(r, order.OrderId).has_value(); }));
    return order;
}

bool PositionIs(IbTradingSession& s, int quantity) {
    return Eventually([&] { return s.Latest()->PositionQuantity == quantity; });
}

// An own order that an earlier session placed, working at the desk.
FakeOrder LeftOver(int id, const std::string& action, const std::string& type, int quantity, double price,
                   const std::string& ref, const std::string& group) {
    FakeOrder o;
    o.OrderId = id;
    o.Contract = EsContract();
    o.Action = action;
    o.OrderType = type;
    o.TotalQuantity = std::to_string(quantity);
    (type == "LMT" ? o.LmtPrice : o.AuxPrice) = FakeTwsFrames::Num(price);
    o.OrderRef = ref;
    o.OcaGroup = group;
    o.OcaType = group.empty() ? 0 : 2;
    o.ClientId = 7;
    o.PermId = 880000 + id;
    return o;
}

// Long 2 with its exits, a target fills 1 (the next exits start a new group), a second entry fills:
// the second bracket's stop, from the same panel or another window's on the account and
// contract, brings the one stop to the position instead of adding a second.
TEST(IbExitOrdersTest, ASecondBracketsStopBringsThePositionsOneStopToItsSize) {
    for (const bool otherWindow : {false, true}) {
        SCOPED_TRACE(otherWindow ? "another window" : "the same panel");
        Routing r;
        auto session = ArmedAt(r, 2);
        auto other = ArmedAt(r, 2);
        const Order target = Placed(r, *session, Side::Sell, OrderKind::Limit, 4510, 2);
        const Order stop = Placed(r, *session, Side::Sell, OrderKind::Stop, 4490, 2, true);
        ASSERT_EQ(r.desk.Execute(target.OrderId, 1, 4510), 1);
        ASSERT_TRUE(PositionIs(*session, 1) && PositionIs(*other, 1));
        ASSERT_TRUE(Eventually([&] { return RemainingAtDesk(r, stop.OrderId) == 1; }));
        const Order entry = Placed(r, *session, Side::Buy, OrderKind::Limit, 4495, 1);
        r.desk.Execute(entry.OrderId, 1, 4495);
        ASSERT_TRUE(PositionIs(*session, 2) && PositionIs(*other, 2));
        ASSERT_TRUE(Eventually([&] { return WorkingCount(*other) == 2; }));

        // The panel's top-up: a stop and a target for the whole position. The target that works
        // covers it already: the second one goes, so that the two never sell more than it.
        IbTradingSession& topUp = otherWindow ? *other : *session;
        const Order second = RunAwaitable(topUp.PlaceAsync(Side::Sell, OrderKind::Stop, 4488, 2, true));
        const Order secondTarget = RunAwaitable(topUp.PlaceAsync(Side::Sell, OrderKind::Limit, 4512, 2));
        EXPECT_EQ(second.OrderId, stop.OrderId);
        ASSERT_TRUE(Flush(r));
        EXPECT_TRUE(Eventually([&] { return RemainingAtDesk(r, stop.OrderId) == 2; }));
        EXPECT_EQ(ProtectiveCover(r), 2);
        EXPECT_TRUE(Eventually([&] {
            return RemainingAtDesk(r, target.OrderId) == 2 && !AtDesk(r, secondTarget.OrderId);
        })) << RemainingAtDesk(r, target.OrderId) << " + " << RemainingAtDesk(r, secondTarget.OrderId);
    }
}

// Long 2 with a target and a stop; the target fills 1 (later exits start a new group) and a buy
// brings the position back to 2. A sell limit of 2, from this panel or another window's, goes into
// a group of its own beside the first target's 1: it is brought within the position as it is
// placed, so that a trade through both before any session hears more leaves the account flat.
TEST(IbExitOrdersTest, AnExitBesideAnotherGroupsTargetIsBroughtWithinThePositionAsItIsPlaced) {
    for (const bool otherWindow : {false, true}) {
        SCOPED_TRACE(otherWindow ? "another window" : "the same panel");
        Routing r;
        auto session = ArmedAt(r, 2);
        std::unique_ptr<IbTradingSession> other = otherWindow ? ArmedAt(r, 2) : nullptr;
        const Order target = Placed(r, *session, Side::Sell, OrderKind::Limit, 4510, 2);
        const Order stop = Placed(r, *session, Side::Sell, OrderKind::Stop, 4490, 2, true);
        ASSERT_EQ(r.desk.Execute(target.OrderId, 1, 4510), 1);
        ASSERT_TRUE(PositionIs(*session, 1));
        const Order entry = Placed(r, *session, Side::Buy, OrderKind::Limit, 4495, 1);
        ASSERT_EQ(r.desk.Execute(entry.OrderId, 1, 4495), 1);
        ASSERT_TRUE(PositionIs(*session, 2) && (!other || PositionIs(*other, 2)));
        ASSERT_TRUE(Eventually([&] { return RemainingAtDesk(r, stop.OrderId) == 2; }));
        ASSERT_TRUE(Heard(r, otherWindow ? 2 : 1));

        const Order exit = RunAwaitable((otherWindow ? *other : *session).PlaceAsync(Side::Sell, OrderKind::Limit, 4510, 2));
        ASSERT_TRUE(Heard(r, otherWindow ? 2 : 1));
        const std::string firstGroup = AtDesk(r, target.OrderId)->OcaGroup;
        const auto placements = r.Requests(3);
        ASSERT_TRUE(std::any_of(placements.begin(), placements.end(), [&](const auto& q) {
            return q.Fields.at(1) == std::to_string(exit.OrderId) &&
                   std::any_of(q.Fields.begin(), q.Fields.end(), [&](const std::string& field) {
                       return field.starts_with("QZV-") && field != firstGroup;
                   });
        })) << "the exit went into no group of its own";
        EXPECT_LE(RemainingAtDesk(r, target.OrderId) + RemainingAtDesk(r, exit.OrderId), 2);
        r.desk.TradeAt(4510);
        EXPECT_EQ(r.desk.Position(), 0);
        EXPECT_TRUE(Eventually([&] { return r.desk.Working().empty(); }));
        EXPECT_TRUE(r.desk.Faults().empty());
    }
}

// The gateway changes the size of an own exit: with no fill on its way the stop is brought back to
// the position; when a fill of its group made the change (reduce with block), told before or after
// the change, the stop is never grown back, and the position report that follows finds it right.
TEST(IbExitOrdersTest, TheCoverIsLookedAtAgainWhenTheGatewayChangesAnExit) {
    for (const auto& [fillInTheGroup, wire] :
         {std::pair{false, Wire::StatusFirst}, {true, Wire::StatusFirst}, {true, Wire::GroupFirst}}) {
        SCOPED_TRACE(!fillInTheGroup ? "no fill" : wire == Wire::GroupFirst ? "the group told first" : "a fill in the group");
        Routing r;
        r.desk.Add(LeftOver(40, "SELL", "STP", 2, 4490, "QZV-BE", "QZV-1-1-1"));
        r.desk.Add(LeftOver(41, "SELL", "LMT", 2, 4510, "QZV", "QZV-1-1-1"));
        auto session = ArmedAt(r, 2);
        ASSERT_TRUE(Eventually([&] { return WorkingCount(*session) == 2; }));
        ASSERT_TRUE(Flush(r));
        const std::size_t sent = r.PlacedQuantities(40).size();
        if (fillInTheGroup) {
            r.desk.Execute(41, 1, 4510, wire);
            ASSERT_TRUE(PositionIs(*session, 1));
            ASSERT_TRUE(Flush(r));
            EXPECT_EQ(RemainingAtDesk(r, 40), 1);
            for (std::size_t i = sent; i < r.PlacedQuantities(40).size(); ++i)
                EXPECT_EQ(r.PlacedQuantities(40)[i], "1");
        } else {
            r.desk.ChangeSize(40, 1);
            ASSERT_TRUE(Eventually([&] { return r.PlacedQuantities(40).size() > sent; }));
            EXPECT_EQ(r.PlacedQuantities(40).back(), "2");
        }
        EXPECT_TRUE(r.desk.Faults().empty());
    }
}

// Short 3 with the stop of 3 in one exit group and the targets of two brackets (1 and 1) each in a
// group of its own: the stop fills 2, and the targets together stay within the short 1 that is left
// (in whichever wire order the fill is told; the farther target goes).
TEST(IbExitOrdersTest, ThePositionShrinksAndTheTargetsOfTwoGroupsTogetherStayWithinIt) {
    for (const Wire wire : {Wire::PositionFirst, Wire::StatusFirst, Wire::ExecutionFirst}) {
        SCOPED_TRACE(static_cast<int>(wire));
        Routing r;
        r.desk.Add(LeftOver(40, "BUY", "STP", 3, 4510, "QZV-BE", "QZV-1-1-1"));
        r.desk.Add(LeftOver(41, "BUY", "LMT", 1, 4485, "QZV", "QZV-1-1-2"));
        r.desk.Add(LeftOver(42, "BUY", "LMT", 1, 4480, "QZV", "QZV-1-1-3"));
        auto session = ArmedAt(r, -3);
        ASSERT_TRUE(Eventually([&] { return WorkingCount(*session) == 3; }));
        ASSERT_TRUE(Flush(r));
        r.desk.Execute(40, 2, 4510, wire);
        ASSERT_TRUE(PositionIs(*session, -1));
        ASSERT_TRUE(Flush(r));
        EXPECT_TRUE(Eventually([&] { return !AtDesk(r, 42) && RemainingAtDesk(r, 41) == 1 && RemainingAtDesk(r, 40) == 1; }))
            << "targets at the desk: " << RemainingAtDesk(r, 41) << " + " << RemainingAtDesk(r, 42);
        EXPECT_TRUE(r.desk.Faults().empty());
    }
}

// What a new session finds (the session that placed the exits went: a link drop, a switch, a
// window closed), brought to the position once it has the position and the open orders: on a
// flat account the exits go and an entry placed while flat stays; on a smaller position the
// exits shrink to it. Orders of another contract month or another account are left alone.
TEST(IbExitOrdersTest, ANewSessionBringsTheExitsItFindsToThePosition) {
    const struct {
        const char* Name;
        int Position;
        std::vector<FakeOrder> Found;
        std::vector<int> Cancelled;
        std::vector<std::pair<int, int>> Remaining;
    } cases[] = {
        {"flat",
         0,
         {LeftOver(40, "SELL", "STP", 2, 4490, "QZV-BE", "QZV-1-1-1"),
          LeftOver(41, "SELL", "LMT", 2, 4510, "QZV", "QZV-1-1-1"), LeftOver(42, "BUY", "LMT", 1, 4480, "QZV", "")},
         {40, 41},
         {{42, 1}}},
        {"long 1 of 3",
         1,
         {LeftOver(40, "SELL", "STP", 3, 4500.25, "QZV-BE", "QZV-1-1-1"),
          LeftOver(41, "SELL", "LMT", 3, 4510, "QZV", "QZV-1-1-1")},
         {},
         {{40, 1}, {41, 1}}},
        {"short 1 of 3",
         -1,
         {LeftOver(40, "BUY", "STP", 3, 4510, "QZV-BE", "QZV-1-1-2"),
          LeftOver(41, "BUY", "LMT", 3, 4490, "QZV", "QZV-1-1-2")},
         {},
         {{40, 1}, {41, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Routing r;
        for (const FakeOrder& o : c.Found) r.desk.Add(o);
        FakeOrder otherMonth = LeftOver(43, "SELL", "STP", 2, 4490, "QZV-BE", "QZV-2-1-1");
        otherMonth.Contract.ConId = EsConId + 1;
        r.desk.Add(otherMonth);
        FakeOrder otherAccount = LeftOver(44, "SELL", "LMT", 2, 4510, "QZV", "QZV-3-1-1");
        otherAccount.Account = "DU222222";
        r.desk.Add(otherAccount);
        if (c.Position != 0) r.desk.SetPosition(c.Position, 4500, false);
        auto session = r.Open();  // not armed: exits follow the position all the same
        ASSERT_TRUE(Eventually([&] { return session->Latest() && session->Latest()->PositionLoaded; }));
        for (int id : c.Cancelled) EXPECT_TRUE(Eventually([&] { return !AtDesk(r, id); })) << id;
        for (const auto& [id, remaining] : c.Remaining)
            EXPECT_TRUE(Eventually([&] { return RemainingAtDesk(r, id) == remaining; })) << id;
        ASSERT_TRUE(Flush(r));
        EXPECT_TRUE(AtDesk(r, 43).has_value());
        EXPECT_EQ(RemainingAtDesk(r, 44), 2);
        EXPECT_EQ(r.desk.Working().size(), c.Remaining.size() + 2);
        EXPECT_TRUE(r.desk.Faults().empty());
    }
}

// The close waits (the market is closed) and the session goes; the gateway fills it in two parts
// and takes from the stop and the target what each part filled: the account ends flat with nothing
// working, though no session was there to see it.
TEST(IbExitOrdersTest, TheCloseTakesTheExitsWithItAtTheGatewayWhateverTheSession) {
    Routing r;
    auto session = ArmedAt(r, 2);
    const Order target = Placed(r, *session, Side::Sell, OrderKind::Limit, 4510, 2);
    const Order stop = Placed(r, *session, Side::Sell, OrderKind::Stop, 4490, 2, true);
    RunAwaitable(session->CloseAllAsync());
    ASSERT_TRUE(Eventually([&] { return WorkingMarketOrder(r) != 0; }));
    const int close = WorkingMarketOrder(r);
    EXPECT_EQ(AtDesk(r, close)->OcaGroup, AtDesk(r, stop.OrderId)->OcaGroup);
    RunAwaitable(session->DisposeAsync());
    session.reset();

    r.desk.Execute(close, 1, 4505);
    EXPECT_EQ(RemainingAtDesk(r, stop.OrderId), 1);
    EXPECT_EQ(RemainingAtDesk(r, target.OrderId), 1);
    r.desk.Execute(close, 1, 4505);
    EXPECT_EQ(r.desk.Position(), 0);
    EXPECT_TRUE(r.desk.Working().empty());
}

// A position without exits: the close waits, and a bracket's stop and target go out meanwhile (an
// entry filled); the session goes, the close fills, and the stop and the target go with it.
TEST(IbExitOrdersTest, ExitsPlacedWhileTheCloseWaitsGoWithIt) {
    Routing r;
    auto session = ArmedAt(r, -1);
    RunAwaitable(session->CloseAllAsync());
    ASSERT_TRUE(Eventually([&] { return WorkingMarketOrder(r) != 0; }));
    const int close = WorkingMarketOrder(r);
    const Order stop = Placed(r, *session, Side::Buy, OrderKind::Stop, 4510, 1, true);
    const Order target = Placed(r, *session, Side::Buy, OrderKind::Limit, 4490, 1);
    EXPECT_EQ(AtDesk(r, stop.OrderId)->OcaGroup, AtDesk(r, close)->OcaGroup);
    EXPECT_EQ(AtDesk(r, target.OrderId)->OcaGroup, AtDesk(r, close)->OcaGroup);
    RunAwaitable(session->DisposeAsync());
    session.reset();
    r.desk.Execute(close, 1, 4500);
    EXPECT_EQ(r.desk.Position(), 0);
    EXPECT_TRUE(r.desk.Working().empty());
}

// The close waits and the price falls through the stop, which fills the whole position first: the
// gateway cancels the close of its group, and that is no refusal of the close (the account is
// flat, nothing is told).
TEST(IbExitOrdersTest, AStopThatTakesThePositionBeforeTheCloseIsNoRefusedClose) {
    Routing r;
    auto session = ArmedAt(r, 2);
    Refusals said(*session);
    Placed(r, *session, Side::Sell, OrderKind::Limit, 4510, 2);
    Placed(r, *session, Side::Sell, OrderKind::Stop, 4490, 2, true);
    RunAwaitable(session->CloseAllAsync());
    ASSERT_TRUE(Eventually([&] { return WorkingMarketOrder(r) != 0; }));
    EXPECT_EQ(r.desk.TradeAt(4489).size(), 1u);  // the stop; the market is closed
    ASSERT_TRUE(PositionIs(*session, 0));
    EXPECT_TRUE(Eventually([&] { return r.desk.Working().empty() && WorkingCount(*session) == 0; }));
    ASSERT_TRUE(Flush(r));
    EXPECT_TRUE(said.Texts().empty()) << said.Texts().front();
}

// A market order that waits at the gateway (the market is closed) is listed while it works, and
// close-all on the flat account cancels it: it never fills later.
TEST(IbExitOrdersTest, AWorkingMarketOrderIsListedAndCloseAllCancelsIt) {
    Routing r;
    auto session = ArmedAt(r, 0);
    const Order entry = Placed(r, *session, Side::Buy, OrderKind::Market, 0, 1);
    ASSERT_TRUE(Eventually([&] { return WorkingCount(*session) == 1; }));
    EXPECT_EQ(session->Latest()->Orders->at(0).OrderId, entry.OrderId);
    EXPECT_EQ(session->Latest()->Orders->at(0).Kind, OrderKind::Market);
    RunAwaitable(session->CloseAllAsync());
    ASSERT_TRUE(Eventually([&] { return r.CancelRequested(entry.OrderId); }));
    EXPECT_TRUE(Eventually([&] { return r.desk.Working().empty() && WorkingCount(*session) == 0; }));
    r.desk.SetMarket(true, 4500);
    EXPECT_TRUE(r.desk.TradeAt(4500).empty());
    EXPECT_EQ(r.desk.Position(), 0);
}

// Every request written on the link so far has reached the desk (a look-up answered behind them),
// whatever the sessions are doing.
bool Written(Routing& r) {
    static std::atomic<int> lastRequest{75000};
    const int request = ++lastRequest;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    boost::signals2::scoped_connection heard = r.link->ContractDetailsEnded.connect([ended, request](std::int32_t id) {
        if (id == request) *ended = true;
    });
    vc::ibkr::TwsContract contract;
    contract.ConId = EsConId;
    r.link->RequestContractDetails(request, contract);
    return Eventually([&] { return ended->load(); });
}

// Long 2 with a target and a stop; the target fills 1 (later exits start a new group), a buy
// brings the position back to 2, and with the market closed a sell of 1 waits in the new group (at
// market, or a limit at the price the market opens at), sent from this panel, from another window
// on the account, or left by a session that went (the closing one found it). Close-all cancels the
// waiting sell and leaves nothing outside the close's group: at the open only the close fills, and
// the account ends flat with nothing working.
TEST(IbExitOrdersTest, CloseAllBesideAWaitingExitOfAnotherGroupEndsFlat) {
    enum class From { ThisPanel, AnotherWindow, AnEarlierSession };
    for (const OrderKind kind : {OrderKind::Market, OrderKind::Limit}) {
        for (const From from : {From::ThisPanel, From::AnotherWindow, From::AnEarlierSession}) {
            SCOPED_TRACE(kind == OrderKind::Market ? "at market" : "a limit");
            SCOPED_TRACE(from == From::ThisPanel ? "this panel" : from == From::AnotherWindow ? "another window" : "an earlier session");
            Routing r;
            auto session = ArmedAt(r, 2);
            auto other = ArmedAt(r, 2);
            const Order target = Placed(r, *session, Side::Sell, OrderKind::Limit, 4510, 2);
            const Order stop = Placed(r, *session, Side::Sell, OrderKind::Stop, 4490, 2, true);
            ASSERT_EQ(r.desk.Execute(target.OrderId, 1, 4510), 1);
            ASSERT_TRUE(PositionIs(*session, 1) && PositionIs(*other, 1));
            const Order entry = Placed(r, *session, Side::Buy, OrderKind::Limit, 4495, 1);
            ASSERT_EQ(r.desk.Execute(entry.OrderId, 1, 4495), 1);
            ASSERT_TRUE(PositionIs(*session, 2) && PositionIs(*other, 2));
            const Order waiting = Placed(r, from == From::ThisPanel ? *session : *other, Side::Sell, kind,
                                         kind == OrderKind::Market ? 0 : 4500, 1);
            ASSERT_NE(AtDesk(r, waiting.OrderId)->OcaGroup, AtDesk(r, stop.OrderId)->OcaGroup);
            const std::string stopGroup = AtDesk(r, stop.OrderId)->OcaGroup;
            if (from == From::AnEarlierSession) {
                session.reset();
                other.reset();
                session = ArmedAt(r, 2);
            }
            ASSERT_TRUE(Eventually([&] { return WorkingCount(*session) == 3; }));

            // The market opens once the close is at the desk, before any session hears of it: what
            // close-all sent until then is all the desk has.
            const int sessions = other ? 2 : 1;
            auto held = std::make_shared<std::atomic<int>>(0);
            std::promise<void> release;
            std::shared_future<void> released = release.get_future().share();
            r.desk.OnPlaced([&r, held, released](const FakeOrder& placed) {
                if (placed.OrderType == "MKT")
                    r.fanOut->Post([held, released](vc::core::brokers::IbOrderRouter&) {
                        ++*held;
                        released.wait();
                    });
            });
            auto closed = std::async(std::launch::async, [&] { RunAwaitable(session->CloseAllAsync()); });
            const bool heldBack = Eventually([&] { return held->load() == sessions; }) && Written(r);
            EXPECT_FALSE(AtDesk(r, waiting.OrderId));
            const int close = WorkingMarketOrder(r);
            for (const FakeOrder& o : r.desk.Working()) EXPECT_EQ(o.OcaGroup, stopGroup) << o.OrderId;
            r.desk.SetMarket(true, 4500);
            r.desk.TradeAt(4500);
            release.set_value();
            closed.get();
            r.desk.OnPlaced(nullptr);
            ASSERT_TRUE(heldBack);
            ASSERT_NE(close, 0);
            EXPECT_EQ(r.desk.Position(), 0);
            EXPECT_TRUE(Eventually([&] { return r.desk.Working().empty(); }));
            EXPECT_TRUE(r.desk.Faults().empty());
        }
    }
}

// The market orders the program sent (placeOrder requests of type MKT), by id, with their size.
std::vector<std::pair<int, std::string>> MarketOrdersSent(const Routing& r) {
    std::vector<std::pair<int, std::string>> sent;
    for (const vc::test::FakeRequest& q : r.Requests(3)) {
        if (q.Fields.size() <= 18 || q.Fields[18] != "MKT") continue;
        const int id = std::stoi(q.Fields[1]);
        if (std::none_of(sent.begin(), sent.end(), [&](const auto& s) { return s.first == id; }))
            sent.emplace_back(id, q.Fields[17]);
    }
    return sent;
}

// Long 2 with a target and a stop; the market is closed and a market order of the program waits
// (a buy of 1 from this panel or another window, or the close of an earlier close-all). The
// market opens as close-all is pressed:
// the waiting order fills when its cancel reaches the gateway (told in each wire order), or is
// cancelled. The close takes the position those fills leave, so that the account ends flat with
// nothing working.
TEST(IbExitOrdersTest, CloseAllClosesThePositionTheWaitingMarketOrdersLeave) {
    const struct {
        const char* Name;
        bool WaitingClose;  // else a buy of 1
        bool FromAnotherWindow;
        bool FillsAtItsCancel;
        Wire Told;
        std::vector<std::string> Closes;  // the market orders close-all sends, by size
    } cases[] = {
        {"a buy that fills at its cancel, its status first", false, false, true, Wire::StatusFirst, {"3"}},
        {"a buy that fills at its cancel, the position first", false, false, true, Wire::PositionFirst, {"3"}},
        {"a buy that fills at its cancel, the execution first", false, false, true, Wire::ExecutionFirst, {"3"}},
        {"another window's buy that fills at its cancel", false, true, true, Wire::StatusFirst, {"3"}},
        {"a buy cancelled", false, false, false, Wire::StatusFirst, {"2"}},
        {"the close before, filled at its cancel", true, false, true, Wire::StatusFirst, {}},
        {"the close before, cancelled", true, false, false, Wire::StatusFirst, {"2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Routing r;
        auto session = ArmedAt(r, 2);
        auto other = ArmedAt(r, 2);
        Placed(r, *session, Side::Sell, OrderKind::Limit, 4510, 2);
        Placed(r, *session, Side::Sell, OrderKind::Stop, 4490, 2, true);
        int waiting = 0;
        if (c.WaitingClose) {
            RunAwaitable(session->CloseAllAsync());
            ASSERT_TRUE(Eventually([&] { return (waiting = WorkingMarketOrder(r)) != 0; }));
        } else {
            waiting = Placed(r, c.FromAnotherWindow ? *other : *session, Side::Buy, OrderKind::Market, 0, 1).OrderId;
        }
        ASSERT_TRUE(Eventually([&] { return WorkingCount(*session) == 3; }));
        if (c.FillsAtItsCancel) r.desk.FillBeforeItsCancel(waiting, 4500, c.Told);
        r.desk.SetMarket(true, 4500);

        RunAwaitable(session->CloseAllAsync());
        EXPECT_TRUE(Eventually([&] { return r.desk.Position() == 0 && r.desk.Working().empty(); }))
            << "posición " << r.desk.Position() << ", " << r.desk.Working().size() << " órdenes vivas";
        ASSERT_TRUE(Flush(r));
        std::vector<std::string> closes;
        for (const auto& [id, size] : MarketOrdersSent(r))
            if (id != waiting) closes.push_back(size);
        EXPECT_EQ(closes, c.Closes);
        EXPECT_TRUE(PositionIs(*session, 0));
        EXPECT_TRUE(r.desk.Faults().empty()) << r.desk.Faults().front();
    }
}

// Short 2 with its stop and target; with the market closed the trader buys 4 to turn the
// position. Another client's sell makes the position short 3: the stop and the target follow it,
// and the buy keeps the trader's 4, outside the exits' group (a fill of its own takes nothing from
// them at the gateway). It fills: the account is long 1, as the trader's sizes say, and the short's
// exits go.
TEST(IbExitOrdersTest, AnOrderThatTurnsThePositionKeepsItsSizeAndIsNoExit) {
    Routing r;
    auto session = ArmedAt(r, -2);
    const Order stop = Placed(r, *session, Side::Buy, OrderKind::Stop, 4510, 2, true);
    const Order target = Placed(r, *session, Side::Buy, OrderKind::Limit, 4490, 2);
    const Order turn = Placed(r, *session, Side::Buy, OrderKind::Limit, 4480, 4);
    EXPECT_EQ(AtDesk(r, turn.OrderId)->OcaGroup, "");
    EXPECT_FALSE(AtDesk(r, stop.OrderId)->OcaGroup.empty());

    r.desk.ExternalFill("SLD", 1, 4495);
    ASSERT_TRUE(PositionIs(*session, -3));
    EXPECT_TRUE(Eventually([&] { return RemainingAtDesk(r, stop.OrderId) == 3 && RemainingAtDesk(r, target.OrderId) == 3; }));
    // The gateway's echoes of the two resizes have been heard and looked at.
    ASSERT_TRUE(Heard(r, 1) && Heard(r, 1));
    EXPECT_EQ(r.PlacedQuantities(turn.OrderId), std::vector<std::string>{"4"});

    ASSERT_EQ(r.desk.Execute(turn.OrderId, 4, 4480), 4);
    EXPECT_TRUE(PositionIs(*session, 1));
    EXPECT_TRUE(Eventually([&] { return r.desk.Working().empty(); }));
    EXPECT_EQ(r.desk.Position(), 1);
    EXPECT_TRUE(r.desk.Faults().empty()) << r.desk.Faults().front();
}

// Short 3 with its stop; a buy of 4 turns the position, placed by this session or found working
// by a new one. It fills 1, 2, then its last: the stop follows the short to 2 and goes at flat, and
// the buy keeps the trader's 4 (3, then 1 left) until the account is long 1.
TEST(IbExitOrdersTest, AnOrderThatTurnsThePositionKeepsItsSizeThroughItsOwnFills) {
    for (const bool found : {false, true}) {
        SCOPED_TRACE(found ? "found by a new session" : "placed here");
        Routing r;
        int stop = 40;
        int turn = 41;
        if (found) {
            r.desk.Add(LeftOver(stop, "BUY", "STP", 3, 4510, "QZV-BE", "QZV-1-1-1"));
            r.desk.Add(LeftOver(turn, "BUY", "LMT", 4, 4480, "QZV", ""));
        }
        auto session = ArmedAt(r, -3);
        if (found) {
            ASSERT_TRUE(Eventually([&] { return WorkingCount(*session) == 2; }));
        } else {
            stop = Placed(r, *session, Side::Buy, OrderKind::Stop, 4510, 3, true).OrderId;
            turn = Placed(r, *session, Side::Buy, OrderKind::Limit, 4480, 4).OrderId;
        }
        ASSERT_TRUE(Flush(r));

        ASSERT_EQ(r.desk.Execute(turn, 1, 4480), 1);
        ASSERT_TRUE(PositionIs(*session, -2));
        EXPECT_TRUE(Eventually([&] { return RemainingAtDesk(r, stop) == 2; }));
        ASSERT_TRUE(Flush(r));
        EXPECT_EQ(RemainingAtDesk(r, turn), 3);

        ASSERT_EQ(r.desk.Execute(turn, 2, 4480), 2);
        ASSERT_TRUE(PositionIs(*session, 0));
        EXPECT_TRUE(Eventually([&] { return !AtDesk(r, stop); }));
        ASSERT_TRUE(Flush(r));
        EXPECT_EQ(RemainingAtDesk(r, turn), 1);

        ASSERT_EQ(r.desk.Execute(turn, 1, 4480), 1);
        EXPECT_TRUE(PositionIs(*session, 1));
        EXPECT_EQ(r.desk.Position(), 1);
        for (const std::string& sent : r.PlacedQuantities(turn)) EXPECT_EQ(sent, "4");
        EXPECT_TRUE(r.desk.Faults().empty()) << r.desk.Faults().front();
    }
}

// Long 2 with a target and a stop of 2; the target fills 1. Whichever the gateway tells first (the
// position, the order status or the execution), the target keeps its last contract working and
// the stop covers the one left; no change asks a size at or below what has filled.
TEST(IbExitOrdersTest, APartialExitFillKeepsTheRestWorkingInEveryWireOrder) {
    for (const Wire wire : {Wire::PositionFirst, Wire::StatusFirst, Wire::ExecutionFirst}) {
        SCOPED_TRACE(static_cast<int>(wire));
        Routing r;
        auto session = ArmedAt(r, 2);
        const Order target = Placed(r, *session, Side::Sell, OrderKind::Limit, 4510, 2);
        const Order stop = Placed(r, *session, Side::Sell, OrderKind::Stop, 4490, 2, true);
        r.desk.Execute(target.OrderId, 1, 4510, wire);
        ASSERT_TRUE(PositionIs(*session, 1));
        ASSERT_TRUE(Flush(r));
        EXPECT_TRUE(Eventually([&] { return RemainingAtDesk(r, target.OrderId) == 1; }));
        EXPECT_TRUE(Eventually([&] { return RemainingAtDesk(r, stop.OrderId) == 1; }));
        EXPECT_TRUE(Eventually([&] {
            return WorkingCount(*session) == 2 && session->Latest()->Orders->at(0).Quantity == 1 &&
                   session->Latest()->Orders->at(1).Quantity == 1;
        }));
        EXPECT_TRUE(r.desk.Faults().empty()) << r.desk.Faults().front();
    }
}

// An entry refused at once and then a close refused for the same reason: each refusal is told,
// with its order.
TEST(IbExitOrdersTest, EveryRefusalIsToldWithItsOrder) {
    Routing r;
    auto session = ArmedAt(r, 0);
    Refusals said(*session);
    const auto market = [](const FakeOrder& o) { return o.OrderType == "MKT"; };
    r.desk.RefuseNext(market, {201, "Order rejected - reason:The market is closed"});
    const Order entry = RunAwaitable(session->PlaceAsync(Side::Buy, OrderKind::Market, 0, 1));
    ASSERT_TRUE(Eventually([&] { return said.Texts().size() == 1; }));
    r.desk.SetPosition(2, 4500, true);
    ASSERT_TRUE(PositionIs(*session, 2));
    r.desk.RefuseNext(market, {201, "Order rejected - reason:The market is closed"});
    RunAwaitable(session->CloseAllAsync());
    ASSERT_TRUE(Eventually([&] { return said.Texts().size() == 2; }));
    const std::vector<std::string> texts = said.Texts();
    EXPECT_TRUE(texts[0].starts_with("IBKR rechazó la orden #" + std::to_string(entry.OrderId) + " en ES: "))
        << texts[0];
    EXPECT_TRUE(texts[1].starts_with("IBKR rechazó el cierre #")) << texts[1];
    EXPECT_NE(texts[0], texts[1]);
    EXPECT_NE(texts[1].find("The market is closed"), std::string::npos);
}

// A session of the account's position (long 2 unless told) on a clock that moves only when the
// test moves it.
std::unique_ptr<IbTradingSession> ArmedOnClock(Routing& r, const std::shared_ptr<vc::test::ManualClock>& clock,
                                               int position = 2) {
    r.desk.SetPosition(position, 4500, false);
    auto session = std::make_unique<IbTradingSession>(r.link, r.fanOut, "DU111111", 7, EsConId, EsInstrument(), 5, clock);
    r.link->RefreshPositions();
    EXPECT_TRUE(Eventually([&] { return session->Latest() && session->Latest()->PositionQuantity == position; }));
    RunAwaitable(session->SetArmedAsync(true));
    return session;
}

// The clock passes every wait of the sessions (the echo window, the poll's timeout): each polls
// the open orders once, looking first at what waited, and hears the answers. False when they did
// not in time.
bool PollAfterTheWindow(Routing& r, vc::test::ManualClock& clock, int sessions) {
    const std::uint64_t waits = clock.Waits();
    clock.Advance(std::chrono::seconds(11));
    // Each session's timer has taken its tick and waits for the next one; then the ticks have run
    // and what they asked is answered and heard.
    const auto next = clock.Now() + vc::core::brokers::IbTradingActor::ExternalOrdersPollInterval;
    return clock.AwaitWaiters(waits, next, static_cast<std::size_t>(sessions)) && Heard(r, sessions);
}

// TWS ends the position's protective stop on its own (a day order at the session's end), heard
// live or, while its link to the broker was down, found gone from the lists: the position left
// without its stop is told, once on the connection however many windows trade the account. A stop
// another window cancelled, or that a fill of its group took with the position, is not told; one
// that filled in part before TWS cancelled the rest is.
TEST(IbExitOrdersTest, AStopTheGatewayEndedIsToldAsAPositionWithoutItsStop) {
    Routing r;
    const auto clock = std::make_shared<vc::test::ManualClock>();
    auto session = ArmedOnClock(r, clock);
    auto other = ArmedOnClock(r, clock);
    Refusals here(*session);
    Refusals elsewhere(*other);
    const auto told = [&] {
        std::vector<std::string> texts = here.Texts();
        for (const std::string& text : elsewhere.Texts()) texts.push_back(text);
        return texts;
    };
    const auto lost = [](const Order& stop) {
        return "IBKR canceló el stop de protección #" + std::to_string(stop.OrderId) +
               " en ES: la posición de 2 contratos queda sin stop";
    };
    const auto bothList = [&](std::size_t n) {
        return Eventually([&] { return WorkingCount(*session) == n && WorkingCount(*other) == n; });
    };
    // Another window cancels the stop.
    const Order first = Placed(r, *session, Side::Sell, OrderKind::Stop, 4490, 2, true);
    ASSERT_TRUE(bothList(1));
    RunAwaitable(other->CancelAsync(first.OrderId));
    ASSERT_TRUE(bothList(0));
    ASSERT_TRUE(PollAfterTheWindow(r, *clock, 2));
    EXPECT_TRUE(told().empty()) << told().front();
    // The target fills the position whole, its group told first: the stop goes with it.
    const Order target = Placed(r, *session, Side::Sell, OrderKind::Limit, 4510, 2);
    Placed(r, *session, Side::Sell, OrderKind::Stop, 4490, 2, true);
    ASSERT_EQ(r.desk.Execute(target.OrderId, 2, 4510, Wire::GroupFirst), 2);
    ASSERT_TRUE(PositionIs(*session, 0) && PositionIs(*other, 0));
    ASSERT_TRUE(PollAfterTheWindow(r, *clock, 2));
    EXPECT_TRUE(told().empty()) << told().front();
    // Long 2 again: TWS cancels its stop.
    const Order entry = Placed(r, *session, Side::Buy, OrderKind::Limit, 4500, 2);
    ASSERT_EQ(r.desk.Execute(entry.OrderId, 2, 4500), 2);
    ASSERT_TRUE(PositionIs(*session, 2) && PositionIs(*other, 2));
    const Order third = Placed(r, *session, Side::Sell, OrderKind::Stop, 4490, 2, true);
    ASSERT_TRUE(bothList(1));
    r.desk.CancelOnItsOwn(third.OrderId);
    ASSERT_TRUE(bothList(0));
    ASSERT_TRUE(PollAfterTheWindow(r, *clock, 2));
    EXPECT_EQ(told(), std::vector<std::string>{lost(third)});
    // A new stop, which TWS cancels unheard: two polls that do not list it, and the window.
    const Order fourth = Placed(r, *session, Side::Sell, OrderKind::Stop, 4488, 2, true);
    ASSERT_TRUE(bothList(1));
    r.desk.CancelOnItsOwn(fourth.OrderId, false);
    for (int i = 0; i < 6 && told().size() < 2; ++i) ASSERT_TRUE(PollAfterTheWindow(r, *clock, 2));
    ASSERT_TRUE(PollAfterTheWindow(r, *clock, 2));
    EXPECT_EQ(told(), (std::vector<std::string>{lost(third), lost(fourth)}));
    // A stop that fills in part, and TWS cancels the rest: its own fill took nothing from it.
    const Order fifth = Placed(r, *session, Side::Sell, OrderKind::Stop, 4486, 2, true);
    ASSERT_TRUE(bothList(1));
    ASSERT_EQ(r.desk.Execute(fifth.OrderId, 1, 4486), 1);
    ASSERT_TRUE(PositionIs(*session, 1) && PositionIs(*other, 1));
    r.desk.CancelOnItsOwn(fifth.OrderId);
    ASSERT_TRUE(bothList(0));
    ASSERT_TRUE(PollAfterTheWindow(r, *clock, 2));
    EXPECT_EQ(told(), (std::vector<std::string>{lost(third), lost(fourth),
                                                "IBKR canceló el stop de protección #" + std::to_string(fifth.OrderId) +
                                                    " en ES: la posición de 1 contrato queda sin stop"}));
    EXPECT_EQ(ProtectiveCover(r), 0);
}

// Long 2 with a stop and a target of one group; the target fills 1, and the panel closes. The
// session of the panel opened again finds the fill in the orders it lists; TWS then cancels the
// stop: the fill before the session opened took nothing from it, and the position without its
// stop is told.
TEST(IbExitOrdersTest, AFillBeforeTheSessionOpenedTookNothingFromAStopTwsCancelsLater) {
    Routing r;
    const auto clock = std::make_shared<vc::test::ManualClock>();
    auto first = ArmedOnClock(r, clock);
    const Order target = Placed(r, *first, Side::Sell, OrderKind::Limit, 4510, 2);
    const Order stop = Placed(r, *first, Side::Sell, OrderKind::Stop, 4490, 2, true);
    ASSERT_EQ(r.desk.Execute(target.OrderId, 1, 4510), 1);
    ASSERT_TRUE(PositionIs(*first, 1));
    ASSERT_TRUE(Eventually([&] { return RemainingAtDesk(r, stop.OrderId) == 1; }));
    RunAwaitable(first->DisposeAsync());
    first.reset();

    auto reopened = std::make_unique<IbTradingSession>(r.link, r.fanOut, "DU111111", 7, EsConId, EsInstrument(), 5, clock);
    Refusals said(*reopened);
    Reports reports(*reopened);
    r.link->RefreshPositions();
    ASSERT_TRUE(Eventually([&] { return reopened->Latest() && reopened->Latest()->PositionQuantity == 1; }));
    ASSERT_TRUE(Eventually([&] { return WorkingCount(*reopened) == 2 && reports.Ids().size() == 1; }));
    RunAwaitable(reopened->SetArmedAsync(true));
    r.desk.CancelOnItsOwn(stop.OrderId);
    ASSERT_TRUE(Eventually([&] { return WorkingCount(*reopened) == 1; }));
    ASSERT_TRUE(PollAfterTheWindow(r, *clock, 1));
    EXPECT_EQ(said.Texts(), std::vector<std::string>{"IBKR canceló el stop de protección #" +
                                                     std::to_string(stop.OrderId) +
                                                     " en ES: la posición de 1 contrato queda sin stop"});
    EXPECT_EQ(ProtectiveCover(r), 0);
}

// Short 1; while the gateway's link to the broker is down a sell of 2 and a buy of 1 fill. Once it
// is back the position report shows short 2 and the day's executions list both fills: together
// they are what the report moved, and close-all buys 2.
TEST(IbExitOrdersTest, FillsOfBothSidesFoundOnTheBrokersReturnAreThoseThePositionShows) {
    Routing r;
    auto session = ArmedAt(r, -1);
    Reports reports(*session);
    const Order sell = Placed(r, *session, Side::Sell, OrderKind::Limit, 4505, 2);
    const Order buy = Placed(r, *session, Side::Buy, OrderKind::Limit, 4490, 1);
    r.fake.SendError(-1, 1100, "Connectivity between IB and Trader Workstation has been lost.");
    ASSERT_TRUE(Eventually([&] { return !r.link->LinkToBrokerUp(); }));
    ASSERT_EQ(r.desk.Execute(sell.OrderId, 2, 4505, Wire::StatusFirst, false), 2);
    ASSERT_EQ(r.desk.Execute(buy.OrderId, 1, 4490, Wire::StatusFirst, false), 1);
    r.fake.SendError(-1, 1102, "Connectivity between IB and Trader Workstation has been restored - data maintained.");
    ASSERT_TRUE(PositionIs(*session, -2));
    ASSERT_TRUE(Eventually([&] { return reports.Ids().size() == 2; }));
    ASSERT_TRUE(Heard(r, 1));
    r.desk.SetMarket(true, 4500);
    RunAwaitable(session->CloseAllAsync());
    ASSERT_TRUE(Flush(r));
    EXPECT_TRUE(Eventually([&] { return r.desk.Position() == 0; })) << r.desk.Position();
    ASSERT_TRUE(Flush(r));
    EXPECT_EQ(r.desk.Position(), 0);
    EXPECT_TRUE(PositionIs(*session, 0));
}

// What the session lists as still to fill of its order, 0 when not listed.
int RemainingOf(IbTradingSession& s, int orderId) {
    if (!s.Latest()) return 0;
    for (const Order& o : *s.Latest()->Orders)
        if (o.OrderId == orderId) return o.Quantity;
    return 0;
}

// Long 3 with a target of 3 and a buy limit of 1; while the gateway's link to the broker is down
// the buy fills and the target fills 1. Once it is back the position report still shows long 3,
// the orders listed tell the target's fill before the day's executions list both fills: those
// fills are what the report counted, and close-all, from this panel or another window's, sells 3.
// The link may go and come back once more before the close.
TEST(IbExitOrdersTest, FillsOfBothSidesTheReportCountedLeaveTheCloseAtThePosition) {
    struct Case {
        bool otherWindow;
        bool lostAgain;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << (c.otherWindow ? "another window" : "the same panel")
                                        << (c.lostAgain ? ", the link lost again" : ""));
        Routing r;
        auto session = ArmedAt(r, 3);
        auto other = ArmedAt(r, 3);
        const Order target = Placed(r, *session, Side::Sell, OrderKind::Limit, 4510, 3);
        const Order topUp = Placed(r, *session, Side::Buy, OrderKind::Limit, 4495, 1);
        ASSERT_TRUE(Eventually([&] { return WorkingCount(*session) == 2 && WorkingCount(*other) == 2; }));
        ASSERT_TRUE(Heard(r, 2));
        Reports here(*session);
        Reports elsewhere(*other);
        r.fake.SendError(-1, 1100, "Connectivity between IB and Trader Workstation has been lost.");
        ASSERT_TRUE(Eventually([&] { return !r.link->LinkToBrokerUp(); }));
        ASSERT_EQ(r.desk.Execute(topUp.OrderId, 1, 4495, Wire::StatusFirst, false), 1);
        ASSERT_EQ(r.desk.Execute(target.OrderId, 1, 4510, Wire::StatusFirst, false), 1);
        r.desk.HoldExecutionLists();
        for (int back = 0; back < (c.lostAgain ? 2 : 1); ++back) {
            if (back > 0) {
                r.fake.SendError(-1, 1100, "Connectivity between IB and Trader Workstation has been lost.");
                ASSERT_TRUE(Eventually([&] { return !r.link->LinkToBrokerUp(); }));
            }
            r.fake.SendError(-1, 1102,
                             "Connectivity between IB and Trader Workstation has been restored - data maintained.");
            ASSERT_TRUE(Eventually([&] { return r.link->LinkToBrokerUp() && r.desk.HeldLists() >= 2; }));
            ASSERT_TRUE(Flush(r));
            ASSERT_TRUE(Heard(r, 2));
        }
        ASSERT_TRUE(Eventually([&] { return RemainingOf(*session, target.OrderId) == 2; }));
        r.desk.AnswerHeldLists();
        ASSERT_TRUE(Eventually([&] { return here.Ids().size() == 2 && elsewhere.Ids().size() == 2; }));
        ASSERT_TRUE(Heard(r, 2));
        ASSERT_EQ(r.desk.Position(), 3);
        ASSERT_EQ(session->Latest()->PositionQuantity, 3);
        r.desk.SetMarket(true, 4500);
        RunAwaitable((c.otherWindow ? *other : *session).CloseAllAsync());
        ASSERT_TRUE(Flush(r));
        EXPECT_TRUE(Eventually([&] { return r.desk.Position() == 0; })) << r.desk.Position();
        ASSERT_TRUE(Flush(r));
        EXPECT_EQ(r.desk.Position(), 0);
        EXPECT_TRUE(PositionIs(*session, 0) && PositionIs(*other, 0));
    }
}

// Short 1 with its stop and target; with the market closed a sell limit 2 works beside a buy at
// market of 1, which joins the stop's group. The market opens through both: the sell grows the
// short to 3 and the buy's fill takes its 1 from the stop and the target (reduce with block)
// before the stop could grow. Whichever way the gateway tells it, live or found in the lists once
// its link to the broker is back, and whichever window placed the buy, the short 2 that is left
// gets its stop again, at its price, once on the connection, with nothing told as lost.
TEST(IbExitOrdersTest, AStopTheGroupTookAheadOfTheGrowthIsPlacedAgainForThePositionLeft) {
    struct Case {
        Wire wire;
        bool otherWindow;
        bool live;
        bool listsLate = false;  // the day's executions are answered only after the echo window
    };
    for (const Case& c : {Case{Wire::StatusFirst, false, true}, Case{Wire::GroupFirst, true, true},
                          Case{Wire::PositionFirst, false, true}, Case{Wire::ExecutionFirst, true, true},
                          Case{Wire::StatusFirst, true, false}, Case{Wire::StatusFirst, true, false, true}}) {
        SCOPED_TRACE(testing::Message() << "wire " << static_cast<int>(c.wire) << (c.otherWindow ? ", other window" : "")
                                        << (c.live ? "" : ", link to the broker down")
                                        << (c.listsLate ? ", executions answered late" : ""));
        Routing r;
        const auto clock = std::make_shared<vc::test::ManualClock>();
        auto session = ArmedOnClock(r, clock, -1);
        auto other = ArmedOnClock(r, clock, -1);
        Refusals here(*session);
        Refusals elsewhere(*other);
        const Order stop = Placed(r, *session, Side::Buy, OrderKind::Stop, 4510, 1, true);
        const Order target = Placed(r, *session, Side::Buy, OrderKind::Limit, 4480, 1);
        Placed(r, *session, Side::Sell, OrderKind::Limit, 4505, 2);
        r.desk.SetMarket(false, 4500);
        IbTradingSession& closer = c.otherWindow ? *other : *session;
        const Order buy = RunAwaitable(closer.PlaceAsync(Side::Buy, OrderKind::Market, 0, 1));
        ASSERT_TRUE(Eventually([&] { return AtDesk(r, buy.OrderId).has_value(); }));
        ASSERT_EQ(AtDesk(r, buy.OrderId)->OcaGroup, AtDesk(r, stop.OrderId)->OcaGroup);
        ASSERT_TRUE(Eventually([&] { return WorkingCount(*session) == 4 && WorkingCount(*other) == 4; }));
        ASSERT_TRUE(Flush(r));

        if (!c.live) {
            r.fake.SendError(-1, 1100, "Connectivity between IB and Trader Workstation has been lost.");
            ASSERT_TRUE(Eventually([&] { return !r.link->LinkToBrokerUp(); }));
        }
        if (c.listsLate) r.desk.HoldExecutionLists();
        r.desk.SetMarket(true, 4505);
        ASSERT_EQ(r.desk.TradeAt(4505, c.wire, c.live).size(), 2u);
        ASSERT_FALSE(AtDesk(r, stop.OrderId) || AtDesk(r, target.OrderId));
        if (!c.live)
            r.fake.SendError(-1, 1102,
                             "Connectivity between IB and Trader Workstation has been restored - data maintained.");
        ASSERT_TRUE(PositionIs(*session, -2) && PositionIs(*other, -2));
        if (c.listsLate) {
            ASSERT_TRUE(Eventually([&] { return r.desk.HeldLists() >= 2; }));
            ASSERT_TRUE(PollAfterTheWindow(r, *clock, 2));
            r.desk.AnswerHeldLists();
        }

        const auto stops = [&] {
            std::vector<FakeOrder> found;
            for (const FakeOrder& o : r.desk.Working())
                if (o.OrderRef.starts_with("QZV-BE")) found.push_back(o);
            return found;
        };
        // The sessions' polls, which also drop what the lists no longer hold.
        for (int i = 0; i < 4 && ProtectiveCover(r) != 2; ++i) ASSERT_TRUE(PollAfterTheWindow(r, *clock, 2));
        ASSERT_TRUE(Eventually([&] { return ProtectiveCover(r) == 2; })) << ProtectiveCover(r);
        ASSERT_TRUE(Flush(r));
        ASSERT_TRUE(Heard(r, 2));
        const std::vector<FakeOrder> placed = stops();
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0].Action, "BUY");
        EXPECT_EQ(placed[0].OrderType, "STP");
        EXPECT_EQ(std::stod(placed[0].AuxPrice), 4510);
        EXPECT_EQ(vc::test::FakeTwsOrderDesk::Remaining(placed[0]), 2);
        // With the link down the growth of the stop and the target reached the gateway after their
        // end: those refusals are told, and nothing else.
        for (Refusals* said : {&here, &elsewhere}) {
            std::vector<std::string> texts = said->Texts();
            std::erase_if(texts, [&](const std::string& text) {
                return !c.live && text.starts_with("IBKR rechazó modificar la orden #");
            });
            EXPECT_TRUE(texts.empty()) << texts.front();
        }
        EXPECT_TRUE(r.desk.Faults().empty()) << r.desk.Faults().front();
    }
}

}  // namespace ib_exit_orders_test
