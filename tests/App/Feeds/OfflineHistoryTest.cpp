/*
 * Fills a temporary history cache with bars of known ages and checks what OfflineHistory::Load
 * hands from it to a chart input. The tests store bars under a contract key, call Load with a
 * fixed time and read what reached the input, sorted by main chart and side pane. Load returns
 * whether the main chart got bars, with the open time of the newest one. The main timeframe
 * decides: without its bars the side panes get nothing either.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "App/Feeds/OfflineHistory.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Storage/HistoryCache.h"
#include "Support/TempFolder.h"

using vc::app::feeds::OfflineHistory;
using vc::core::market::FootprintCandle;
using vc::core::market::Instruments;
using vc::core::market::Tick;
using vc::core::market::Timeframe;
using vc::core::market::Timeframes;
using vc::storage::HistoryCache;

namespace offline_history_test {

// A fixed time in seconds, so that bar ages such as Now - 9 * Day give the same result on each
// run.
constexpr double Now = 1'718'064'000;
constexpr double Day = 86400;

// Main history and the history of two side panes (H1 for 2 days, M15 with days left to the default).
class SideInput final : public vc::core::chart::IChartInput {
public:
    void PostTick(const Tick&) override {}
    void PostTicks(vc::core::history::TickBatch) override {}
    void PostQuote(double, double) override {}
    void PostHistory(std::vector<FootprintCandle> candles) override { Received["main"] = OpenTimes(candles); }
    void PostRecordedCandles(std::vector<FootprintCandle>) override {}
    void PostMissingCandles(std::vector<FootprintCandle>) override {}
    void Reset(const vc::core::market::Instrument&, const Timeframe&) override {}
    std::vector<vc::core::chart::SideHistorySink> SideHistorySinks(const Timeframe&) override {
        return {{Timeframes::H1, [this](auto c) { Received["H1"] = OpenTimes(c); }, 2},
                {Timeframes::M15, [this](auto c) { Received["M15"] = OpenTimes(c); }, 0}};
    }

    static std::vector<double> OpenTimes(const std::vector<FootprintCandle>& candles) {
        std::vector<double> times;
        for (const auto& c : candles) times.push_back(c.OpenTime());
        return times;
    }
    std::map<std::string, std::vector<double>> Received;
};

// Prices and volume are the same for each bar because the tests tell bars apart by open time
// alone.
FootprintCandle Bar(double openTime) {
    FootprintCandle bar(openTime, 5000, 5001, 4999, 5000, 0.25);
    bar.SetBarVolume(10);
    return bar;
}

TEST(OfflineHistoryTest, NothingWithoutACacheAContractOrBars) {
    vc::test::TempFolder folder;
    HistoryCache cache(folder / "history.sqlite");
    SideInput input;
    const auto es = Instruments::Get("ES");
    EXPECT_EQ(OfflineHistory::Load(nullptr, input, es, Timeframes::M5, 5, Now), std::make_pair(false, 0.0));
    // The cache exists but is still empty, so there is no contract to choose.
    EXPECT_EQ(OfflineHistory::Load(&cache, input, es, Timeframes::M5, 5, Now), std::make_pair(false, 0.0));
    // Bars of the contract, but none of the main timeframe in the window.
    cache.Store("ES", "ESM4@CME", Timeframes::H1, std::vector{Bar(Now - 7200)}, Now - Day, Now);
    // The H1 bar is two hours old and would fit its pane's two days, yet it is not delivered,
    // because M5 has nothing to show.
    EXPECT_EQ(OfflineHistory::Load(&cache, input, es, Timeframes::M5, 5, Now), std::make_pair(false, 0.0));
    EXPECT_TRUE(input.Received.empty());
}

TEST(OfflineHistoryTest, MainChartAndSidePanesGetTheNewestContractsBarsOfTheirDays) {
    vc::test::TempFolder folder;
    HistoryCache cache(folder / "history.sqlite");
    // An older contract's bars, then the newest contract's: 0 days reads M5's default of 10 days.
    cache.Store("ES", "ESH4@CME", Timeframes::M5, std::vector{Bar(Now - 20 * Day)}, Now - 30 * Day, Now);
    // With a window of ten days, the bar 11 days old is left out and those of 9 days and 600 s
    // remain.
    cache.Store("ES", "ESM4@CME", Timeframes::M5,
                std::vector{Bar(Now - 11 * Day), Bar(Now - 9 * Day), Bar(Now - 600)}, Now - 30 * Day, Now);
    // The H1 pane asks for two days, so only the bar one day old passes.
    cache.Store("ES", "ESM4@CME", Timeframes::H1, std::vector{Bar(Now - 3 * Day), Bar(Now - Day)}, Now - 30 * Day,
                Now);
    SideInput input;
    const auto shown = OfflineHistory::Load(&cache, input, Instruments::Get("ES"), Timeframes::M5, 0, Now);
    // The second value is the open time of the newest main bar, not the time of loading.
    EXPECT_EQ(shown, std::make_pair(true, Now - 600));
    EXPECT_EQ(input.Received["main"], (std::vector<double>{Now - 9 * Day, Now - 600}));
    EXPECT_EQ(input.Received["H1"], std::vector<double>{Now - Day});
    EXPECT_FALSE(input.Received.contains("M15"));  // an empty side pane gets nothing
}

}  // namespace offline_history_test
