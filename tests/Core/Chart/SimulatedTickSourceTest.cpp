/*
 * Checks the simulated market feed against the price grid, its seed and its clock. A source
 * carries one random walk in its state, so the order of calls matters: history is drawn first, and
 * live bursts must go on from its last bid. Distances between prices are measured in whole ticks,
 * which keeps floating-point error out of the one-tick limits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/PriceMath.h"
#include "Core/Market/Timeframes.h"

using namespace vc::core::chart;
using namespace vc::core::market;

namespace {

class SimulatedTickSourceGrid : public testing::TestWithParam<const char*> {};

TEST_P(SimulatedTickSourceGrid, WalksTheGridWithAOneTickSpread) {
    const Instrument instrument = Instruments::Get(GetParam());
    SimulatedTickSource source(instrument, 7);
    // Starting from the instrument's start price puts the very first tick under the one-tick limit
    // as well, not just the steps between later ones.
    std::int32_t previousBidTicks = PriceMath::PriceToTicks(instrument.SimulatedStartPrice, instrument.TickSize);
    std::set<double> sizes;
    for (int i = 0; i < 5000; ++i) {
        const Tick tick = source.Next(1000.0 + i);
        ASSERT_TRUE(tick.Bid && tick.Ask);
        const std::int32_t bidTicks = PriceMath::PriceToTicks(*tick.Bid, instrument.TickSize);
        // Exact equality is meant: a price must be the very double that the tick-to-price
        // conversion yields, with no drift from adding tick sizes up.
        EXPECT_EQ(*tick.Bid, PriceMath::TicksToPrice(bidTicks, instrument.TickSize));
        EXPECT_EQ(*tick.Ask, PriceMath::TicksToPrice(bidTicks + 1, instrument.TickSize));
        EXPECT_TRUE(tick.Price == *tick.Bid || tick.Price == *tick.Ask);
        EXPECT_LE(std::abs(bidTicks - previousBidTicks), 1);
        EXPECT_EQ(tick.Timestamp, 1000.0 + i);
        previousBidTicks = bidTicks;
        sizes.insert(tick.Size);
    }
    // The set drops repeats, so an extra size fails the test, and so does a listed one that 5000
    // draws did not give.
    EXPECT_EQ(sizes, (std::set<double>{1, 2, 3, 5, 8, 15, 30}));
}

INSTANTIATE_TEST_SUITE_P(Instruments, SimulatedTickSourceGrid, testing::Values("MES", "MCL", "MGC", "MBT"));

TEST(SimulatedTickSourceTest, SameSeedSameTicks) {
    const Instrument mes = Instruments::Get("MES");
    SimulatedTickSource a(mes, 42), b(mes, 42), c(mes, 43);
    const auto first = a.InitialTicks(Timeframes::M1, 3, 6000, 50);
    EXPECT_EQ(first, b.InitialTicks(Timeframes::M1, 3, 6000, 50));
    EXPECT_NE(first, c.InitialTicks(Timeframes::M1, 3, 6000, 50));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(a.Burst(6000 + i), b.Burst(6000 + i));
}

TEST(SimulatedTickSourceTest, InitialTicksAreEvenlySpacedBeforeTheEnd) {
    SimulatedTickSource source(Instruments::Get("MES"), 1);
    const double end = 1'718'056'800;
    const auto ticks = source.InitialTicks(Timeframes::M1, 10, end);
    // Ten one-minute bars span 600 s, and 9000 ticks make 900 a bar, or 15 a second; hence the
    // step of 1/15 s and a last tick one step before the end.
    ASSERT_EQ(ticks.size(), 9000u);
    EXPECT_EQ(ticks.front().Timestamp, end - 600);
    // Near 1.7e9 neighbouring doubles lie about 2.4e-7 apart, so the spacing can only be checked
    // to a tolerance.
    EXPECT_NEAR(ticks[1].Timestamp - ticks[0].Timestamp, 1.0 / 15, 1e-6);
    EXPECT_NEAR(ticks.back().Timestamp, end - 1.0 / 15, 1e-6);
    EXPECT_TRUE(source.InitialTicks(Timeframes::M1, 0, end).empty());
}

TEST(SimulatedTickSourceTest, LiveBurstsContinueTheHistoryWalk) {
    const Instrument mes = Instruments::Get("MES");
    SimulatedTickSource source(mes, 5);
    const auto history = source.InitialTicks(Timeframes::M1, 2, 6000, 100);
    const Tick next = source.Burst(6000).front();
    const int gap = PriceMath::PriceToTicks(*next.Bid, mes.TickSize) -
                    PriceMath::PriceToTicks(*history.back().Bid, mes.TickSize);
    EXPECT_LE(std::abs(gap), 1);
}

TEST(SimulatedTickSourceTest, BurstsHoldOneToSixTradesAtOneTime) {
    SimulatedTickSource source(Instruments::Get("MNQ"));
    std::set<std::size_t> counts;
    for (int i = 0; i < 2000; ++i) {
        const auto burst = source.Burst(100.5);
        counts.insert(burst.size());
        for (const Tick& t : burst) EXPECT_EQ(t.Timestamp, 100.5);
    }
    EXPECT_EQ(counts, (std::set<std::size_t>{1, 2, 3, 4, 5, 6}));
}


}  // namespace
