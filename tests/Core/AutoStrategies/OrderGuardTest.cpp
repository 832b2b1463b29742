#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "Core/AutoStrategies/OrderCapacity.h"
#include "Core/AutoStrategies/OrderGuard.h"

using namespace vc::core::autostrategies;
using namespace std::chrono;
using Instant = OrderGuard::Instant;

namespace {

const Instant Noon = sys_days{year{2024} / 3 / 4} + hours{12};

AutoStrategySettings Settings() { return AutoStrategySettings{}.Normalized(); }

TEST(OrderGuardTest, RefusalsComeInTheirOrder) {
    const AutoStrategySettings s = Settings();  // 6 live orders, 2 per candle, 750 ms pause
    OrderGuard guard;
    {
        OrderGuard::Placement first = guard.TryPlace(s, 1.11, 10, 0, Noon);
        EXPECT_EQ(first.Verdict(), GuardVerdict::Allowed);
        EXPECT_EQ(guard.TryPlace(s, 2.11, 10, 0, Noon).Verdict(), GuardVerdict::Busy);             // another zone too
        EXPECT_EQ(guard.TryPlace(s, 1.11, 10, 0, Noon).Verdict(), GuardVerdict::ZoneAlreadyUsed);  // before Busy
        guard.EngageHardStop();
        EXPECT_EQ(guard.TryPlace(s, 2.11, 10, 0, Noon).Verdict(), GuardVerdict::Stopped);  // before everything
        first.Finish();
    }
    guard.NewDay();
    EXPECT_FALSE(guard.HardStopped());
    EXPECT_EQ(guard.TryPlace(s, 1.11, 11, 0, Noon).Verdict(), GuardVerdict::Allowed);  // zones forgotten

    guard.NoteCancel(s, Noon);
    EXPECT_EQ(guard.TryPlace(s, 3.11, 11, 0, Noon + 749ms).Verdict(), GuardVerdict::CancelBlock);
    EXPECT_EQ(guard.TryPlace(s, 3.11, 11, 6, Noon + 750ms).Verdict(), GuardVerdict::MaxLiveOrders);
    // A later cancellation moves the pause to its own end, even an earlier one.
    guard.NoteCancel(s, Noon + 5s);
    guard.NoteCancel(s, Noon + 1s);
    EXPECT_EQ(guard.TryPlace(s, 3.11, 11, 0, Noon + 1749ms).Verdict(), GuardVerdict::CancelBlock);
    EXPECT_EQ(guard.TryPlace(s, 3.11, 11, 0, Noon + 1750ms).Verdict(), GuardVerdict::Allowed);
}

TEST(OrderGuardTest, CountsAdmissionsPerCandle) {
    const AutoStrategySettings s = Settings();
    OrderGuard guard;
    EXPECT_EQ(guard.TryPlace(s, 1, 10, 0, Noon).Verdict(), GuardVerdict::Allowed);
    EXPECT_EQ(guard.TryPlace(s, 2, 10, 1, Noon).Verdict(), GuardVerdict::Allowed);
    EXPECT_EQ(guard.TryPlace(s, 3, 10, 2, Noon).Verdict(), GuardVerdict::MaxPerCandle);
    // A refusal for live orders on a new candle leaves the count alone...
    EXPECT_EQ(guard.TryPlace(s, 3, 11, 6, Noon).Verdict(), GuardVerdict::MaxLiveOrders);
    EXPECT_EQ(guard.TryPlace(s, 3, 10, 2, Noon).Verdict(), GuardVerdict::MaxPerCandle);
    // ...a refusal at the per-candle limit restarts it for the new candle.
    EXPECT_EQ(guard.TryPlace(s, 3, 11, 2, Noon).Verdict(), GuardVerdict::Allowed);
}

TEST(OrderGuardTest, CancelAllOncePerCandle) {
    const AutoStrategySettings s = Settings();
    OrderGuard guard;
    EXPECT_TRUE(guard.TryCancelAll(s, 7, Noon));
    EXPECT_FALSE(guard.TryCancelAll(s, 7, Noon + 1s));
    EXPECT_EQ(guard.TryPlace(s, 1, 7, 0, Noon + 700ms).Verdict(), GuardVerdict::CancelBlock);  // noted as a cancel
    EXPECT_TRUE(guard.TryCancelAll(s, 8, Noon + 2s));
    guard.NewDay();
    EXPECT_TRUE(guard.TryCancelAll(s, 8, Noon + 3s));
}

TEST(OrderGuardTest, APlacementIsFinishedOnEveryPath) {
    const AutoStrategySettings s = Settings();
    OrderGuard guard;
    const auto send = [&](double zone, bool fail) {
        OrderGuard::Placement placement = guard.TryPlace(s, zone, 1, 0, Noon);
        if (!placement.Allowed()) return placement.Verdict();
        if (fail) throw std::runtime_error("el envío falló");
        return placement.Verdict();
    };
    EXPECT_THROW(send(1, true), std::runtime_error);
    EXPECT_EQ(send(2, false), GuardVerdict::Allowed);  // not Busy: the throwing send was finished
    // A refused placement finishes nothing: the admitted one stays in flight.
    OrderGuard::Placement held = guard.TryPlace(s, 3, 2, 0, Noon);
    { OrderGuard::Placement refused = guard.TryPlace(s, 4, 2, 0, Noon); }
    EXPECT_EQ(guard.TryPlace(s, 4, 2, 0, Noon).Verdict(), GuardVerdict::Busy);
    OrderGuard::Placement moved = std::move(held);
    held.Finish();  // the moved-from scope no longer owns it
    EXPECT_EQ(guard.TryPlace(s, 4, 2, 0, Noon).Verdict(), GuardVerdict::Busy);
    moved.Finish();
    EXPECT_EQ(guard.TryPlace(s, 4, 3, 0, Noon).Verdict(), GuardVerdict::Allowed);
}

TEST(OrderGuardTest, CapacityByLiveOrdersAndFunds) {
    AutoStrategySettings s = Settings();  // 6 live orders, margin 2000, 1 contract
    struct Case {
        std::optional<double> funds;
        double margin;
        std::int32_t contracts, live, additional, total;
    };
    const Case cases[] = {
        {std::nullopt, 2000, 1, 2, 4, 6},
        {5000, 2000, 1, 2, 2, 4},
        {5000, 2000, 2, 2, 1, 3},
        {-100, 2000, 1, 2, 0, 2},
        {5000, 0, 1, 2, 4, 6},
        {std::nullopt, 2000, 1, 7, 0, 7},
        {1e300, 2000, 1, 2, 4, 6},
        {5000, std::nan(""), 1, 2, 0, 2},
    };
    for (const Case& c : cases) {
        s.MarginPerContract = c.margin;
        s.Contracts = c.contracts;
        EXPECT_EQ(OrderCapacity::Additional(s, c.funds, c.live), c.additional) << c.funds.value_or(-1);
        EXPECT_EQ(OrderCapacity::Total(s, c.funds, c.live), c.total) << c.funds.value_or(-1);
    }
}

TEST(OrderGuardTest, OldestIsTheFirstPlacedOnTheEarliestCandle) {
    struct Pending {
        int Id;
        std::int32_t Candle;
    };
    std::vector<Pending> none;
    EXPECT_EQ(OrderCapacity::Oldest(none, [](const Pending& p) { return p.Candle; }), nullptr);
    std::vector<Pending> orders{{1, 12}, {2, 9}, {3, 9}};
    const Pending* oldest = OrderCapacity::Oldest(orders, [](const Pending& p) { return p.Candle; });
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(oldest->Id, 2);
}

// The strategy manager's protocol over a seeded run: several plans per candle with repeated zone
// keys, sends that finish late or fail, fills, cancellations with their pause, idle expiries, new
// candles and Madrid days. After every step the working orders stay within the capacity and the
// live-order limit, no candle admits more than its limit, and no zone is admitted twice a day.
TEST(OrderGuardTest, CapacityHoldsUnderInterleavedSignals) {
    AutoStrategySettings s;
    s.MaxLiveOrders = 4;
    s.MaxNewOrdersPerCandle = 2;
    s.CancelRearmBlockMs = 300;
    s.MaxIdleCandles = 5;
    s = s.Normalized();
    // Each working order holds its margin of 2000; the account carries two contracts on odd days
    // (the funds bind) and five on even ones (MaxLiveOrders binds).
    double equity = 11000;
    const auto available = [&](std::int32_t live) {
        return std::optional<double>(equity - live * s.MarginPerContract);
    };
    const auto capacity = [&] { return OrderCapacity::Total(s, equity, 0); };
    ASSERT_EQ(capacity(), 4);

    struct Working {
        double Zone;
        std::int32_t Candle;
    };
    std::mt19937 rng(40);
    OrderGuard guard;
    std::vector<Working> working;
    std::optional<OrderGuard::Placement> inFlight;  // a send still under way
    std::optional<Working> sending;
    Instant now = Noon;
    std::int32_t candle = 0;
    std::int32_t day = 0;
    std::int32_t admittedThisCandle = 0;
    std::set<double> zonesToday;
    int admitted = 0, refusedBusy = 0, madeRoom = 0;

    const auto cancel = [&](std::size_t index) {
        working.erase(working.begin() + static_cast<std::ptrdiff_t>(index));
        guard.NoteCancel(s, now);
    };
    for (int step = 0; step < 20000; ++step) {
        now += milliseconds(rng() % 400);
        const int event = static_cast<int>(rng() % 100);
        if (event < 8) {  // a new candle: idle orders are withdrawn
            ++candle;
            admittedThisCandle = 0;
            for (std::size_t i = working.size(); i-- > 0;)
                if (candle - working[i].Candle >= s.MaxIdleCandles) cancel(i);
            if (rng() % 20 == 0) {  // a new Madrid day; orders beyond the day's funds are withdrawn
                ++day;
                guard.NewDay();
                zonesToday.clear();
                equity = day % 2 ? 5000 : 11000;
                while (static_cast<std::int32_t>(working.size()) > capacity() - (inFlight ? 1 : 0)) {
                    const Working* oldest = OrderCapacity::Oldest(working, [](const Working& w) { return w.Candle; });
                    cancel(static_cast<std::size_t>(oldest - working.data()));
                }
            }
        } else if (event < 14 && !working.empty()) {  // a fill leaves the working orders
            working.erase(working.begin() + static_cast<std::ptrdiff_t>(rng() % working.size()));
        } else if (event < 18 && !working.empty()) {  // a cancellation by the user
            cancel(rng() % working.size());
        } else if (event < 30 && inFlight) {  // the send ends, or fails
            if (rng() % 4 != 0) working.push_back(*sending);
            inFlight.reset();  // the scope finishes the placement
            sending.reset();
        } else {  // the planner hands over a few plans on the current candle
            const int plans = 1 + static_cast<int>(rng() % 4);
            for (int p = 0; p < plans; ++p) {
                const double zone = 1000.0 * day + static_cast<double>(rng() % 12) + 0.11;  // keys repeat
                const auto live = static_cast<std::int32_t>(working.size() + (inFlight ? 1 : 0));
                if (OrderCapacity::Additional(s, available(live), live) == 0) {
                    if (working.empty()) break;
                    const Working* oldest = OrderCapacity::Oldest(working, [](const Working& w) { return w.Candle; });
                    cancel(static_cast<std::size_t>(oldest - working.data()));
                    ++madeRoom;
                    break;  // the pause follows the cancellation
                }
                OrderGuard::Placement placement = guard.TryPlace(s, zone, candle, live, now);
                if (placement.Verdict() == GuardVerdict::ZoneAlreadyUsed) continue;
                if (placement.Verdict() == GuardVerdict::Busy) ++refusedBusy;
                if (!placement.Allowed()) break;
                ASSERT_TRUE(zonesToday.insert(zone).second) << "zone admitted twice on day " << day;
                ++admitted;
                ++admittedThisCandle;
                if (rng() % 2 == 0) {  // finished within the evaluation
                    if (rng() % 5 != 0) working.push_back({zone, candle});
                } else {  // still being sent
                    sending = Working{zone, candle};
                    inFlight.emplace(std::move(placement));
                    break;
                }
            }
        }
        const auto live = static_cast<std::int32_t>(working.size() + (inFlight ? 1 : 0));
        ASSERT_LE(live, capacity()) << "step " << step;
        ASSERT_LE(live, s.MaxLiveOrders) << "step " << step;
        ASSERT_LE(admittedThisCandle, s.MaxNewOrdersPerCandle) << "step " << step;
    }
    // The run went through every situation.
    EXPECT_GT(admitted, 500);
    EXPECT_GT(refusedBusy, 100);
    EXPECT_GT(madeRoom, 100);
    EXPECT_GT(day, 20);
}

}  // namespace
