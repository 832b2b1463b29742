/*
 * Checks how a request for candle history is cut down to what a local cache does not hold. The
 * planner asks whether the cached series reaches back to the window start, loads its candles from
 * there and turns the time since the newest one into a duration to download. A separate merge
 * joins cached and fresh candles. When the cache cannot serve the window, the plan has no gap
 * duration and no candles, which stands for downloading all of it. The fake cache works in memory
 * and notes each load.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "Core/History/HistoryRequestPlanner.h"
#include "Core/Market/Timeframes.h"

namespace history_request_planner_test {

using vc::core::market::FootprintCandle;
using vc::core::history::HistoryRequestPlan;
using vc::core::history::HistoryRequestPlanner;
using vc::core::history::IHistoryCache;
using vc::core::market::Timeframe;
using vc::core::market::Timeframes;

namespace {

constexpr double Tick = 0.25;
constexpr double Now = 1'700'000'000;
constexpr double Day = 86400;

// All prices hang on the close: 100 gives open 99, high 101 and low 98. Tests can therefore tell
// candles apart by their close.
FootprintCandle Bar(double openTime, double close = 100, double volume = 10) {
    FootprintCandle c(openTime, close - 1, close + 1, close - 2, close, Tick);
    c.SetBarVolume(volume);
    return c;
}

std::vector<double> OpenTimes(const std::vector<FootprintCandle>& candles) {
    std::vector<double> times;
    for (const auto& c : candles) times.push_back(c.OpenTime());
    return times;
}

// A cache of series keyed by (symbol, contract, timeframe code).
class FakeCache final : public IHistoryCache {
public:
    struct Series {
        // Kept apart from the candles, since a series can be covered from a time before its first
        // candle, or hold none at all.
        double CoveredFrom = 0;
        std::vector<FootprintCandle> Candles;
        bool LoadNothing = false;  // answers the queries but loads no candle
    };
    using Key = std::tuple<std::string, std::string, std::string>;

    std::map<Key, Series> Data;
    // Makes each query throw, by way of Find, as a failing database would.
    bool Broken = false;
    // The lower bound of each Load call, noted before the lookup so that loads which return
    // nothing or throw are recorded too.
    std::vector<double> LoadedSince;

    std::optional<double> CoveredFrom(std::string_view s, std::string_view c, std::string_view tf) override {
        const Series* series = Find(s, c, tf);
        return series ? std::optional(series->CoveredFrom) : std::nullopt;
    }
    std::optional<double> NewestOpenTime(std::string_view s, std::string_view c, std::string_view tf) override {
        const Series* series = Find(s, c, tf);
        if (!series || series->Candles.empty()) return std::nullopt;
        // Takes the last element as the newest, so the candles of a series must be added in
        // ascending open time.
        return series->Candles.back().OpenTime();
    }
    std::vector<FootprintCandle> Load(std::string_view s, std::string_view c, std::string_view tf, double since,
                                      double tickSize) override {
        LoadedSince.push_back(since);
        std::vector<FootprintCandle> out;
        const Series* series = Find(s, c, tf);
        if (!series || series->LoadNothing) return out;
        // The bound is inclusive: a candle that opens exactly at since is returned.
        for (const auto& candle : series->Candles)
            if (candle.OpenTime() >= since) out.push_back(candle);
        return out;
    }
    int Store(std::string_view, std::string_view, const Timeframe&, std::span<const FootprintCandle>, double,
              std::optional<double>) override {
        // These tests only read from the cache, so nothing is kept and zero is reported.
        return 0;
    }

private:
    // The three queries share this lookup, so one flag breaks them all. The pointer refers into
    // Data and holds only while that entry stays in the map.
    const Series* Find(std::string_view s, std::string_view c, std::string_view tf) {
        if (Broken) throw std::runtime_error("base de datos dañada");
        const auto it = Data.find(Key{std::string(s), std::string(c), std::string(tf)});
        return it == Data.end() ? nullptr : &it->second;
    }
};

TEST(HistoryRequestPlannerTest, PlanAsksOnlyForTheGapWhenTheCacheCoversTheWindow) {
    const double windowStart = Now - 2 * Day;
    const double newest = Now - 1000;
    // Returns a cache by value, so each row below has its own load record. The open times must be
    // ascending.
    auto cacheWith = [&](double coveredFrom, std::vector<double> opens, bool loadNothing = false) {
        FakeCache cache;
        FakeCache::Series series{coveredFrom, {}, loadNothing};
        for (double t : opens) series.Candles.push_back(Bar(t));
        cache.Data[{"ES", "ESZ3@CME", "M5"}] = std::move(series);
        return cache;
    };
    struct Case {
        const char* name;
        FakeCache cache;
        std::string contract;
        const Timeframe* timeframe;
        std::optional<std::string> gap;
        std::vector<double> cached;
    };
    // The newest candle opened 1000 seconds ago, and two M5 bars are added: 1000 + 600 gives 1600
    // S. In the first row the candle 600 seconds before the window is left out. Coverage that
    // starts even one second late makes the cache useless, so that row expects neither gap nor
    // candles.
    Case cases[] = {
        {"covers the window", cacheWith(windowStart - Day, {windowStart - 600, windowStart, newest - 300, newest}),
         "ESZ3@CME", &Timeframes::M5, "1600 S", {windowStart, newest - 300, newest}},
        {"covered exactly from the window start", cacheWith(windowStart, {windowStart + 300, newest}), "ESZ3@CME",
         &Timeframes::M5, "1600 S", {windowStart + 300, newest}},
        {"covered from after the window start", cacheWith(windowStart + 1, {windowStart + 300, newest}), "ESZ3@CME",
         &Timeframes::M5, std::nullopt, {}},
        {"nothing cached", FakeCache{}, "ESZ3@CME", &Timeframes::M5, std::nullopt, {}},
        {"no candle of the series", cacheWith(windowStart - Day, {}), "ESZ3@CME", &Timeframes::M5, std::nullopt, {}},
        {"load brings nothing", cacheWith(windowStart - Day, {newest}, true), "ESZ3@CME", &Timeframes::M5,
         std::nullopt, {}},
        {"another contract", cacheWith(windowStart - Day, {newest}), "ESH4@CME", &Timeframes::M5, std::nullopt, {}},
        {"another timeframe", cacheWith(windowStart - Day, {newest}), "ESZ3@CME", &Timeframes::M1, std::nullopt, {}},
    };
    for (auto& c : cases) {
        const HistoryRequestPlan plan =
            HistoryRequestPlanner::Plan(&c.cache, "ES", c.contract, *c.timeframe, 2, Tick, Now);
        EXPECT_EQ(plan.GapDuration, c.gap) << c.name;
        EXPECT_EQ(OpenTimes(plan.Cached), c.cached) << c.name;
        EXPECT_EQ(plan.WindowStart, windowStart) << c.name;
        // Rows turned down before loading have an empty list, so this checks the bound only where
        // Load was called.
        for (double since : c.cache.LoadedSince) EXPECT_EQ(since, windowStart) << c.name;
    }
}

TEST(HistoryRequestPlannerTest, PlanWithoutACacheOrWithABrokenOneDownloadsTheWholeWindow) {
    // The window start is filled in even without a cache, because the download still needs to know
    // how far back to go.
    const HistoryRequestPlan whole{std::nullopt, {}, Now - 5 * Day};
    EXPECT_EQ(HistoryRequestPlanner::Plan(nullptr, "ES", "ESZ3@CME", Timeframes::M5, 5, Tick, Now), whole);

    FakeCache broken;
    // This series would cover the five days, so only the exception can lead to the whole-window
    // plan.
    broken.Data[{"ES", "ESZ3@CME", "M5"}] = {Now - 10 * Day, {Bar(Now - 600)}};
    broken.Broken = true;
    EXPECT_EQ(HistoryRequestPlanner::Plan(&broken, "ES", "ESZ3@CME", Timeframes::M5, 5, Tick, Now), whole);
}

TEST(HistoryRequestPlannerTest, PlanCarriesTheCachedBarsAsStored) {
    FakeCache cache;
    // The newest bar is an hour old, and two H1 bars are added: 3600 + 7200 gives 10800 S.
    cache.Data[{"NQ", "NQZ3@CME", "H1"}] = {Now - 100 * Day, {Bar(Now - 7200, 15000, 1234), Bar(Now - 3600, 15010, 99)}};
    const HistoryRequestPlan plan = HistoryRequestPlanner::Plan(&cache, "NQ", "NQZ3@CME", Timeframes::H1, 30, Tick, Now);
    HistoryRequestPlan expected{"10800 S", {}, Now - 30 * Day};
    expected.Cached.push_back(Bar(Now - 7200, 15000, 1234));
    expected.Cached.push_back(Bar(Now - 3600, 15010, 99));
    EXPECT_EQ(plan, expected);
    // Changing one volume from 99 to 100 must break equality, which proves that the comparison
    // above looks inside the bars.
    expected.Cached.back().SetBarVolume(100);
    EXPECT_NE(plan, expected);
}

TEST(HistoryRequestPlannerTest, GapDurationPicksSecondsDaysOrWeeks) {
    struct Case {
        const Timeframe* timeframe;
        // Seconds since the newest cached candle opened.
        double missing;
        const char* expected;
    };
    // The length is the missing time plus two bars, rounded up: 0.5 + 120 gives 121 S. Above 86400
    // seconds the unit becomes days, so 57601 + 28800 is one second too many and gives 2 D; weekly
    // bars use weeks. A negative or NaN input ends at the minimum of 60 S.
    const Case cases[] = {
        {&Timeframes::M5, 1000, "1600 S"},
        {&Timeframes::M5, 0, "600 S"},
        {&Timeframes::M1, 0, "120 S"},
        {&Timeframes::M1, 0.5, "121 S"},
        {&Timeframes::M1, -1000, "60 S"},
        {&Timeframes::M1, std::numeric_limits<double>::quiet_NaN(), "60 S"},
        {&Timeframes::H4, 57600, "86400 S"},  // exactly one day is still seconds
        {&Timeframes::H4, 57601, "2 D"},
        {&Timeframes::M5, 100000, "2 D"},
        {&Timeframes::M5, 3 * Day, "4 D"},
        {&Timeframes::D1, 0, "2 D"},
        {&Timeframes::D1, 5 * Day + 1, "8 D"},
        {&Timeframes::W1, 0, "2 W"},
        {&Timeframes::W1, 3 * 604800, "5 W"},
        {&Timeframes::W1, 1e300, "15250284452472 W"},  // saturated, not overflowed
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryRequestPlanner::GapDuration(*c.timeframe, c.missing), c.expected)
            << c.timeframe->Code << " " << c.missing;
}

TEST(HistoryRequestPlannerTest, CeilingDivideRoundsUp) {
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    // The common (n + d - 1) / d would overflow for the largest value with divisor 86400. That
    // value is odd and so no multiple of 86400, hence the quotient plus one; dividing by 1 leaves
    // nothing to round.
    const std::tuple<std::int64_t, std::int64_t, std::int64_t> cases[] = {
        {1, 1, 1}, {9, 3, 3}, {10, 3, 4}, {1, 86400, 1}, {86401, 86400, 2}, {big, 86400, big / 86400 + 1}, {big, 1, big},
    };
    for (const auto& [n, d, expected] : cases)
        EXPECT_EQ(HistoryRequestPlanner::CeilingDivide(n, d), expected) << n << " / " << d;
}

TEST(HistoryRequestPlannerTest, MergePutsFreshCandlesOverCachedOnes) {
    const double t10 = 36000;
    // Both lists hold t10 + 600. The fresh close 30 replaces the cached 3, so five candles merge
    // into four.
    std::vector<FootprintCandle> cached{Bar(t10, 1), Bar(t10 + 300, 2), Bar(t10 + 600, 3)};
    std::vector<FootprintCandle> fresh{Bar(t10 + 600, 30), Bar(t10 + 900, 40)};
    const auto merged = HistoryRequestPlanner::Merge(std::move(cached), std::move(fresh));
    ASSERT_EQ(OpenTimes(merged), (std::vector<double>{t10, t10 + 300, t10 + 600, t10 + 900}));
    EXPECT_EQ(merged[2].Close(), 30);
    EXPECT_EQ(merged[3].Close(), 40);
}

TEST(HistoryRequestPlannerTest, MergeOrdersByOpenTimeAndReturnsTheFreshListWithoutCache) {
    // With nothing cached the fresh list comes back in the order given, 900 before 300, without
    // sorting.
    std::vector<FootprintCandle> unordered{Bar(900, 1), Bar(300, 2)};
    EXPECT_EQ(OpenTimes(HistoryRequestPlanner::Merge({}, std::move(unordered))), (std::vector<double>{900, 300}));

    // Neither list is in order, yet the merged one is. Time 0 is in both, and the fresh close 5
    // beats the cached 2; time 600 is only cached and keeps its close 1.
    std::vector<FootprintCandle> cached{Bar(600, 1), Bar(0, 2)};
    std::vector<FootprintCandle> fresh{Bar(900, 3), Bar(300, 4), Bar(0, 5)};
    const auto merged = HistoryRequestPlanner::Merge(std::move(cached), std::move(fresh));
    ASSERT_EQ(OpenTimes(merged), (std::vector<double>{0, 300, 600, 900}));
    EXPECT_EQ(merged[0].Close(), 5);
    EXPECT_EQ(merged[2].Close(), 1);
}

}  // namespace

}  // namespace history_request_planner_test
