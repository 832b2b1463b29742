/*
 * Checks how three-candle price gaps are detected, filled, inverted and drawn. Small helpers turn
 * hand-written prices into candles 60 seconds apart, so a time in an expectation is a candle's
 * index times 60, and pass them to the static Detect functions with a tick of 0.25. The plain
 * tests follow a gap from its creation to its fill; the inverse ones start from a finished gap and
 * append the candles that decide its fate. Detected gaps then go to BuildOverlay, whose zones are
 * compared field by field.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/Indicators/Structure/FvgIndicator.h"
#include "Core/Indicators/Structure/InverseFvgIndicator.h"

using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;

namespace {

struct Ohlc {
    double Open, High, Low, Close;
};

std::vector<FootprintCandle> Candles(const std::vector<Ohlc>& bars) {
    std::vector<FootprintCandle> candles;
    // The size read before each append is the new candle's index, which gives opening times 0, 60,
    // 120 and so on.
    for (const Ohlc& b : bars)
        candles.emplace_back(60.0 * static_cast<double>(candles.size()), b.Open, b.High, b.Low, b.Close, 0.25);
    return candles;
}

std::vector<FairValueGap> Gaps(const std::vector<Ohlc>& bars, FvgSettings settings = {}) {
    return FvgIndicator::Detect(Candles(bars), 0.25, settings);
}

TEST(FvgTest, AGapNeedsMoreThanTheMinimumLessHalfATick) {
    // The gap runs from the first candle's high, 101, to ThirdLow. With a minimum of two ticks the
    // threshold is 0.5 - 0.125 = 0.375, so a width of 0.25 is rejected and 0.5 is found.
    struct Case {
        const char* Name;
        double ThirdLow;
        int MinGapTicks;
        bool Found;
    };
    const Case cases[] = {{"touching candles", 101, 1, false}, {"one tick", 101.25, 1, true},
                          {"one tick of two", 101.25, 2, false}, {"two ticks of two", 101.5, 2, true}};
    for (const Case& c : cases) {
        FvgSettings settings;
        settings.MinGapTicks = c.MinGapTicks;
        const auto gaps = Gaps({{100, 101, 99, 100.5}, {100.5, 103, 100.5, 102.5}, {102.5, 104, c.ThirdLow, 103.5}}, settings);
        // A failed ASSERT leaves the test at once, so gaps[0] is not read from an empty result.
        ASSERT_EQ(gaps.size(), c.Found ? 1u : 0u) << c.Name;
        if (c.Found) {
            EXPECT_EQ(gaps[0], (FairValueGap{1, 101, c.ThirdLow, 60, std::nullopt})) << c.Name;
        }
    }
    // Mirror image: the first low, 99, stays above the third high, 98. The direction turns to -1,
    // but the lower price still comes first.
    const auto bearish = Gaps({{100, 101, 99, 99.5}, {99.5, 99.5, 97, 97.5}, {97.5, 98, 96, 96.5}});
    ASSERT_EQ(bearish.size(), 1u);
    EXPECT_EQ(bearish[0], (FairValueGap{-1, 98, 99, 60, std::nullopt}));
}

TEST(FvgTest, AGapIsFilledAtItsFarEdgeNeverByItsOwnThirdCandle) {
    // A bullish gap 101 .. 102 formed by candles 0 .. 2.
    const std::vector<Ohlc> formed = {{100, 101, 99, 100.5}, {100.5, 103, 100.5, 102.5}, {102.5, 104, 102, 103.5}};
    auto oneTickShort = formed;
    oneTickShort.push_back({103.5, 104, 101.25, 102});
    EXPECT_FALSE(Gaps(oneTickShort)[0].FilledTime);
    auto atTheEdge = formed;
    // A low equal to the bottom, 101, is enough. The fill time is the opening time of candle 3: 3
    // × 60 = 180.
    atTheEdge.push_back({103.5, 104, 101, 102});
    EXPECT_EQ(Gaps(atTheEdge)[0].FilledTime, 180.0);

    // With MinGapTicks 0 (as a hand-edited file may hold) a gap can be zero wide, its third
    // candle's low on its bottom: that candle does not fill it, the next one may.
    FvgSettings zeroWide;
    zeroWide.MinGapTicks = 0;
    const std::vector<Ohlc> touching = {{100, 101, 99, 100.5}, {100.5, 103, 100.5, 102.5}, {102.5, 104, 101, 103.5}};
    auto notYet = touching;
    notYet.push_back({103.5, 104, 101.25, 102});
    EXPECT_EQ(Gaps(notYet, zeroWide), (std::vector<FairValueGap>{{1, 101, 101, 60, std::nullopt}}));
    auto next = touching;
    next.push_back({103.5, 104, 101, 102});
    EXPECT_EQ(Gaps(next, zeroWide), (std::vector<FairValueGap>{{1, 101, 101, 60, 180.0}}));

    // A second gap from candles 1 .. 3; one candle fills both, in the order they were made.
    auto second = formed;
    second.push_back({103.5, 106, 103.25, 105});  // gap 103 .. 103.25
    second.push_back({105, 105.5, 100, 101});
    // The low of candle 4, 100, lies under both bottoms, 101 and 103, so both gaps get the time
    // 240. The second gap starts at its own middle candle, candle 2, hence 120.
    const auto gaps = Gaps(second);
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_EQ(gaps[0], (FairValueGap{1, 101, 102, 60, 240.0}));
    EXPECT_EQ(gaps[1], (FairValueGap{1, 103, 103.25, 120, 240.0}));

    FvgSettings openOnly;
    openOnly.ShowFilled = false;
    EXPECT_TRUE(Gaps(second, openOnly).empty());
    auto stillOpen = formed;
    // The following low of 102.5 reaches the second gap's bottom at 103 but not the first one's at
    // 101, so one gap of each state remains.
    stillOpen.push_back({103.5, 106, 103.25, 105});
    stillOpen.push_back({105, 105.5, 102.5, 103});  // fills the second gap only
    const auto open = Gaps(stillOpen, openOnly);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].StartTime, 60);

    // Default settings keep the filled gap, so the overlay gets both. A filled gap's zone stops at
    // its fill time; an open one has no end.
    const Overlay overlay = FvgIndicator::BuildOverlay(Gaps(stillOpen));
    ASSERT_EQ(overlay.Zones().size(), 2u);
    EXPECT_EQ(overlay.Zones()[0], (Zone{120, 240.0, 103, 103.25, "#3d2ea67a", "#8c2ea67a", ""}));  // filled first
    EXPECT_EQ(overlay.Zones()[1], (Zone{60, std::nullopt, 101, 102, "#3d2ea67a", "#8c2ea67a", ""}));
}

std::vector<InverseFairValueGap> Inverse(const std::vector<Ohlc>& bars, InverseFvgSettings settings = {}) {
    // Forced on whatever the caller passed, so that gaps which have already ended still reach the
    // assertions. The settings are a copy, so the caller's stay as they were.
    settings.ShowEnded = true;
    return InverseFvgIndicator::Detect(Candles(bars), 0.25, settings);
}

// A bullish gap 101 .. 102 from candles 0 .. 2 (middle candle at 60 s).
const std::vector<Ohlc> BullishGap = {{100, 101, 99.5, 100.5}, {100.5, 103, 100.5, 102.5}, {102.5, 104, 102, 103.5}};

// The first argument is taken by value, so appending to it leaves the shared BullishGap constant
// unchanged.
std::vector<Ohlc> Then(std::vector<Ohlc> bars, const std::vector<Ohlc>& more) {
    bars.insert(bars.end(), more.begin(), more.end());
    return bars;
}

TEST(InverseFvgTest, CrossingCountsDecideWhetherAGapInverts) {
    struct Case {
        const char* Name;
        std::vector<Ohlc> After;
        std::optional<double> Start;  // of the inverse gap
    };
    // The appended candles start at index 3. Down candles closing inside or below the gap are
    // counted, and the close below inverts it at a count of one or two, not three. In the reset
    // case candle 3 counts one, candle 4 closes above 102 and clears it, and candles 5 and 6 count
    // two, so the inversion comes at 6 × 60 = 360. Without the reset that would be three and no
    // inverse gap.
    const Case cases[] = {
        {"crossed by the next down candle", {{103.5, 103.5, 95, 100.5}}, 180},
        {"an up candle inside drops the gap", {{101.5, 102, 101.25, 101.75}, {101.75, 101.75, 100, 100.5}}, std::nullopt},
        {"one down candle inside, the next below", {{103, 103, 101.5, 101.75}, {101.75, 101.75, 100, 100.5}}, 240},
        {"two inside, the third below: three counted",
         {{103, 103, 101.5, 101.75}, {101.75, 101.75, 101.25, 101.5}, {101.5, 101.5, 100, 100.5}},
         std::nullopt},
        {"closing back above resets the count",
         {{103, 103, 101.5, 101.75}, {101.75, 102.75, 101.5, 102.5}, {102.5, 102.5, 101.5, 101.75},
          {101.75, 101.75, 100, 100.5}},
         360},
        {"closing above after sweeping the bottom drops it",
         {{103, 103, 101.5, 101.75}, {101.75, 102.75, 100.75, 102.5}, {102.5, 102.5, 100, 100.5}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto gaps = Inverse(Then(BullishGap, c.After));
        ASSERT_EQ(gaps.size(), c.Start ? 1u : 0u);
        if (!c.Start) continue;
        // The direction flips to -1 while the prices stay. The last field keeps the original gap's
        // start, 60, apart from the time of the inversion.
        EXPECT_EQ(gaps[0], (InverseFairValueGap{-1, 101, 102, *c.Start, std::nullopt, 60}));
    }
}

TEST(InverseFvgTest, AnInverseGapEndsAtTheFirstCloseBackThroughIt) {
    const auto bars = Then(BullishGap, {{103.5, 103.5, 95, 100.5}, {100.5, 102, 100, 101.5}, {101.5, 102.5, 101, 102.25}});
    const auto gaps = Inverse(bars);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].EndTime, 300.0);  // the close above the top, not the one inside
    // Detect is called directly here because the Inverse helper would switch ShowEnded on and hide
    // the default, which leaves ended gaps out.
    InverseFvgSettings active;
    EXPECT_TRUE(InverseFvgIndicator::Detect(Candles(bars), 0.25, active).empty());

    const Overlay overlay = InverseFvgIndicator::BuildOverlay(gaps);
    ASSERT_EQ(overlay.Zones().size(), 2u);
    EXPECT_EQ(overlay.Zones()[0], (Zone{60, 180.0, 101, 102, "#332ea67a", "#e62ea67a", ""}));  // the bullish origin
    EXPECT_EQ(overlay.Zones()[1], (Zone{180, 300.0, 101, 102, "#33d6584f", "#e6d6584f", ""}));
    // Passing false drops the origin's zone and leaves the inverse one.
    EXPECT_EQ(InverseFvgIndicator::BuildOverlay(gaps, false).Zones().size(), 1u);
}

TEST(InverseFvgTest, GapsAreForgottenAfterMaxAgeCandles) {
    // Flat candles; a bullish gap born at candle 10; then flat candles above it until the crossing.
    const auto crossingAt = [](int crossing) {
        std::vector<Ohlc> bars(8, Ohlc{100, 100.5, 99.5, 100});
        bars.push_back({100, 101, 99.5, 100.5});
        bars.push_back({100.5, 103, 100.5, 102.5});
        bars.push_back({102.5, 104, 102, 103.5});  // candle 10: gap 101 .. 102
        while (static_cast<int>(bars.size()) < crossing) bars.push_back({103.5, 104, 103, 103.5});
        // The loop stops when the size equals `crossing`, so this candle gets exactly that index.
        // It closes at 100.5, below the gap's bottom.
        bars.push_back({103.5, 103.5, 100, 100.5});
        return bars;
    };
    InverseFvgSettings settings;
    // Zero switches the height limit off, so age alone decides: a crossing 200 candles after birth
    // (210 - 10) still inverts the gap, one at 201 does not.
    settings.MaxGapAtr = 0;
    EXPECT_EQ(Inverse(crossingAt(210), settings).size(), 1u);
    EXPECT_TRUE(Inverse(crossingAt(211), settings).empty());
}

TEST(InverseFvgTest, TheHeightLimitAppliesFromCandle16) {
    // Flat candles one point tall, then a gap five points tall whose third candle is candle `born`.
    const auto gapAt = [](int born) {
        // With born - 2 flat candles first, the three candles of the gap take the indices born -
        // 2, born - 1 and born.
        std::vector<Ohlc> bars(static_cast<std::size_t>(born - 2), Ohlc{100, 100.5, 99.5, 100});
        bars.push_back({100, 100.5, 99.5, 100.5});
        bars.push_back({100.5, 106, 100.5, 105.5});
        bars.push_back({105.5, 106.5, 105.5, 106});  // gap 100.5 .. 105.5
        bars.push_back({106, 106, 99, 100});
        return bars;
    };
    InverseFvgSettings settings;
    EXPECT_EQ(Inverse(gapAt(15), settings).size(), 1u);
    EXPECT_TRUE(Inverse(gapAt(16), settings).empty());
    settings.MaxGapAtr = 0;
    EXPECT_EQ(Inverse(gapAt(16), settings).size(), 1u);
    // Against the flat candles' range of one point this limit equals the gap's height, 105.5 -
    // 100.5 = 5, and a gap at the limit is kept.
    settings.MaxGapAtr = 5;  // 5 × a mean range of 1
    EXPECT_EQ(Inverse(gapAt(16), settings).size(), 1u);
}

}  // namespace
