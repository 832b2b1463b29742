/*
 * Checks the status panel that sums up a chart: the trend on its own and on up to two higher
 * timeframes, whether they agree, volatility, closed profit and a warning before session opens.
 * Update reads closed candles and leaves out the last one as still forming, while TimeframeTrend
 * folds chart candles into the larger bars behind a higher trend. Snapshot combines that state
 * with the local time and the profit in points, and the static BuildRows turns a snapshot into
 * coloured text cells. Update can be called again with a longer list or a replaced one, and the
 * result has to match a tracker fed once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Analysis/HudTracker.h"
#include "Core/Analysis/TestCandles.h"
#include "Core/Brokers/Money.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Timeframes.h"

namespace hud_tracker_test {

using namespace vc::core::analysis;
using namespace vc::core::market;
using vc::test::Series;
using vc::test::Start;
using vc::core::brokers::Money;
using vc::core::common::LocalDateTime;
using namespace std::chrono;

namespace {

TEST(HudTrackerTest, HigherTimeframes) {
    struct Case {
        const Timeframe* chart;
        std::vector<std::string> higher;
    };
    // The candidates are M5, M15, H1, H4, D1 and W1, and a chart gets the first two that are
    // longer than itself. M10 thus takes M15 and H1, D1 has only W1 left, and W1 has none.
    const Case cases[] = {
        {&Timeframes::M1, {"M5", "M15"}}, {&Timeframes::M2, {"M5", "M15"}}, {&Timeframes::M3, {"M5", "M15"}},
        {&Timeframes::M5, {"M15", "H1"}}, {&Timeframes::M10, {"M15", "H1"}}, {&Timeframes::M15, {"H1", "H4"}},
        {&Timeframes::M30, {"H1", "H4"}}, {&Timeframes::H1, {"H4", "D1"}}, {&Timeframes::H4, {"D1", "W1"}},
        {&Timeframes::H8, {"D1", "W1"}}, {&Timeframes::D1, {"W1"}}, {&Timeframes::W1, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> codes;
        for (const Timeframe& tf : HudTracker::HigherTimeframes(*c.chart)) codes.emplace_back(tf.Code);
        EXPECT_EQ(codes, c.higher) << c.chart->Code;
    }
}

// The higher-timeframe trend must see the same bars as an engine fed the chart candles grouped by
// the higher timeframe's open time, each bar closed as soon as its last chart candle is in.
TEST(HudTrackerTest, TimeframeTrendFoldsChartCandlesIntoHigherBars) {
    struct Case {
        const Timeframe* chart;
        const Timeframe* higher;
        int count;
    };
    const Case cases[] = {{&Timeframes::M5, &Timeframes::H1, 3000},
                          {&Timeframes::M15, &Timeframes::H4, 2000},
                          {&Timeframes::H1, &Timeframes::D1, 2000},
                          {&Timeframes::H4, &Timeframes::W1, 1500}};
    for (const Case& c : cases) {
        for (const bool withGaps : {false, true}) {
            SCOPED_TRACE(std::string(c.chart->Code) + " -> " + std::string(c.higher->Code) + (withGaps ? " gaps" : ""));
            std::vector<FootprintCandle> candles = Series(*c.chart, c.count, 40, 5, 0.01);
            if (withGaps) {
                std::vector<FootprintCandle> kept;
                // Drops one candle in seven, so some higher bars lose their last chart candle and
                // can close only when the next bar begins or through Close.
                for (std::size_t i = 0; i < candles.size(); ++i)
                    if (i % 7 != 3) kept.push_back(candles[i]);
                candles = kept;
            }
            HudTracker::TimeframeTrend trend(*c.higher, *c.chart);
            for (const FootprintCandle& candle : candles) trend.Add(candle);
            // The final bar may still lack its last chart candle, and no later candle will come to
            // close it.
            trend.Close();

            // The reference folds the finished list by hand, where the end of a bar is seen from
            // the next open time. 14 and 2.0 have to equal the values TimeframeTrend works with,
            // or the levels would differ.
            MarketStructureEngine expected;
            WilderAtr atr(14);
            int bars = 0;
            for (std::size_t i = 0; i < candles.size();) {
                const double open = c.higher->OpenTime(candles[i].OpenTime());
                double high = candles[i].High(), low = candles[i].Low(), close = candles[i].Close();
                for (++i; i < candles.size() && c.higher->OpenTime(candles[i].OpenTime()) == open; ++i) {
                    high = std::max(high, candles[i].High());
                    low = std::min(low, candles[i].Low());
                    close = candles[i].Close();
                }
                // The order is part of what is compared: the ATR takes in this bar first, then
                // come the swings, then the structure check on its close.
                expected.ProcessSwings(bars, high, low, atr.Add(high, low, close), 2.0);
                expected.EvaluateStructure(bars, close);
                ++bars;
            }
            EXPECT_EQ(trend.ClosedCount(), bars);
            EXPECT_EQ(trend.Engine().Levels(), expected.Levels());
            EXPECT_EQ(trend.Engine().Direction(), expected.Direction());
            // Two empty level lists would also be equal, so the data has to produce some.
            EXPECT_FALSE(expected.Levels().empty());
        }
    }
}

TEST(HudTrackerTest, HigherBarClosesWithItsLastChartCandle) {
    HudTracker::TimeframeTrend trend(Timeframes::M15, Timeframes::M5);
    const double open = Timeframes::M15.OpenTime(Start);
    const auto add = [&](double t) { trend.Add(FootprintCandle(t, 1, 2, 0.5, 1.5, 0.25)); };
    add(open);
    add(open + 300);
    EXPECT_EQ(trend.ClosedCount(), 0);
    add(open + 600);  // the last M5 candle of the M15 bar
    // The candle opened at 600 and lasts 300 seconds, so it ends at 900 exactly where the M15 bar
    // does, and no later candle is needed to close it.
    EXPECT_EQ(trend.ClosedCount(), 1);
    add(open + 900);
    add(open + 1200);  // 1500 is missing: the bar waits for the next one
    EXPECT_EQ(trend.ClosedCount(), 1);
    add(open + 1800);
    EXPECT_EQ(trend.ClosedCount(), 2);
    trend.Close();
    EXPECT_EQ(trend.ClosedCount(), 3);
}

constexpr auto None = TrendDirection::None;
constexpr auto Bullish = TrendDirection::Bullish;
constexpr auto Bearish = TrendDirection::Bearish;

// A local time of 2024-06-10 away from the session opens.
const LocalDateTime Noon{local_days{2024y / June / 10} + 12h};

// Identical candles 100 ± 1: every true range is 2.
std::vector<FootprintCandle> Flat(const Timeframe& tf, int count) {
    std::vector<FootprintCandle> candles;
    for (int i = 0; i < count; ++i) candles.emplace_back(Start + i * tf.Seconds, 100, 101, 99, 100, 0.25);
    return candles;
}

HudSnapshot With(std::vector<TrendDirection> directions) {
    HudSnapshot s;
    s.Labels.assign(directions.size(), "tf");
    s.Directions = std::move(directions);
    return s;
}

TEST(HudTrackerTest, OnlyTheFormingCandle) {
    HudTracker tracker(Timeframes::M5, 0.25, 12.5);
    // The last candle of a list is taken as still forming, so a list of one leaves nothing to
    // process.
    tracker.Update(Flat(Timeframes::M5, 1));
    EXPECT_EQ(tracker.Processed(), 0);
    const HudSnapshot s = tracker.Snapshot(Noon, std::nullopt);
    EXPECT_EQ(s.Labels, (std::vector<std::string>{"M5", "M15", "H1"}));
    EXPECT_EQ(s.Directions, (std::vector<TrendDirection>{None, None, None}));
    EXPECT_TRUE(s.IsRanging());
    EXPECT_EQ(s.Confluence, None);
    EXPECT_EQ(s.VolatilityTicks, 0);
    EXPECT_FALSE(s.SessionWarning);
    // Row 2 follows Trend and Confluencia. Zero ticks stands for not yet known and reads N/A
    // rather than 0t.
    EXPECT_EQ(HudTracker::BuildRows(s, std::nullopt)[2], (HudRow{"Vol", {{{"N/A", "#dcdcdc", 1.0}}}}));
}

TEST(HudTrackerTest, VolatilityNeedsSevenClosedCandles) {
    HudTracker tracker(Timeframes::M5, 0.25, 12.5);
    tracker.Update(Flat(Timeframes::M5, 7));  // 6 closed
    EXPECT_EQ(tracker.Snapshot(Noon, std::nullopt).VolatilityTicks, 0);
    tracker.Update(Flat(Timeframes::M5, 8));  // 7 closed
    EXPECT_EQ(tracker.Processed(), 7);
    const HudSnapshot s = tracker.Snapshot(Noon, std::nullopt);
    EXPECT_EQ(s.VolatilityTicks, 8);  // ATR 2 over 0.25
    // 8 ticks × 12.5, the last constructor argument being dollars per tick.
    EXPECT_EQ(s.VolatilityDollars, 100);
    EXPECT_EQ(HudTracker::BuildRows(s, std::nullopt)[2], (HudRow{"Vol", {{{"8t / $100", "#00ff00", 1.0}}}}));
}

TEST(HudTrackerTest, TickSizeZero) {
    // Turning a price distance into ticks would divide by this zero. Volatility falls back to 0
    // and the profit to no value, even though 4 points are passed in below.
    HudTracker tracker(Timeframes::M5, 0, 0);
    tracker.Update(Flat(Timeframes::M5, 20));
    const HudSnapshot s = tracker.Snapshot(Noon, 4.0);
    EXPECT_EQ(s.VolatilityTicks, 0);
    EXPECT_EQ(s.ClosedPnlDollars, std::nullopt);
}

TEST(HudTrackerTest, PointsToDollars) {
    const HudTracker tracker(Timeframes::M5, 0.25, 12.5);
    // Points go to ticks and then to dollars: 10 / 0.25 = 40 ticks, × 12.5 = 500. A loss keeps its
    // sign, and no value stays no value instead of turning into 0.
    EXPECT_EQ(tracker.PointsToDollars(10.0), 500.0);
    EXPECT_EQ(tracker.PointsToDollars(-0.5), -25.0);
    EXPECT_EQ(tracker.PointsToDollars(std::nullopt), std::nullopt);
    EXPECT_EQ(tracker.Snapshot(Noon, 2.0).ClosedPnlDollars, 100.0);
}

TEST(HudTrackerTest, LabelsFollowTheChartTimeframe) {
    struct Case {
        const Timeframe* chart;
        std::vector<std::string> labels;
    };
    const Case cases[] = {{&Timeframes::M1, {"M1", "M5", "M15"}},
                          {&Timeframes::H1, {"H1", "H4", "D1"}},
                          {&Timeframes::D1, {"D1", "W1"}},
                          {&Timeframes::W1, {"W1"}}};
    for (const Case& c : cases) {
        // No Update has run, yet the labels are there with one direction for each, and None
        // throughout counts as ranging.
        const HudSnapshot s = HudTracker(*c.chart, 0.25, 12.5).Snapshot(Noon, std::nullopt);
        EXPECT_EQ(s.Labels, c.labels) << c.chart->Code;
        EXPECT_EQ(s.Directions.size(), c.labels.size());
        EXPECT_TRUE(s.IsRanging()) << c.chart->Code;
    }
}

TEST(HudTrackerTest, SessionWarningOnTheLocalClock) {
    struct Case {
        LocalDateTime now;
        bool warning;
    };
    const local_days day = local_days{2024y / June / 15};  // a Saturday: every day of the week counts
    // There are two windows of five minutes, 8:55 to 9:00 and 15:25 to 15:30, each including its
    // start and excluding the open itself. The times with 999 ms show that nothing is rounded:
    // 8:54:59.999 is still outside and 8:59:59.999 still inside.
    const Case cases[] = {
        {LocalDateTime{day + 8h + 55min}, true},
        {LocalDateTime{day + 8h + 54min + 59s}, false},
        {LocalDateTime{day + 8h + 54min + 59s + 999ms}, false},
        {LocalDateTime{day + 8h + 59min + 59s + 999ms}, true},
        {LocalDateTime{day + 9h}, false},
        {LocalDateTime{day + 15h + 27min}, true},
        {LocalDateTime{day + 15h + 25min}, true},
        {LocalDateTime{day + 15h + 30min}, false},
        {LocalDateTime{day + 23h + 59min}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HudTracker::SessionOpenApproaching(c.now), c.warning) << c.now.time_since_epoch().count();
    }
    const HudTracker tracker(Timeframes::M5, 0.25, 12.5);
    EXPECT_TRUE(tracker.Snapshot(LocalDateTime{day + 8h + 57min}, std::nullopt).SessionWarning);
}

TEST(HudTrackerTest, RegimeCell) {
    struct Case {
        std::vector<TrendDirection> directions;
        HudCell cell;
    };
    // None on more than half of the timeframes reads as a range: two of three, two of two or one
    // of one, but not one of two. Otherwise it is a trend, coloured by the direction that occurs
    // more often and grey on a tie, as in Bullish, Bearish, None. With sets no Confluence, so the
    // cell has to come from the directions.
    const Case cases[] = {
        {{Bullish, Bullish, Bearish}, {"Tendencia", "#00ff00", 1.0}},
        {{Bearish, None, Bearish}, {"Tendencia", "#ff0000", 1.0}},
        {{Bullish, Bearish, None}, {"Tendencia", "#dcdcdc", 1.0}},
        {{Bullish, None, None}, {"Rango", "#ffa500", 1.0}},
        {{None, Bearish}, {"Tendencia", "#ff0000", 1.0}},
        {{None, None}, {"Rango", "#ffa500", 1.0}},
        {{None}, {"Rango", "#ffa500", 1.0}},
        {{Bearish}, {"Tendencia", "#ff0000", 1.0}},
    };
    for (const Case& c : cases) EXPECT_EQ(HudTracker::RegimeCell(With(c.directions)), c.cell) << c.directions.size();
}

TEST(HudTrackerTest, BuildRows) {
    HudSnapshot s;
    s.Labels = {"M5", "M15", "H1"};
    s.Directions = {Bullish, Bearish, None};
    s.VolatilityTicks = 12;
    s.VolatilityDollars = 150;
    // One up, one down and one None make a trend without a side, hence the grey Tendencia. These
    // rows hold no profit, session or account row because the snapshot has none of them.
    const std::vector<HudRow> base = {
        {"Trend",
         {{{"M5 ", "#aaaaaa", 1.0}, {"▲", "#00ff00", 1.5}},
          {{"M15 ", "#aaaaaa", 1.0}, {"▼", "#ff0000", 1.5}},
          {{"H1 ", "#aaaaaa", 1.0}, {"▬", "#ffa500", 1.5}}}},
        {"Confluencia", {{{"Tendencia", "#dcdcdc", 1.0}}}},
        {"Vol", {{{"12t / $150", "#00ff00", 1.0}}}},
    };
    EXPECT_EQ(HudTracker::BuildRows(s, std::nullopt), base);

    struct Case {
        const char* name;
        int ticks;
        double dollars;
        std::optional<double> pnl;
        bool session;
        std::optional<HudCell> account;
        bool hidden;
        std::vector<HudRow> tail;  // rows from "Vol" on
    };
    const HudCell account{"Sim 1", "#ffffff", 1.0};
    // Vol is red at 4 and 41 ticks and green at 12 and 40, so 40 still counts as lively. Optional
    // rows are left out rather than blanked, and keep their order when present. A profit of 0 is
    // grey with a plus sign. Hiding masks the amounts but not the tick count, and the colour still
    // tells a loss.
    const Case cases[] = {
        {"too quiet", 4, 50, {}, false, {}, false, {{"Vol", {{{"4t / $50", "#ff0000", 1.0}}}}}},
        {"lively", 40, 500, {}, false, {}, false, {{"Vol", {{{"40t / $500", "#00ff00", 1.0}}}}}},
        {"too wild", 41, 512.5, {}, false, {}, false, {{"Vol", {{{"41t / $512", "#ff0000", 1.0}}}}}},
        {"all rows", 12, 150, 250.5, true, account, false,
         {{"Vol", {{{"12t / $150", "#00ff00", 1.0}}}},
          {"PnL cerrado", {{{"+$250.50", "#00ff00", 1.0}}}},
          {"Sesión", {{{"Apertura < 5 min", "#ff0000", 1.0}}}},
          {"Cuenta", {{account}}}}},
        {"loss", 12, 150, -1234.5, false, {}, false,
         {{"Vol", {{{"12t / $150", "#00ff00", 1.0}}}}, {"PnL cerrado", {{{"-$1,234.50", "#ff0000", 1.0}}}}}},
        {"flat", 12, 150, 0.0, false, {}, false,
         {{"Vol", {{{"12t / $150", "#00ff00", 1.0}}}}, {"PnL cerrado", {{{"+$0.00", "#dcdcdc", 1.0}}}}}},
        {"hidden amounts", 12, 150, -3.0, false, {}, true,
         {{"Vol", {{{"12t / ••••", "#00ff00", 1.0}}}}, {"PnL cerrado", {{{"••••", "#ff0000", 1.0}}}}}},
    };
    for (const Case& c : cases) {
        HudSnapshot snapshot = s;
        snapshot.VolatilityTicks = c.ticks;
        snapshot.VolatilityDollars = c.dollars;
        snapshot.ClosedPnlDollars = c.pnl;
        snapshot.SessionWarning = c.session;
        // Amounts are formatted inside BuildRows, so the switch must be on during that call. It
        // outlives the case and has to go back before the next one.
        Money::SetHidden(c.hidden);
        const std::vector<HudRow> rows = HudTracker::BuildRows(snapshot, c.account);
        Money::SetHidden(false);
        std::vector<HudRow> expected(base.begin(), base.begin() + 2);
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(rows, expected) << c.name;
    }
}

TEST(HudTrackerTest, TrendingMarketGivesConfluence) {
    // 4000 five-minute candles hold as many minutes as 333 hourly bars, which gives the H1 trend
    // room to form as well.
    const std::vector<FootprintCandle> candles = Series(Timeframes::M5, 4000, 120, 6, 0.01);
    HudTracker tracker(Timeframes::M5, 0.25, 12.5);
    tracker.Update(candles);
    const HudSnapshot s = tracker.Snapshot(Noon, std::nullopt);
    EXPECT_EQ(s.Directions, (std::vector<TrendDirection>{Bullish, Bullish, Bullish}));
    EXPECT_EQ(s.Confluence, Bullish);
    EXPECT_FALSE(s.IsRanging());
    EXPECT_GT(s.VolatilityTicks, 0);
}

TEST(HudTrackerTest, IncrementalUpdatesAndReplacedHistory) {
    const std::vector<FootprintCandle> candles = Series(Timeframes::M5, 1500, 60, 6, 0.004);
    HudTracker once(Timeframes::M5, 0.25, 12.5);
    once.Update(candles);

    HudTracker growing(Timeframes::M5, 0.25, 12.5);
    // Grows in steps of 37, beginning with an empty list, each time as a fresh copy. The second
    // Update with the same candles has to add nothing, or closed candles would be counted twice.
    for (std::size_t n = 0; n <= candles.size(); n += 37) {
        const std::vector<FootprintCandle> head(candles.begin(), candles.begin() + static_cast<std::ptrdiff_t>(n));
        growing.Update(head);
        growing.Update(head);
    }
    growing.Update(candles);
    EXPECT_EQ(growing.Processed(), 1499);
    EXPECT_EQ(growing.Snapshot(Noon, std::nullopt), once.Snapshot(Noon, std::nullopt));

    // History replaced by candles that start at another time: rebuilt on the next update.
    const std::vector<FootprintCandle> other = Series(Timeframes::M5, 1500, 45, 3, -0.004, 9);
    const std::vector<FootprintCandle> replaced(other.begin() + 1, other.end());
    HudTracker fresh(Timeframes::M5, 0.25, 12.5);
    fresh.Update(replaced);
    growing.Update(replaced);
    EXPECT_EQ(growing.Processed(), fresh.Processed());
    EXPECT_EQ(growing.Snapshot(Noon, std::nullopt), fresh.Snapshot(Noon, std::nullopt));
    // Proves that the two histories give different snapshots; otherwise a tracker that kept its
    // old state could pass the comparison above.
    EXPECT_NE(fresh.Snapshot(Noon, std::nullopt), once.Snapshot(Noon, std::nullopt));

    // Down to one candle: nothing closed is left.
    growing.Update(std::vector<FootprintCandle>(replaced.begin(), replaced.begin() + 1));
    EXPECT_EQ(growing.Processed(), 0);
    // The old volatility must go with the candles it came from.
    EXPECT_EQ(growing.Snapshot(Noon, std::nullopt).VolatilityTicks, 0);
}

}  // namespace

}  // namespace hud_tracker_test
