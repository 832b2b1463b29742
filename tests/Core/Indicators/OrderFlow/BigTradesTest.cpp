/*
 * Checks how unusually large trades are picked out and drawn as bubbles. A trade is measured
 * against a threshold of eight times the average trade size so far in its statistics period, with
 * a minimum size as floor. The tests cover that threshold, where periods begin and end across time
 * zones and clock changes, and the split between closed candles and the forming one. Drawing is
 * tested on ready-made bubbles, independent of the scan.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/OrderFlow/BigTradesIndicator.h"
#include "Core/Indicators/OrderFlow/BigTradesScanner.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Support/ZoneTime.h"

using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;
using vc::core::market::TopTrade;
using vc::test::Madrid;
using vc::test::NewYork;

namespace {

// A candle of `count` trades of `sizeSum` in all, with these top trades (at 5000.00 = 20000 ticks
// unless given).
FootprintCandle Candle(double time, int count, double sizeSum, std::vector<TopTrade> top = {}) {
    // The trade count and size sum are stored directly and are not derived from the top trades. A
    // row can therefore fix the average (100 trades of 50 in all give 0.5) and list any large
    // trades beside it.
    FootprintCandle c(time, 5000, 5001, 4999, 5000, 0.25);
    c.RestoreDetails({}, count, sizeSum, top);
    return c;
}

TopTrade Buy(double size, std::int32_t ticks = 20000) { return TopTrade(ticks, size, true); }
TopTrade Sell(double size, std::int32_t ticks = 20000) { return TopTrade(ticks, size, false); }

// Statistics only, no restarts: one session per Madrid day from 00:00.
BigTradesSettings Plain(int warmup = 50) {
    // The warm-up is the number of earlier trades in the period needed before a candle is judged.
    BigTradesSettings s;
    s.RestartAtRth = false;
    s.WarmupTrades = warmup;
    return s;
}

// Judges the whole list, the last candle included; the forming candle is set apart only by
// ComputeClosed and ComputeLive.
std::vector<Bubble> Scan(const std::vector<FootprintCandle>& candles, const BigTradesSettings& settings) {
    return BigTradesIndicator::Compute(candles, settings);
}

// Mid-morning, so that T and T + 300 fall on the same Madrid day and share one period.
const double T = Madrid(2024, 3, 12, 10, 0);

// The last value of a bubble is its size divided by the threshold. With 50 earlier trades of 1 the
// average is 1 and the threshold 8, so a 20-lot gives 20 / 8 = 2.5. On the floor of 5 a 5-lot
// gives exactly 1 and is still shown, while 4.5 is not.
TEST(BigTradesTest, WarmupAndThreshold) {
    struct Case {
        const char* name;
        BigTradesSettings settings;
        int earlierCount;
        double earlierSum;
        std::vector<TopTrade> top;
        std::vector<Bubble> expected;
    } cases[] = {
        {"49 earlier trades do not warm up", Plain(), 49, 49, {Buy(20)}, {}},
        {"50 earlier trades do", Plain(), 50, 50, {Buy(20)}, {{T + 300, 20000, 20, true, 20.0 / 8}}},
        {"warm-up 0 still needs an earlier trade", Plain(0), 0, 0, {Buy(20)}, {}},
        {"warm-up 0 with one earlier trade", Plain(0), 1, 1, {Sell(8, 20004)}, {{T + 300, 20004, 8, false, 1}}},
        // Average 0.5 × 8 = 4, below the floor of 5.
        {"the minimum size is the floor", Plain(), 100, 50, {Buy(5), Buy(4.5)}, {{T + 300, 20000, 5, true, 1}}},
        {"just below the threshold", Plain(), 100, 100, {Buy(7.99)}, {}},
        {"largest first, every side shown",
         Plain(),
         100,
         100,
         {Buy(40), Sell(16), Buy(8)},
         {{T + 300, 20000, 40, true, 5}, {T + 300, 20000, 16, false, 2}, {T + 300, 20000, 8, true, 1}}},
    };
    for (const Case& c : cases) {
        // The 1000-lot in the first candle must not show, because nothing precedes it in the
        // period. A candle's own trades do not count for itself either: in the first row 49 + 10
        // would pass the warm-up of 50, yet no bubble is expected.
        const std::vector<FootprintCandle> candles = {Candle(T, c.earlierCount, c.earlierSum, {Buy(1000)}),
                                                      Candle(T + 300, 10, 10, c.top)};
        EXPECT_EQ(Scan(candles, c.settings), c.expected) << c.name;
    }
    BigTradesSettings noBuys = Plain();
    noBuys.ShowBuys = false;
    BigTradesSettings noSells = Plain();
    noSells.ShowSells = false;
    // The average is 1 before the second candle, so both 20-lots pass the threshold of 8 and the
    // side switch alone decides which one remains.
    const std::vector<FootprintCandle> mixed = {Candle(T, 100, 100), Candle(T + 300, 2, 40, {Buy(20), Sell(20)})};
    ASSERT_EQ(Scan(mixed, noBuys).size(), 1u);
    EXPECT_FALSE(Scan(mixed, noBuys)[0].IsBuy);
    ASSERT_EQ(Scan(mixed, noSells).size(), 1u);
    EXPECT_TRUE(Scan(mixed, noSells)[0].IsBuy);
}

// A key starts with the date on which the session began, so with an 18:00 start, 17:59 still
// carries the previous date. With restarts on, a second part tells regular New York hours from the
// rest. The open belongs to the regular hours and the close no longer does.
TEST(BigTradesTest, StatisticsPeriods) {
    BigTradesSettings rth;  // sessions from 00:00 Madrid, restarts at 09:30 and 16:00 New York
    BigTradesSettings plain = Plain();
    BigTradesSettings evening = Plain();
    evening.SessionStart = "18:00";
    BigTradesSettings hostile;
    hostile.Timezone = "Marte/Base";
    hostile.SessionStart = "25:00";
    hostile.RthOpen = "9:30";
    // The settings are held by reference, so the objects above must outlive the table.
    struct Case {
        const char* name;
        const BigTradesSettings& settings;
        double t;
        const char* key;
    } cases[] = {
        // 11–29 March 2024: New York already on summer time, Madrid not, so 09:30 New York is 14:30 in Madrid.
        {"before the New York open", rth, Madrid(2024, 3, 12, 14, 29), "2024-03-12|outside_rth"},
        {"at the New York open", rth, Madrid(2024, 3, 12, 14, 30), "2024-03-12|rth|2024-03-12"},
        {"before the New York close", rth, Madrid(2024, 3, 12, 20, 59), "2024-03-12|rth|2024-03-12"},
        {"at the New York close", rth, Madrid(2024, 3, 12, 21, 0), "2024-03-12|outside_rth"},
        {"after Madrid midnight", rth, Madrid(2024, 3, 13, 0, 0), "2024-03-13|outside_rth"},
        {"no restarts at the open", plain, Madrid(2024, 3, 12, 14, 30), "2024-03-12"},
        {"before an evening start", evening, Madrid(2024, 3, 12, 17, 59), "2024-03-11"},
        {"at an evening start", evening, Madrid(2024, 3, 12, 18, 0), "2024-03-12"},
        // Madrid moves to summer time on 31 March: 18:00 there is 16:00 UTC instead of 17:00.
        {"before the start on Madrid's switch day", evening, Madrid(2024, 3, 31, 17, 59), "2024-03-30"},
        {"at the start on Madrid's switch day", evening, Madrid(2024, 3, 31, 18, 0), "2024-03-31"},
        {"after Madrid's switch", evening, Madrid(2024, 4, 1, 17, 59), "2024-03-31"},
        // Unknown zone: Madrid; unparsable times: 00:00, so regular hours from 00:00 to 16:00.
        {"hostile settings fall back", hostile, Madrid(2024, 3, 12, 6, 0), "2024-03-12|rth|2024-03-12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BigTradesScanner(c.settings).StatisticsKey(c.t).Text(), c.key) << c.name;
}

// The average has to start over whenever the key differs from that of the previous candle. The
// candles at 09:25 and 16:00 carry the same key, 2024-03-12 outside regular hours; if their
// statistics were joined, the 100 trades from the morning would give the 16:00 candle a threshold
// of 8 and its 20-lot would show.
TEST(BigTradesTest, TheAverageRestartsAtTheNewYorkOpenAndClose) {
    // 100 trades of 1 before 09:30 New York, then a 20-lot at 09:30 and one at 16:00.
    const std::vector<FootprintCandle> candles = {
        Candle(NewYork(2024, 3, 12, 9, 25), 100, 100),
        Candle(NewYork(2024, 3, 12, 9, 30), 100, 100, {Buy(20)}),
        Candle(NewYork(2024, 3, 12, 15, 55), 1, 1, {Buy(20)}),
        Candle(NewYork(2024, 3, 12, 16, 0), 1, 20, {Buy(20)}),
    };
    BigTradesSettings rth;
    rth.WarmupTrades = 1;
    // The candle at 15:55 alone has earlier trades in its own period, the 100 from 09:30 with
    // average 1.
    const std::vector<Bubble> restarting = Scan(candles, rth);
    ASSERT_EQ(restarting.size(), 1u);
    EXPECT_EQ(restarting[0].OpenTime, candles[2].OpenTime());
    // Without restarts all four candles share one Madrid day, so each one after the first is
    // judged against an average of 1.
    EXPECT_EQ(Scan(candles, Plain(1)).size(), 3u);
}

TEST(BigTradesTest, LivePartJudgesTheFormingCandleAgainstItsPeriod) {
    const BigTradesIndicator indicator;
    const auto es = vc::core::market::Instruments::Get("ES");
    BigTradesSettings settings = Plain();
    const std::vector<FootprintCandle> candles = {
        Candle(Madrid(2024, 3, 11, 23, 55), 500, 500),  // the day before: not counted
        Candle(Madrid(2024, 3, 12, 0, 0), 30, 30),
        Candle(Madrid(2024, 3, 12, 0, 5), 30, 30),
        Candle(Madrid(2024, 3, 12, 0, 10), 1, 9, {Buy(9)}),  // forming
    };
    const IndicatorInput input(candles, es, vc::core::market::Timeframes::M5);
    // The two closed candles of the day add up to 60 trades of 1, past the warm-up of 50, which
    // neither reaches alone. The threshold is 8 and the 9-lot passes.
    const Overlay live = indicator.ComputeLive(input, settings);
    ASSERT_EQ(live.Markers().size(), 1u);
    EXPECT_EQ(live.Markers()[0].Time, candles[3].OpenTime());
    EXPECT_TRUE(indicator.ComputeClosed(input, settings).IsEmpty());

    // A forming candle that opens a new period shows nothing.
    const std::vector<FootprintCandle> fresh = {candles[0], Candle(Madrid(2024, 3, 12, 0, 0), 1, 9, {Buy(9)})};
    EXPECT_TRUE(indicator.ComputeLive(IndicatorInput(fresh, es, vc::core::market::Timeframes::M5), settings).IsEmpty());
}

// The diameter runs from 6 to 26 pixels with the ratio to the threshold: t = 0.5 gives 6 + 0.5 ×
// 20 = 16. Prices come from ticks times the tick size, 20001 × 0.25 = 5000.25.
TEST(BigTradesTest, BubblesOnTheChart) {
    BigTradesSettings s;
    const std::vector<Bubble> bubbles = {
        {100, 20001, 5, true, 1},     // at the threshold: minimum diameter, no label
        {100, 20002, 12.5, false, 2.5},  // t = 0.5: 16 px, labelled
        {100, 20003, 40, true, 8},    // capped at the maximum
    };
    const Overlay overlay = BigTradesIndicator::BuildOverlay(bubbles, s, 0.25);
    ASSERT_EQ(overlay.Markers().size(), 3u);
    const Marker& low = overlay.Markers()[0];
    EXPECT_EQ(low.Time, 100);
    EXPECT_EQ(low.Price, 5000.25);
    EXPECT_EQ(low.Kind, "bubble");
    // The opacity goes in front of the colour as a hex alpha: 4c is 76 of 255, about 30 %.
    EXPECT_EQ(low.Color, "#4c3fb950");
    EXPECT_EQ(low.Text, "");
    EXPECT_EQ(low.Direction, 1);
    EXPECT_EQ(low.Size, 6);
    EXPECT_EQ(low.OffsetY, 0);
    EXPECT_EQ(low.MinColumnPitch, 0);
    EXPECT_EQ(overlay.Markers()[1].Color, "#4cf85149");
    EXPECT_EQ(overlay.Markers()[1].Size, 16);
    EXPECT_EQ(overlay.Markers()[1].Text, "12.5");
    EXPECT_EQ(overlay.Markers()[2].Size, 26);
    EXPECT_EQ(overlay.Markers()[2].Text, "40");

    BigTradesSettings other;
    other.MaxDiameter = 4;  // below the minimum: every bubble at the minimum
    other.ShowLabels = false;
    other.OpacityPercent = 100;
    other.BuyColor = "#fff";  // a short form takes the alpha like the long ones
    other.SellColor = "";     // unreadable: left as it is, drawn magenta
    // Must not fail on a maximum below the minimum or on an empty colour; the remaining bubbles
    // are still drawn.
    const Overlay plain = BigTradesIndicator::BuildOverlay(bubbles, other, 0.25);
    EXPECT_EQ(plain.Markers()[0].Color, "#ffffffff");
    EXPECT_EQ(plain.Markers()[1].Color, "");
    for (const Marker& m : plain.Markers()) {
        EXPECT_EQ(m.Size, 6);
        EXPECT_EQ(m.Text, "");
    }
    // An opacity above 100 is held at 100, so the alpha becomes ff. It replaces the 80 that the
    // colour already carried rather than being combined with it.
    other.OpacityPercent = 2147483647;
    other.BuyColor = "#80a0b0c0";
    EXPECT_EQ(BigTradesIndicator::BuildOverlay(bubbles, other, 0.25).Markers()[0].Color, "#ffa0b0c0");
}

TEST(BigTradesTest, CatalogueEntry) {
    const Indicator& indicator = IndicatorCatalog::All()->At("big_trades");
    ASSERT_NE(dynamic_cast<const BigTradesIndicator*>(&indicator), nullptr);
    EXPECT_EQ(indicator.Title(), "Big Trades");
    EXPECT_TRUE(indicator.HasLivePart());
    // The forming candle's trades change between candle closes, so the live part is asked for at
    // each publish.
    EXPECT_EQ(indicator.LiveRefresh(), LiveRefresh::EveryPublish);
}

}  // namespace
