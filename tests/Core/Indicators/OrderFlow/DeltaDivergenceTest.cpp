/*
 * Checks divergences between price pivots and the delta summed up since local midnight. Bar and
 * Series build candles with a chosen high, low and delta, so the position of each pivot and the
 * running delta there can be read from the input vectors. The tests go from the daily sum, through
 * pairing pivots under various settings, to the lines drawn on the chart. Day boundaries matter
 * throughout, since the sum restarts there and pivots of different days are not compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/OrderFlow/DeltaDivergenceIndicator.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Support/UtcTime.h"
#include "Support/ZoneTime.h"

using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;
using vc::test::Madrid;
using vc::test::Utc;

namespace {

// All volume goes to one side at the low, so the candle's delta is exactly the value given.
// AddVolume takes a size and a side, hence the absolute value and the sign test; a delta of 0 adds
// nothing.
FootprintCandle Bar(double time, double high, double low, double delta) {
    FootprintCandle c(time, low, high, low, high, 0.25);
    if (delta != 0) c.AddVolume(static_cast<std::int32_t>(low * 4), std::fabs(delta), delta > 0);
    return c;
}

// Candles are five minutes apart. The lows and deltas must be at least as long as the highs, which
// set the count.
std::vector<FootprintCandle> Series(double start, const std::vector<double>& highs, const std::vector<double>& lows,
                                    const std::vector<double>& deltas) {
    std::vector<FootprintCandle> candles;
    for (std::size_t i = 0; i < highs.size(); ++i)
        candles.push_back(Bar(start + 300.0 * static_cast<double>(i), highs[i], lows[i], deltas[i]));
    return candles;
}

// Small enough for series of eleven candles: a pivot needs two candles on each side, and the
// pivots at 2 and 7 are 5 apart, within 2 to 10.
DeltaDivergenceSettings Narrow() {
    DeltaDivergenceSettings s;
    s.LeftBars = s.RightBars = 2;
    s.MinBarsBetween = 2;
    s.MaxBarsBetween = 10;
    return s;
}

TEST(DeltaDivergenceTest, DailyDeltaRestartsAtLocalMidnight) {
    const std::vector<FootprintCandle> candles = {
        Bar(Utc(2024, 3, 30, 22, 55), 1, 1, 5),   // 23:55 Madrid, 30 March
        Bar(Utc(2024, 3, 30, 23, 0), 1, 1, 7),    // 00:00 Madrid, 31 March: the summer-time switch day
        Bar(Utc(2024, 3, 31, 1, 0), 1, 1, -2),    // 03:00 Madrid (02:00 was skipped)
        Bar(Utc(2024, 3, 31, 21, 59), 1, 1, 4),   // 23:59 Madrid
        Bar(Utc(2024, 3, 31, 22, 0), 1, 1, 1),    // 00:00 Madrid, 1 April, now two hours ahead
        Bar(Utc(2024, 10, 26, 22, 0), 1, 1, 3),   // 00:00 Madrid, 27 October, the winter switch day
        Bar(Utc(2024, 10, 27, 1, 30), 1, 1, 3),   // 02:30 Madrid, once more in winter time
    };
    const auto madrid = DeltaDivergenceIndicator::SessionCumulativeDelta(candles, "Europe/Madrid");
    // Four candles of the switch day are not needed to see the rule: 31 March runs 7, 7 - 2 = 5, 5
    // + 4 = 9, and 1 April starts again at 1.
    EXPECT_EQ(madrid.Cumulative, (std::vector<double>{5, 7, 5, 9, 1, 3, 6}));
    EXPECT_EQ(madrid.Days[1], madrid.Days[3]);
    // Day numbers are consecutive although 31 March has 23 hours, so dividing elapsed time by 24
    // hours from a local midnight would not do.
    EXPECT_EQ(madrid.Days[4], madrid.Days[3] + 1);
    // An unknown zone reads as Madrid; New York cuts elsewhere.
    EXPECT_EQ(DeltaDivergenceIndicator::SessionCumulativeDelta(candles, "Nowhere/Land").Cumulative, madrid.Cumulative);
    // In New York the first three candles all fall on 30 March, giving 5, 12, 10. The next two
    // share 31 March, and the last two share 26 October.
    EXPECT_EQ(DeltaDivergenceIndicator::SessionCumulativeDelta(candles, "America/New_York").Cumulative,
              (std::vector<double>{5, 12, 10, 4, 5, 3, 6}));
}

// Positions in the series of the two pivots; the test turns them into times and prices.
struct Expected {
    int from;
    int to;
    bool bullish;
    bool hidden;
};

// A regular divergence has price making a new extreme while the day's delta moves the other way:
// highs 5 then 6 with delta 30 then 20. A hidden bearish one is the reverse, highs 5 then 4 with
// delta 30 then 40. For the bullish case the lows go 5 then 4 while delta rises from -30 to -20.
TEST(DeltaDivergenceTest, Divergences) {
    const double day = Madrid(2024, 3, 12, 10, 0);
    // The pivots then lie at 23:50 and 00:15, on either side of the restart.
    const double lateEvening = Madrid(2024, 3, 12, 23, 40);  // candle 4 opens at midnight
    // Constant values on the side not being tested: equal neighbours form no pivot there, so no
    // second divergence can appear.
    const std::vector<double> flat(11, 0.0), top(11, 10.0);
    const std::vector<double> higherHigh = {1, 2, 5, 2, 1, 2, 3, 6, 3, 2, 1};
    const std::vector<double> lowerHigh = {1, 2, 5, 2, 1, 2, 3, 4, 3, 2, 1};
    // The 6 at positions 7 and 8 rules out both as pivots, leaving the one at 2 without a partner.
    const std::vector<double> twinHigh = {1, 2, 5, 2, 1, 2, 3, 6, 6, 2, 1};
    const std::vector<double> lowerLow = {9, 8, 5, 8, 9, 8, 7, 4, 7, 8, 9};
    // 30 at position 2 less five candles of -2 leaves 20 at position 7.
    const std::vector<double> fading = {10, 10, 10, -2, -2, -2, -2, -2, 0, 0, 0};  // day delta 30 at 2, 20 at 7
    const std::vector<double> rising = {10, 10, 10, 2, 2, 2, 2, 2, 0, 0, 0};      // 30 at 2, 40 at 7
    const std::vector<double> selling = {-10, -10, -10, 2, 2, 2, 2, 2, 0, 0, 0};  // -30 at 2, -20 at 7
    using Tweak = std::function<void(DeltaDivergenceSettings&)>;
    const Tweak none = [](DeltaDivergenceSettings&) {};
    struct Case {
        const char* name;
        double start;
        const std::vector<double>& highs;
        const std::vector<double>& lows;
        const std::vector<double>& deltas;
        Tweak tweak;
        std::vector<Expected> expected;
    } cases[] = {
        {"higher high, lower delta: bearish", day, higherHigh, flat, fading, none, {{2, 7, false, false}}},
        {"bearish off", day, higherHigh, flat, fading, [](auto& s) { s.DetectBearish = false; }, {}},
        {"pivots on two days are never paired", lateEvening, higherHigh, flat, fading, none, {}},
        {"delta agrees", day, higherHigh, flat, rising, none, {}},
        {"lower high, higher delta: hidden only when asked", day, lowerHigh, flat, rising, none, {}},
        {"hidden bearish", day, lowerHigh, flat, rising, [](auto& s) { s.DetectHidden = true; }, {{2, 7, false, true}}},
        {"hidden bearish with the regular ones off",
         day, lowerHigh, flat, rising,
         [](auto& s) {
             s.DetectHidden = true;
             // This switch governs the regular bearish ones alone; the hidden one must still be
             // found.
             s.DetectBearish = false;
         },
         {{2, 7, false, true}}},
        {"an equal high in the span is no pivot", day, twinHigh, flat, fading, none, {}},
        {"5 apart with a minimum of 5", day, higherHigh, flat, fading, [](auto& s) { s.MinBarsBetween = 5; }, {{2, 7, false, false}}},
        {"5 apart with a minimum of 6", day, higherHigh, flat, fading, [](auto& s) { s.MinBarsBetween = 6; }, {}},
        {"5 apart with a maximum of 5", day, higherHigh, flat, fading, [](auto& s) { s.MaxBarsBetween = 5; }, {{2, 7, false, false}}},
        {"5 apart with a maximum of 4", day, higherHigh, flat, fading, [](auto& s) { s.MaxBarsBetween = 4; }, {}},
        {"lower low, higher delta: bullish", day, top, lowerLow, selling, none, {{2, 7, true, false}}},
        {"bullish off", day, top, lowerLow, selling, [](auto& s) { s.DetectBullish = false; }, {}},
        {"too few candles for the pivot span", day, higherHigh, flat, fading, [](auto& s) { s.LeftBars = 10; }, {}},
        {"hostile widths", day, higherHigh, flat, fading,
         [](auto& s) {
             // Widths far outside the series must give an empty result without reading past its
             // ends.
             s.LeftBars = -1;
             s.RightBars = 2147483647;
         },
         {}},
    };
    for (const Case& c : cases) {
        const auto candles = Series(c.start, c.highs, c.lows, c.deltas);
        // Each row starts from fresh settings, so a tweak does not leak into the next one.
        DeltaDivergenceSettings settings = Narrow();
        c.tweak(settings);
        std::vector<DeltaDivergence> expected;
        for (const Expected& e : c.expected) {
            // Bullish divergences are anchored at the lows of the two candles, bearish ones at the
            // highs.
            const auto& from = candles[static_cast<std::size_t>(e.from)];
            const auto& to = candles[static_cast<std::size_t>(e.to)];
            expected.push_back({from.OpenTime(), e.bullish ? from.Low() : from.High(), to.OpenTime(),
                                e.bullish ? to.Low() : to.High(), e.bullish, e.hidden});
        }
        EXPECT_EQ(DeltaDivergenceIndicator::Compute(candles, settings), expected) << c.name;
    }
}

// A pivot counts once the candles to its right have closed, so a divergence appears late but rests
// on closed candles.
TEST(DeltaDivergenceTest, ClosedOverlayLines) {
    const DeltaDivergenceIndicator indicator;
    const double day = Madrid(2024, 3, 12, 10, 0);
    // The second pivot needs two closed candles after it: the forming candle does not count.
    auto candles = Series(day, {1, 2, 5, 2, 1, 2, 3, 6, 3, 2}, std::vector<double>(10, 0.0),
                          {10, 10, 10, -2, -2, -2, -2, -2, 0, 0});
    const auto es = vc::core::market::Instruments::Get("ES");
    const auto& m5 = vc::core::market::Timeframes::M5;
    DeltaDivergenceSettings settings = Narrow();
    EXPECT_TRUE(indicator.ComputeClosed(IndicatorInput(candles, es, m5), settings).IsEmpty());
    // With an eleventh candle, position 9 is closed and the pivot at 7 has its two followers, 8
    // and 9.
    candles.push_back(Bar(day + 3000, 1, 0, 0));
    const Overlay overlay = indicator.ComputeClosed(IndicatorInput(candles, es, m5), settings);
    ASSERT_EQ(overlay.Segments().size(), 1u);
    // The ends are the open times of positions 2 and 7: 2 × 300 = 600 and 7 × 300 = 2100 seconds
    // after the start.
    EXPECT_EQ(overlay.Segments()[0], (Segment{day + 600, 5, day + 2100, 6, "#fff85149", 2, false, "DLT"}));

    const std::vector<DeltaDivergence> both = {{1, 10, 2, 9, true, false}, {3, 20, 4, 21, false, true}};
    settings.ShowLabel = false;
    settings.LineWidth = 3;
    const Overlay lines = DeltaDivergenceIndicator::BuildOverlay(both, settings);
    ASSERT_EQ(lines.Segments().size(), 2u);
    EXPECT_EQ(lines.Segments()[0], (Segment{1, 10, 2, 9, "#ff3fb950", 3, false, ""}));
    // The flag after the width follows the hidden kind, and the colour follows the direction.
    EXPECT_EQ(lines.Segments()[1], (Segment{3, 20, 4, 21, "#fff85149", 3, true, ""}));

    const Indicator& catalogued = IndicatorCatalog::All()->At("delta_divergence");
    EXPECT_NE(dynamic_cast<const DeltaDivergenceIndicator*>(&catalogued), nullptr);
    EXPECT_FALSE(catalogued.HasLivePart());
}

}  // namespace
