#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <thread>

#include "App/Feeds/LatencyTrackingInput.h"
#include "App/Feeds/SimulatedFeedDriver.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/ChartGroup.h"
#include "Support/CandleFace.h"
#include "Support/EngineWaits.h"
#include "Support/RecordingInput.h"

namespace simulated_feed_driver_test {

using vc::app::feeds::LatencyTrackingInput;
using vc::app::feeds::SimulatedFeedDriver;
using vc::core::market::Instruments;
using vc::core::market::Tick;
using vc::core::history::TickLatency;
using vc::core::market::Timeframes;
using vc::core::chart::ChartEngine;
using vc::core::market::FootprintCandle;
using vc::core::market::Instrument;
using vc::test::CandleFace;

namespace {

constexpr double Now = 1704189600.0;  // 2024-01-02 10:00 UTC

// A window's charts: the main one on M5, its side panes on H1 and D1.
struct SimulatedWindow {
    std::shared_ptr<ChartEngine> Main = std::make_shared<ChartEngine>(Instruments::Get("ES"), Timeframes::M5);
    std::shared_ptr<ChartEngine> Side0 = std::make_shared<ChartEngine>(Instruments::Get("ES"), Timeframes::H1);
    std::shared_ptr<ChartEngine> Side1 = std::make_shared<ChartEngine>(Instruments::Get("ES"), Timeframes::D1);
    vc::core::chart::ChartGroup Group{Main, {Side0, Side1}};
};

std::vector<CandleFace> Closed(const ChartEngine::SnapshotPtr& snapshot) { return vc::test::Faces(snapshot->Candles, true); }

// The main chart's 200 candles before the market began and each side pane's days' worth, each
// laid down in one step, then bursts of trades, each with a one-tick quote.
TEST(SimulatedFeedDriverTest, StartPutsEveryChartOnTheMarketThenBurstsWithAOneTickQuote) {
    SimulatedWindow w;
    w.Group.SetSideHistoryDays(0, 2);  // 48 hourly candles
    const double start = Now + 90;  // inside a candle of each timeframe
    SimulatedFeedDriver driver(w.Group, Instruments::Get("ES"), 7, [start] { return start; });
    driver.Start(Timeframes::M5);
    driver.Stop();
    struct Case {
        const std::shared_ptr<ChartEngine>& Engine;
        const vc::core::market::Timeframe& Timeframe;
        int Before;
    };
    for (const Case& c : {Case{w.Main, Timeframes::M5, 200}, Case{w.Side0, Timeframes::H1, 48},
                          Case{w.Side1, Timeframes::D1, SimulatedFeedDriver::MaxSideHistoryCandles}}) {
        const auto shown = vc::test::Flushed(*c.Engine);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->Timeframe, c.Timeframe);
        EXPECT_EQ(shown->HistoryLoads, 1);
        ASSERT_EQ(shown->Candles.Count(), c.Before + 1) << c.Timeframe.Code;
        EXPECT_EQ(shown->Candles[c.Before].OpenTime(), c.Timeframe.OpenTime(start));
    }

    vc::test::RecordingInput input;
    // No burst of its own between Start and Stop, however slowly the test runs: the one below is asked for.
    SimulatedFeedDriver recorded(input, Instruments::Get("ES"), 7, [] { return Now; }, std::chrono::hours(1));
    recorded.Start(Timeframes::M5);
    recorded.Stop();
    EXPECT_EQ(input.Calls(), (std::vector<std::string>{"reset M5", "history"}));
    input.Clear();
    recorded.EmitBurst();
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

// A market made ahead on its own thread is the one Start would have made: the same candles in
// every chart, the start taken when it was asked for. A restart on another instrument while it is
// being made drops it; one on the same instrument keeps it.
TEST(SimulatedFeedDriverTest, APreparedMarketIsTheOneStartWouldMake) {
    const auto shown = [](const std::function<void(SimulatedFeedDriver&)>& begin) {
        SimulatedWindow w;
        double now = Now;
        SimulatedFeedDriver driver(w.Group, Instruments::Get("ES"), 5, [&now] { return now; });
        begin(driver);
        now += 4000;  // Start comes later than the preparation
        driver.Start(Timeframes::M5);
        driver.Stop();
        std::vector<std::vector<CandleFace>> faces;
        for (const auto& engine : {w.Main, w.Side0, w.Side1}) faces.push_back(Closed(vc::test::Flushed(*engine)));
        return faces;
    };
    const auto atOnce = shown([](SimulatedFeedDriver&) {});
    const auto prepared = shown([](SimulatedFeedDriver& d) { d.Prepare(Timeframes::M5); });
    EXPECT_NE(prepared, atOnce) << "the prepared market begins when it was asked for";
    const auto begunEarlier = [](SimulatedFeedDriver& d) {
        // The same start without preparing: a market already made at the earlier time.
        d.Start(Timeframes::M5);
        d.Stop();
    };
    EXPECT_EQ(prepared, shown(begunEarlier));

    vc::test::RecordingInput input;
    SimulatedFeedDriver driver(input, Instruments::Get("ES"), 5, [] { return Now; });
    driver.Prepare(Timeframes::M5);
    EXPECT_TRUE(driver.KeepsMarket(Instruments::Get("ES"), std::nullopt));
    driver.Restart(Instruments::Get("CL"), Timeframes::M1, 5);
    driver.Stop();
    input.Clear();
    driver.EmitBurst();
    ASSERT_EQ(input.Quotes().size(), 1u);
    EXPECT_NEAR(input.Quotes()[0].Ask - input.Quotes()[0].Bid, Instruments::Get("CL").TickSize, 1e-12);
}

// A restart on the same instrument (a timeframe change, a side pane's timeframe, a reload) keeps
// the market: every chart shows again the candles it showed, grown by the trades since, and the
// bursts go on from the price the walk stands at. A chart filled alone gets the same; a given
// seed starts a new market.
TEST(SimulatedFeedDriverTest, RestartOnTheSameInstrumentKeepsTheMarket) {
    const double tick = Instruments::Get("ES").TickSize;
    SimulatedWindow w;
    double now = Now;
    SimulatedFeedDriver driver(w.Group, Instruments::Get("ES"), 7, [&now] { return now; });
    driver.Start(Timeframes::M5);
    driver.Stop();
    for (int i = 0; i < 50; ++i, now += 7) driver.EmitBurst();
    const auto before = [&] {
        std::vector<std::vector<CandleFace>> faces;
        for (const auto& engine : {w.Main, w.Side0, w.Side1}) faces.push_back(Closed(vc::test::Flushed(*engine)));
        return faces;
    }();
    const auto standing = vc::test::Flushed(*w.Main)->LastPrice;
    ASSERT_TRUE(standing);
    EXPECT_TRUE(driver.KeepsMarket(Instruments::Get("ES"), std::nullopt));
    EXPECT_FALSE(driver.KeepsMarket(Instruments::Get("ES"), 7));
    EXPECT_FALSE(driver.KeepsMarket(Instruments::Get("NQ"), std::nullopt));

    driver.Restart(Instruments::Get("ES"), Timeframes::M5);
    ASSERT_TRUE(driver.FillChart(Timeframes::H1, 1000, [&](const Instrument& instrument, std::vector<FootprintCandle> c) {
        w.Side0->ResetWithHistory(instrument, Timeframes::H1, std::move(c));
    }));
    driver.Stop();
    std::size_t chart = 0;
    for (const auto& engine : {w.Main, w.Side0, w.Side1}) {
        const auto again = vc::test::Flushed(*engine);
        EXPECT_EQ(again->HistoryLoads, engine == w.Side0 ? 3 : 2);
        EXPECT_EQ(Closed(again), before[chart++]);
    }
    EXPECT_LE(std::abs(*vc::test::Flushed(*w.Main)->LastPrice - *standing), 20 * tick);
    EXPECT_FALSE(driver.FillChart(Timeframes::H1, 1000, [](const Instrument&, std::vector<FootprintCandle>) {
        ADD_FAILURE() << "filled while stopped";
    }));

    driver.Restart(Instruments::Get("ES"), Timeframes::M5, 8);
    driver.Stop();
    EXPECT_NE(Closed(vc::test::Flushed(*w.Main)), before[0]) << "a given seed starts a new market";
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
