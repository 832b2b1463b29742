#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "App/Feeds/LatencyTrackingInput.h"
#include "App/Feeds/SimulatedFeedDriver.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Support/RecordingInput.h"

namespace simulated_feed_driver_test {

using vc::app::feeds::LatencyTrackingInput;
using vc::app::feeds::SimulatedFeedDriver;
using vc::core::market::Instruments;
using vc::core::market::Tick;
using vc::core::history::TickLatency;
using vc::core::market::Timeframes;

namespace {

constexpr double Now = 1704189600.0;  // 2024-01-02 10:00 UTC

TEST(SimulatedFeedDriverTest, HistoryInSlicesThenBurstsWithAOneTickQuote) {
    vc::test::RecordingInput input;
    SimulatedFeedDriver driver(input, Instruments::Get("ES"), 7, [] { return Now; });
    driver.Start(Timeframes::M5);
    driver.Stop();
    const auto sizes = input.BatchSizes();
    ASSERT_GE(sizes.size(), 36u);
    EXPECT_EQ(std::count(sizes.begin(), sizes.begin() + 36, std::size_t{5000}), 36);
    const auto ticks = input.Ticks();
    ASSERT_GE(ticks.size(), 180000u);
    EXPECT_LT(ticks[179999].Timestamp, Now);
    EXPECT_GE(ticks.front().Timestamp, Now - 200 * 300);

    input.Clear();
    driver.EmitBurst();
    const auto burst = input.Ticks();
    ASSERT_GE(burst.size(), 1u);
    ASSERT_LE(burst.size(), 6u);
    ASSERT_EQ(input.Quotes().size(), 1u);
    EXPECT_EQ(input.Quotes()[0].Bid, burst.back().Price);
    EXPECT_EQ(input.Quotes()[0].Ask, burst.back().Price + 0.25);
    EXPECT_EQ(input.Calls(), (std::vector<std::string>{"ticks", "quote"}));
}

TEST(SimulatedFeedDriverTest, BurstsEvery40MsUntilStopped) {
    vc::test::RecordingInput input;
    SimulatedFeedDriver driver(input, Instruments::Get("ES"), 1);
    driver.Start(Timeframes::M1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    driver.Stop();
    const auto quotes = input.Quotes().size();
    EXPECT_GE(quotes, 3u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(input.Quotes().size(), quotes);
}

TEST(SimulatedFeedDriverTest, RestartResetsTheChartOnTheNewInstrument) {
    vc::test::RecordingInput input;
    SimulatedFeedDriver driver(input, Instruments::Get("ES"), 3, [] { return Now; });
    driver.Start(Timeframes::M5);
    driver.Restart(Instruments::Get("CL"), Timeframes::M1, 3);
    driver.Stop();
    const auto calls = input.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "reset M1"), calls.end());
    input.Clear();
    driver.EmitBurst();
    EXPECT_NEAR(input.Quotes()[0].Ask - input.Quotes()[0].Bid, Instruments::Get("CL").TickSize, 1e-12);
}

// A restart on the same instrument (a timeframe change, a side pane's timeframe) keeps the market:
// the new history, one batch, ends with its bid where the walk stood, and the bursts go on from there.
TEST(SimulatedFeedDriverTest, RestartOnTheSameInstrumentGoesOnFromThePriceItStandsAt) {
    const double tick = Instruments::Get("ES").TickSize;
    vc::test::RecordingInput input;
    SimulatedFeedDriver driver(input, Instruments::Get("ES"), 7, [] { return Now; });
    driver.Start(Timeframes::M5);
    driver.Stop();
    for (int i = 0; i < 50; ++i) driver.EmitBurst();
    const double standing = *input.Ticks().back().Bid;
    input.Clear();
    driver.Restart(Instruments::Get("ES"), Timeframes::M1);
    driver.Stop();
    EXPECT_EQ(input.Calls().front(), "reset M1");
    ASSERT_EQ(input.BatchSizes().front(), 180000u);
    const auto history = input.Ticks();
    EXPECT_EQ(*history[179999].Bid, standing);
    EXPECT_NE(*history.front().Bid, standing) << "a history of its own, not a flat line";
    input.Clear();
    driver.EmitBurst();
    EXPECT_LE(std::abs(*input.Ticks().front().Bid - standing), tick + 1e-9);
}

TEST(LatencyTrackingInputTest, SamplesSingleLiveTicksOnlyAndClearsOnReset) {
    vc::test::RecordingInput inner;
    TickLatency latency;
    double shift = 0.5;
    LatencyTrackingInput input(inner, latency, [&](double) { return shift; }, 1.0, [] { return Now; });

    input.PostTick(Tick{Now - 0.1, 4000, 1});  // (now + 0.5) − (stamp + 0.5) = 100 ms
    EXPECT_EQ(latency.AverageMilliseconds(), 100);
    input.PostTick(Tick{Now + 1.1, 4000, 1});  // 0.5 s after the shifted arrival: no sample
    input.PostTick(Tick{Now - 60.0, 4000, 1});  // 60 s late: no sample
    EXPECT_EQ(latency.AverageMilliseconds(), 100);
    input.PostTicks(std::make_shared<const std::vector<Tick>>(std::vector<Tick>{Tick{Now - 5, 4000, 1}}));
    EXPECT_EQ(latency.AverageMilliseconds(), 100);
    EXPECT_EQ(inner.Ticks().size(), 4u);  // everything reaches the chart

    input.Reset(Instruments::Get("ES"), Timeframes::M5);
    EXPECT_FALSE(latency.AverageMilliseconds());
    EXPECT_EQ(inner.Calls().back(), "reset M5");
}

}  // namespace

}  // namespace simulated_feed_driver_test
