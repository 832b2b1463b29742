/*
 * Drives a simulated trading session through its asynchronous operations and its quotes, and
 * checks what it refuses, publishes and reports. An accepted change replaces the latest snapshot
 * and raises an event, and fills add execution reports, which a recorder collects in order of
 * arrival. Orders wait for a later quote to fill, so the tests place first and quote afterwards.
 * Two tests cover event order, with a subscriber that calls back and with two competing threads.
 * The last one joins session, bracket plans, break-even watch, chart lines and strategy ledger in
 * a single trade.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Core/Brokers/BracketHelpers.h"
#include "Core/Brokers/BracketLegs.h"
#include "Core/Brokers/BracketPlans.h"
#include "Core/Brokers/BreakEvenWatchFactory.h"
#include "Core/Brokers/OrderRefusedException.h"
#include "Core/Brokers/Sim/SimulatedTradingSession.h"
#include "Core/Brokers/StrategyLedger.h"
#include "Core/Brokers/TradingLines.h"
#include "Core/Common/TimeZones.h"
#include "Support/RunAwaitable.h"

using namespace vc::core::brokers;
using vc::test::RunAwaitable;

namespace {

// One tick of one contract is worth 0.25 * 5 = 1.25 dollars; the badge amounts further down follow
// from this.
vc::core::market::Instrument Micro() {
    vc::core::market::Instrument instrument;
    instrument.Symbol = "MES";
    instrument.TickSize = 0.25;
    instrument.PointValue = 5;
    return instrument;
}

// What a session raised, in order.
struct Recorder {
    // Both handlers capture this, so a Recorder has to stay at one address while it is connected.
    // The lock is needed because events may arrive on different trading threads.
    explicit Recorder(ITradingSession& session)
        : snapshots_(session.SnapshotChanged([this](const TradingSnapshotPtr& s) {
              std::lock_guard lock(mutex);
              Snapshots.push_back(s);
          })),
          reports_(session.ExecutionReported([this](const ExecutionReport& r) {
              std::lock_guard lock(mutex);
              Reports.push_back(r);
          })) {}

    // Guards the two vectors inside the handlers only. Tests read them without it, which holds as
    // long as no other thread is still trading.
    std::mutex mutex;
    std::vector<TradingSnapshotPtr> Snapshots;
    std::vector<ExecutionReport> Reports;

private:
    // Declared after the mutex and the vectors on purpose of lifetime: the connections are made
    // once those exist and are cut before those are destroyed, so no handler touches a dead
    // member.
    boost::signals2::scoped_connection snapshots_;
    boost::signals2::scoped_connection reports_;
};

// The message of the refusal an operation ends with; empty when it succeeds.
template <class T>
std::string RefusalOf(boost::asio::awaitable<T> operation) {
    // Only a refusal is turned into text. Any other exception leaves this function and fails the
    // test that called it.
    try {
        RunAwaitable(std::move(operation));
    } catch (const OrderRefusedException& e) {
        return e.what();
    }
    return "";
}

TEST(SimulatedTradingSessionTest, RefusalsLeaveTheSessionAsItWas) {
    SimulatedTradingSession session(Micro());
    Recorder recorded(session);
    EXPECT_EQ(session.Account(), "SIMULADO");
    EXPECT_EQ(session.MaxQuantity(), 50);
    EXPECT_TRUE(session.IsSimulated());
    EXPECT_TRUE(session.Armed());
    const std::string quantity = "Cantidad no permitida: el máximo por orden es 50";
    EXPECT_EQ(RefusalOf(session.PlaceAsync(Side::Buy, OrderKind::Limit, 100, 0)), quantity);
    // Both ends of the range are tried: 0 is below the smallest order and 51 is one above the
    // maximum of 50.
    EXPECT_EQ(RefusalOf(session.PlaceAsync(Side::Buy, OrderKind::Limit, 100, 51)), quantity);
    EXPECT_EQ(RefusalOf(session.PlaceAsync(Side::Buy, OrderKind::Limit, std::nan(""), 1)),
              "Precio no válido: el precio de la orden no es un número");
    EXPECT_EQ(RefusalOf(session.PlaceAsync(Side::Sell, OrderKind::Stop, INFINITY, 1)),
              "Precio no válido: el precio de la orden no es un número");
    // There is no snapshot until the first accepted change, so code that reads Latest() must
    // expect null before then.
    EXPECT_EQ(session.Latest(), nullptr);
    EXPECT_TRUE(recorded.Snapshots.empty());

    // A quote that is not a number fills nothing, not even at 0.
    RunAwaitable(session.PlaceAsync(Side::Buy, OrderKind::Market, std::nan(""), 1));
    // The market order above was accepted with a price that is not a number, since it fills at the
    // quote. The pointer kept here shows that the two unusable quotes publish nothing: Latest()
    // must still be the same object.
    const TradingSnapshotPtr placed = session.Latest();
    session.OnQuote(std::nan(""), 100);
    session.OnQuote(99.75, INFINITY);
    EXPECT_EQ(session.Latest(), placed);
    EXPECT_EQ(RefusalOf(session.ModifyAsync(1, std::nan(""))), "Precio no válido: el precio de la orden no es un número");
    session.OnQuote(99.75, 100);
    ASSERT_EQ(session.Latest()->PositionQuantity, 1);
    const TradingSnapshotPtr filled = session.Latest();

    // CloseAllAsync() without arguments works from the quote stored here. Closing the long would
    // sell at the bid, yet a missing ask is enough to refuse it: both sides are required.
    session.SetLastQuote(99.75, std::nullopt);
    EXPECT_EQ(RefusalOf(session.CloseAllAsync()), "Sin cotización: no se puede cerrar la posición");
    EXPECT_EQ(RefusalOf(session.CloseAllAsync(99.75, std::nan(""))), "Sin cotización: no se puede cerrar la posición");
    EXPECT_EQ(RunAwaitable(session.BreakEvenAsync(99.75, std::nullopt)), BreakEvenResult::NoQuote);

    RunAwaitable(session.SetArmedAsync(false));
    EXPECT_FALSE(session.Armed());
    const std::string disarmed = "Operativa desactivada";
    EXPECT_EQ(RefusalOf(session.PlaceAsync(Side::Buy, OrderKind::Limit, 100, 0)), disarmed);  // armed first
    // Order 1 has already filled, and an armed session ignores a cancel for such an order. The
    // refusal here shows that arming is checked before the order is looked up.
    EXPECT_EQ(RefusalOf(session.CancelAsync(1)), disarmed);
    EXPECT_EQ(RefusalOf(session.ModifyAsync(1, 99)), disarmed);
    EXPECT_EQ(RefusalOf(session.BreakEvenAsync(99.75, 100)), disarmed);
    EXPECT_EQ(RefusalOf(session.CloseAllAsync(99.75, 100)), disarmed);
    EXPECT_EQ(session.Latest(), filled);
    // One snapshot for the placement and one for the fill; none of the refusals, nor the arming
    // change, added another.
    EXPECT_EQ(recorded.Snapshots.size(), 2u);
    EXPECT_EQ(recorded.Reports.size(), 1u);

    // Armed again first, so that the refusal below can only come from the disposal, which answers
    // with the same message.
    RunAwaitable(session.SetArmedAsync(true));
    RunAwaitable(session.DisposeAsync());
    EXPECT_EQ(RefusalOf(session.PlaceAsync(Side::Buy, OrderKind::Limit, 100, 1)), disarmed);
}

TEST(SimulatedTradingSessionTest, PublishesEveryChangeAndReportsEveryFill) {
    SimulatedTradingSession session(Micro(), 10, "Replay");
    EXPECT_EQ(session.Account(), "Replay");
    const auto start = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    int ticks = 0;
    // Every reading moves the clock on by one second, so report times also count readings: the
    // fourth fill is expected at start + 4, which holds only if the clock is read once per fill.
    session.SetClock([&] { return start + std::chrono::seconds(++ticks); });
    Recorder recorded(session);

    const Order order = RunAwaitable(session.PlaceAsync(Side::Buy, OrderKind::Limit, 100.10, 3, false, "crt"));
    EXPECT_EQ(order.OrderId, 1);
    // Prices snap to the nearest tick: 100.10 / 0.25 = 400.4 goes down to 400 ticks, or 100.00.
    // The later change to 100.13 is 400.52 ticks and goes up to 100.25.
    EXPECT_EQ(order.Price, 100.00);
    EXPECT_EQ(order.StrategyKey, "crt");
    ASSERT_EQ(recorded.Snapshots.size(), 1u);
    EXPECT_EQ(recorded.Snapshots[0], session.Latest());
    EXPECT_EQ(recorded.Snapshots[0]->PositionQuantity, 0);
    EXPECT_EQ(*recorded.Snapshots[0]->Orders, std::vector<Order>{order});

    session.OnQuote(100.25, 100.50);  // nothing fills, nothing is published
    EXPECT_EQ(recorded.Snapshots.size(), 1u);
    RunAwaitable(session.ModifyAsync(1, 100.13));
    EXPECT_EQ((*recorded.Snapshots[0]->Orders)[0].Price, 100.00);  // the older snapshot keeps its copy
    EXPECT_EQ((*session.Latest()->Orders)[0].Price, 100.25);
    RunAwaitable(session.ModifyAsync(9, 90));  // not working: ignored
    EXPECT_EQ(recorded.Snapshots.size(), 2u);

    // The ask reaches the modified limit of 100.25, and a buy fills at the ask. The original limit
    // of 100.00 would still be waiting.
    session.OnQuote(100.00, 100.25);
    ASSERT_EQ(recorded.Snapshots.size(), 3u);
    EXPECT_EQ(recorded.Snapshots[2]->PositionQuantity, 3);
    EXPECT_EQ(recorded.Snapshots[2]->AveragePrice, 100.25);
    ASSERT_EQ(recorded.Reports.size(), 1u);
    EXPECT_EQ(recorded.Reports[0],
              (ExecutionReport{Side::Buy, 3, 100.25, start + std::chrono::seconds(1), "SIM-1", "crt", 1}));
    RunAwaitable(session.CancelAsync(1));  // already filled: nothing
    EXPECT_EQ(recorded.Snapshots.size(), 3u);

    // Two fills in one quote: one publication, then SIM-2 and SIM-3.
    RunAwaitable(session.PlaceAsync(Side::Sell, OrderKind::Limit, 101, 1));
    RunAwaitable(session.PlaceAsync(Side::Sell, OrderKind::Market, 0, 1, false, "b"));
    session.OnQuote(101, 101.25);
    ASSERT_EQ(recorded.Snapshots.size(), 6u);
    EXPECT_EQ(recorded.Snapshots[5]->PositionQuantity, 1);
    // Both sells fill at the bid of 101 against an average of 100.25: 2 * 0.75 = 1.5 points.
    EXPECT_EQ(recorded.Snapshots[5]->RealizedPoints, 1.5);
    ASSERT_EQ(recorded.Reports.size(), 3u);
    EXPECT_EQ(recorded.Reports[1].ExecId, "SIM-2");
    EXPECT_EQ(recorded.Reports[1].StrategyKey, std::nullopt);
    EXPECT_EQ(recorded.Reports[2].ExecId, "SIM-3");
    EXPECT_EQ(recorded.Reports[2].StrategyKey, "b");

    // The close-all fill is an execution like any other.
    RunAwaitable(session.PlaceAsync(Side::Sell, OrderKind::Limit, 110, 1));
    session.SetLastQuote(99.5, 99.75);
    EXPECT_EQ(session.LastQuote(), (SimulatedTradingSession::Quote{99.5, 99.75}));
    RunAwaitable(session.CloseAllAsync());
    // The placement and the close-all make two more. Storing the quote publishes nothing.
    ASSERT_EQ(recorded.Snapshots.size(), 8u);
    EXPECT_EQ(recorded.Snapshots[7]->PositionQuantity, 0);
    EXPECT_TRUE(recorded.Snapshots[7]->Orders->empty());
    ASSERT_EQ(recorded.Reports.size(), 4u);
    // The closing fill belongs to no strategy and to no order a trader placed, so the key is empty
    // and the order id is left at its default.
    EXPECT_EQ(recorded.Reports[3],
              (ExecutionReport{Side::Sell, 1, 99.5, start + std::chrono::seconds(4), "SIM-4", std::nullopt}));

    // Close-all while flat needs no quote and still publishes.
    RunAwaitable(session.CloseAllAsync(std::nullopt, std::nullopt));
    EXPECT_EQ(recorded.Snapshots.size(), 9u);
    EXPECT_EQ(recorded.Reports.size(), 4u);
}

// A top-up's protective stop asked for the part not covered yet: the stop that works is brought to
// the whole position instead of a second one being placed.
TEST(SimulatedTradingSessionTest, ASecondProtectiveStopSizesTheOneThatWorks) {
    SimulatedTradingSession session(Micro(), 10, "Sim");
    RunAwaitable(session.PlaceAsync(Side::Sell, OrderKind::Market, std::nan(""), 3));
    session.OnQuote(99.75, 100);
    const Order first = RunAwaitable(session.PlaceAsync(Side::Buy, OrderKind::Stop, 102, 3, true));
    RunAwaitable(session.PlaceAsync(Side::Sell, OrderKind::Market, std::nan(""), 1));
    session.OnQuote(99.75, 100);
    ASSERT_EQ(session.Latest()->PositionQuantity, -4);

    // Only 1 more contract is asked for, but the result is the stop already working, with its own
    // id and the full size of 4. A caller must go by the returned order, not by what it requested.
    const Order kept = RunAwaitable(session.PlaceAsync(Side::Buy, OrderKind::Stop, 102, 1, true));
    EXPECT_EQ(kept.OrderId, first.OrderId);
    EXPECT_EQ(kept.Quantity, 4);
    ASSERT_EQ(session.Latest()->Orders->size(), 1u);
    EXPECT_EQ(session.Latest()->Orders->at(0).Quantity, 4);
}

TEST(SimulatedTradingSessionTest, SubscribersMayCallBackWithoutDeadlock) {
    SimulatedTradingSession session(Micro());
    std::vector<std::int32_t> seen;
    // Each published snapshot with fewer than three orders places one more: the later events come
    // after the earlier ones.
    boost::signals2::scoped_connection placing = session.SnapshotChanged([&](const TradingSnapshotPtr& s) {
        seen.push_back(static_cast<std::int32_t>(s->Orders->size()));
        // The limit of three ends the chain, and with no quote given none of these orders can fill
        // and change the count.
        if (s->Orders->size() < 3) RunAwaitable(session.PlaceAsync(Side::Buy, OrderKind::Limit, 90, 1));
        // This tells queued delivery from nested delivery. After the first snapshot places an
        // order, exactly 2 must be working; if the second event ran inside this handler, a third
        // would already be there. The handler for the third snapshot places nothing, hence the cap
        // at 3.
        EXPECT_EQ(session.Latest()->Orders->size(), std::min<std::size_t>(s->Orders->size() + 1, 3));
    });
    RunAwaitable(session.PlaceAsync(Side::Buy, OrderKind::Limit, 90, 1));
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(SimulatedTradingSessionTest, EventsKeepPublicationOrderAcrossThreads) {
    SimulatedTradingSession session(Micro());
    Recorder recorded(session);
    constexpr int PerThread = 300;
    // Holds both threads back until each exists, so that their loops overlap.
    std::atomic<bool> go{false};
    const auto trader = [&](Side side) {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < PerThread; ++i) {
            RunAwaitable(session.PlaceAsync(side, OrderKind::Market, 0, 1));
            // Quoting right after placing means that an order left unfilled by the other thread's
            // quote is filled by this one.
            session.OnQuote(100, 100.25);
        }
    };
    std::thread buyer(trader, Side::Buy);
    std::thread seller(trader, Side::Sell);
    go.store(true);
    buyer.join();
    seller.join();

    // Reading without the lock is fine after the joins. Each of the 600 orders must have filled
    // once, and the ids must arrive as SIM-1 to SIM-600 without a gap or a swap.
    ASSERT_EQ(recorded.Reports.size(), 2u * PerThread);
    for (std::size_t i = 0; i < recorded.Reports.size(); ++i)
        ASSERT_EQ(recorded.Reports[i].ExecId, "SIM-" + std::to_string(i + 1));
    // The number of snapshots is not fixed, because one quote can fill orders of both threads in a
    // single publication. What must hold is that the last one delivered is the latest one.
    ASSERT_FALSE(recorded.Snapshots.empty());
    EXPECT_EQ(recorded.Snapshots.back(), session.Latest());
    EXPECT_EQ(session.Latest()->PositionQuantity, 0);
}

// A bracketed entry traded the way the trading panel trades it, on a simulated account.
TEST(SimulatedTradingSessionTest, BracketedEntryThroughBreakEvenToItsTarget) {
    SimulatedTradingSession session(Micro());
    const auto start = std::chrono::system_clock::time_point(std::chrono::seconds(1'709'677'800));
    int executions = 0;
    // The clock moves one minute per reading, so the entry and the exit get different, predictable
    // times.
    session.SetClock([&] { return start + std::chrono::minutes(++executions); });
    Recorder recorded(session);
    StrategyLedger ledger(vc::core::common::TimeZone::Find("Europe/Madrid"));
    boost::signals2::scoped_connection ledgerFeed = session.ExecutionReported([&](const ExecutionReport& r) {
        // An execution without a strategy key compares unequal and is skipped. The exits must
        // therefore carry the key too, or the ledger would stay long after the target fills.
        if (r.StrategyKey == "ob")
            ledger.RecordFill(r.Side, r.Quantity, r.Price,
                              static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                                      r.Time.time_since_epoch())
                                                      .count()));
    });
    BracketPlans plans;
    std::optional<BreakEvenWatch> watch;
    const auto lines = [&](double bid, double ask) {
        // Reads the latest snapshot, the plans and the watch anew on each call, so the lines show
        // the state at that moment. It needs a published snapshot, since the pointer is
        // dereferenced unchecked.
        const TradingSnapshotPtr s = session.Latest();
        return TradingLines::Build(s->PositionQuantity, s->AveragePrice, *s->Orders, 5, bid, ask, nullptr,
                                   &plans.Plans(), watch, 0.25);
    };
    // The panel's refresh: adopt and observe, then the exits of a filled plan.
    const auto refresh = [&](double now) {
        // The snapshot is held for the whole pass. Placing the stop publishes a new one, but the
        // quantity and orders used here do not shift in the middle of the loop.
        const TradingSnapshotPtr s = session.Latest();
        plans.Adopt(*s->Orders, now);
        for (const BracketPlans::FilledPlan& filled : plans.Observe(*s->Orders, s->PositionQuantity, now)) {
            // Exits are sized from the position, not from the entry order. For the long 2 this
            // gives a sell stop at 4998 and a sell limit at 5004, and only the stop is marked
            // protective.
            for (const ExitOrder& exit : BracketHelpers::ExitOrdersFor(*filled.Plan, s->PositionQuantity))
                RunAwaitable(session.PlaceAsync(exit.Side, exit.Kind, exit.Price, exit.Quantity,
                                                exit.Kind == OrderKind::Stop, filled.Plan->StrategyKey));
            watch = BreakEvenWatchFactory::WatchFromPlan(*filled.Plan);
        }
    };

    // 1. A buy limit of 2 with its bracket: SL 8 ticks, TP 16 ticks, BE trigger 8 ticks, offset 1.
    const Order entry = RunAwaitable(session.PlaceAsync(Side::Buy, OrderKind::Limit, 5000.10, 2, false, "ob"));
    // The expected order is built in a lambda called on the spot, because the strategy key is set
    // after construction.
    ASSERT_EQ(entry, ([] {
                  Order o(1, Side::Buy, OrderKind::Limit, 5000.00, 2);
                  o.StrategyKey = "ob";
                  return o;
              }()));
    // Distances count from the snapped entry price of 5000.00, not from the 5000.10 asked for: the
    // stop is 5000 - 8 * 0.25 = 4998 and the target 5000 + 16 * 0.25 = 5004. The trigger, 8 ticks
    // on the target side, is 5002.
    auto plan = BracketHelpers::DefaultBracket(entry, 0.25, 8, 16, 1);
    plan->BreakEvenPrice = BracketHelpers::DefaultLegPrice(entry, BracketLegs::Target, 0.25, 8);
    plan->StrategyKey = "ob";
    plans.Attach(entry.OrderId, plan, 0);
    // The entry is still working, so this pass must place no exits.
    refresh(0);
    EXPECT_TRUE(recorded.Reports.empty());
    {
        const std::vector<TradingLine> l = lines(5000.25, 5000.50);
        // With no position yet, the lines are the entry order and the three legs of its plan. The
        // risk is 8 ticks * 1.25 * 2 contracts = 20 dollars.
        ASSERT_EQ(l.size(), 4u);
        EXPECT_EQ(l[0].Label, "Buy limit 2 @ 5000");
        EXPECT_EQ(l[0].Color, "#2ea67a");
        EXPECT_TRUE(l[0].Chips->empty());
        EXPECT_EQ(l[1].Label, "SL");
        EXPECT_EQ(l[1].Price, 4998.00);
        EXPECT_EQ(l[1].Badge, "Riesgo -$20 (-8 ticks)");
        EXPECT_EQ(l[2].Label, "TP");
        EXPECT_EQ(l[2].Price, 5004.00);
        EXPECT_EQ(l[2].Badge, "Objetivo +$40 (+16 ticks)");
        EXPECT_EQ(l[3].Label, "BE");
        EXPECT_EQ(l[3].Price, 5002.00);
        EXPECT_EQ(l[3].Badge, "PnL +$20 (+8 ticks)");
    }

    // 2. The entry fills on a quote; the panel places the stop (protective) and the target for the
    //    whole position and arms the watch.
    session.OnQuote(4999.75, 5000.00);
    ASSERT_EQ(recorded.Snapshots.size(), 2u);
    EXPECT_EQ(recorded.Snapshots[1]->PositionQuantity, 2);
    EXPECT_EQ(recorded.Snapshots[1]->AveragePrice, 5000.00);
    EXPECT_TRUE(recorded.Snapshots[1]->Orders->empty());
    ASSERT_EQ(recorded.Reports.size(), 1u);
    EXPECT_EQ(recorded.Reports[0], (ExecutionReport{Side::Buy, 2, 5000.00, start + std::chrono::minutes(1), "SIM-1", "ob", 1}));
    refresh(0.25);
    // Two snapshots came from the entry and its fill, and two more from the stop and target that
    // refresh placed.
    ASSERT_EQ(recorded.Snapshots.size(), 4u);
    Order stop(2, Side::Sell, OrderKind::Stop, 4998.00, 2, true);
    stop.StrategyKey = "ob";
    Order target(3, Side::Sell, OrderKind::Limit, 5004.00, 2);
    target.StrategyKey = "ob";
    EXPECT_EQ(*recorded.Snapshots[3]->Orders, (std::vector<Order>{stop, target}));
    EXPECT_EQ(watch, (BreakEvenWatch{Side::Buy, 5002.00, 1, true}));
    // The plan is used up once its exits are placed, so another refresh would not place them
    // again.
    EXPECT_TRUE(plans.Plans().empty());
    {
        const std::vector<TradingLine> l = lines(5000.25, 5000.50);
        ASSERT_EQ(l.size(), 4u);
        // At the bid of 5000.25 the profit is 0.25 * 2 * 5 = 2.50 dollars, which the badge shows
        // rounded to 3.
        EXPECT_EQ(l[0].Badge, "+2  PnL +$3 (+1 ticks)");
        EXPECT_EQ(l[0].Color, "#3ddc6f");
        EXPECT_TRUE(l[0].Chips->empty());
        EXPECT_EQ(l[1].Label, "Sell stop 2 @ 4998");
        EXPECT_EQ(l[1].Color, "#ff3b3b");
        EXPECT_EQ(l[1].Badge, "Riesgo -$20 (-8 ticks)");
        EXPECT_EQ(l[2].Label, "Sell limit 2 @ 5004");
        EXPECT_EQ(l[2].Color, "#3ddc6f");
        EXPECT_EQ(l[2].Badge, "Objetivo +$40 (+16 ticks)");
        EXPECT_EQ(l[3].Price, 5002.00);
        EXPECT_EQ(l[3].Badge, "Stop a BE +1 ticks · PnL +$20 (+8 ticks)");
        EXPECT_TRUE(l[3].Closable);
    }

    // 3. The market reaches the trigger: nothing fills; the break-even moves the stop.
    session.OnQuote(5002.00, 5002.25);
    EXPECT_EQ(recorded.Snapshots.size(), 4u);
    // The bid stands exactly at the trigger, and that already counts as reached.
    ASSERT_TRUE(watch->IsReached(5002.00, 5002.25));
    watch.reset();
    EXPECT_EQ(RunAwaitable(session.BreakEvenAsync(5002.00, 5002.25, 1)), BreakEvenResult::Applied);
    ASSERT_EQ(recorded.Snapshots.size(), 5u);
    // Only the price differs, 5000 plus one tick; id, size and protective mark must survive the
    // move. A second request finds the stop in place and publishes nothing.
    stop.Price = 5000.25;
    EXPECT_EQ(*recorded.Snapshots[4]->Orders, (std::vector<Order>{stop, target}));
    EXPECT_EQ(RunAwaitable(session.BreakEvenAsync(5002.00, 5002.25, 1)), BreakEvenResult::AlreadyProtected);
    EXPECT_EQ(recorded.Snapshots.size(), 5u);
    {
        const std::vector<TradingLine> l = lines(5002.00, 5002.25);
        // The break-even line went with the cleared watch, and the position line now carries a BE
        // chip that it lacked while the watch was set.
        ASSERT_EQ(l.size(), 3u);
        EXPECT_EQ(l[0].Badge, "+2  PnL +$20 (+8 ticks)");
        EXPECT_EQ(std::vector<TradingChip>(*l[0].Chips), (std::vector<TradingChip>{{"BE", -3, "#e3b341"}}));
        EXPECT_EQ(l[1].Label, "Sell stop 2 @ 5000.25");
        // The stop now lies above the entry, so its badge turns from a risk into a gain.
        EXPECT_EQ(l[1].Badge, "Objetivo +$3 (+1 ticks)");
    }

    // 4. The target fills: flat, the protective stop goes with it.
    session.OnQuote(5004.00, 5004.25);
    ASSERT_EQ(recorded.Snapshots.size(), 6u);
    // The order list is taken from the snapshot itself, so this compares position, average and
    // realized points; the next check covers the orders. The points are (5004 - 5000) * 2 = 8.
    EXPECT_EQ(*recorded.Snapshots[5], (TradingSnapshot{0, 0, 8, recorded.Snapshots[5]->Orders}));
    EXPECT_TRUE(recorded.Snapshots[5]->Orders->empty());
    ASSERT_EQ(recorded.Reports.size(), 2u);
    // Order 3 is the target. The stop that leaves with the position is a cancellation, so it
    // produces no report.
    EXPECT_EQ(recorded.Reports[1], (ExecutionReport{Side::Sell, 2, 5004.00, start + std::chrono::minutes(2), "SIM-2", "ob", 3}));
    EXPECT_TRUE(lines(5004.00, 5004.25).empty());

    // Both fills reached the ledger through their key, leaving it flat with 8 points, or 8 * 5 =
    // 40 dollars.
    EXPECT_EQ(ledger.PositionQuantity(), 0);
    EXPECT_EQ(ledger.RealizedPointsToday(), 8);
    EXPECT_EQ(ledger.RealizedDollarsToday(5), 40);
}

}  // namespace
