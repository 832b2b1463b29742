/*
 * Tests the stacked imbalance rules from the smallest step upwards: one price level, runs of
 * neighbouring ticks, the stacks of one candle, and the lines drawn over a series. A buy level is
 * weighed against the volume sold one tick below it, and a sell level against the volume bought
 * one tick above. Enough such levels in a row form a stack, whose line runs from its candle until
 * a later candle trades at its price. Candle levels are written as tick, bought, sold, with four
 * ticks to a point.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/OrderFlow/StackedImbalanceIndicator.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Support/Candles.h"

namespace stacked_imbalance_test {

using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;
using vc::test::Candle;
using Stacked = StackedImbalanceIndicator;

namespace {

// Changes only the minimum volume, so a case built with it still uses the default ratio and number
// of levels.
StackedImbalanceSettings MinVolume(double v) {
    StackedImbalanceSettings s;
    s.MinVolume = v;
    return s;
}

// The single-level rule needs both the ratio and the minimum volume. At tick 104, 20 bought stand
// against 12 sold at 103: 20 is at least 1.5 × 12 = 18, and also at least 5. For the sell side at
// 103, 12 sold reach 0.5 × 20 = 10.
TEST(StackedImbalanceTest, LevelTests) {
    // Ticks 100 … 104 (25.00 … 26.00).
    const FootprintCandle c = Candle(0, {{100, 0, 0}, {101, 3, 0}, {102, 2.9, 2}, {103, 4, 12}, {104, 20, 1}});
    struct Case {
        const char* name;
        bool buy;
        int tick;
        double ratio;
        double minVolume;
        bool expected;
    } cases[] = {
        // An empty opposite level still asks for the ratio: floor of 1.
        {"3 over an empty level at ratio 3", true, 101, 3, 3, true},
        {"2.9 over an empty level at ratio 3", true, 102, 3, 0, false},
        {"4 below the minimum volume of 5", true, 103, 1, 5, false},
        {"20 over 12", true, 104, 1.5, 5, true},
        {"the lowest level has no neighbour below", true, 100, 1, 0, false},
        {"12 sold over 20 bought above", false, 103, 0.5, 5, true},
        {"the highest level has no neighbour above", false, 104, 1, 0, false},
    };
    for (const Case& c2 : cases) {
        const bool result = c2.buy ? Stacked::IsBuyImbalance(c, c2.tick, c2.ratio, c2.minVolume)
                                   : Stacked::IsSellImbalance(c, c2.tick, c2.ratio, c2.minVolume);
        EXPECT_EQ(result, c2.expected) << c2.name;
    }
    // One tick below the lowest 32-bit value or above the highest does not exist, so these calls
    // must return false and not overflow. The lowest value is spelled as a subtraction because
    // 2147483648 does not fit an int.
    EXPECT_FALSE(Stacked::IsBuyImbalance(c, -2147483647 - 1, 1, 0));
    EXPECT_FALSE(Stacked::IsSellImbalance(c, 2147483647, 1, 0));
    // The ticks come unsorted on purpose. Runs come back in ascending order with both ends
    // included: 3, 4, 5 become {3, 5} and 7, 8, 9 become {7, 9}.
    EXPECT_EQ(Stacked::ContiguousRuns({7, 3, 5, 4, 9, 8}),
              (std::vector<VolumeProfile::Run>{{3, 5}, {7, 9}}));
}

// A stack is placed at the level where its run starts against the price: the lowest tick for buys
// (401 / 4 = 100.25), the highest for sells (502 / 4 = 125.50). In the gap case 402 has only 2
// bought, which splits the run into two single levels. TouchedTime is empty throughout, as one
// candle cannot touch its own stack.
TEST(StackedImbalanceTest, StacksOfOneCandle) {
    const StackedImbalanceSettings defaults;
    struct Case {
        const char* name;
        FootprintCandle candle;
        StackedImbalanceSettings settings;
        std::vector<StackedImbalance> expected;
    } cases[] = {
        {"three buy levels in a row", Candle(60, {{400, 0, 1}, {401, 9, 1}, {402, 9, 1}, {403, 9, 1}, {404, 1, 0}}),
         defaults, {{1, 100.25, 3, 60, std::nullopt}}},
        {"a gap in the middle", Candle(60, {{400, 0, 1}, {401, 9, 1}, {402, 2, 1}, {403, 9, 1}, {404, 1, 0}}),
         defaults, {}},
        {"three sell levels at the highest", Candle(60, {{500, 1, 9}, {501, 1, 9}, {502, 1, 9}, {503, 1, 0}}),
         defaults, {{-1, 125.5, 3, 60, std::nullopt}}},
        // The rule's "3 over an empty level" at a minimum volume that admits it; the default stays 5.
        {"3 bought over empty levels", Candle(60, {{600, 0, 0}, {601, 3, 0}, {602, 3, 0}, {603, 3, 0}}),
         MinVolume(3), {{1, 150.25, 3, 60, std::nullopt}}},
        {"the same at the default minimum volume", Candle(60, {{600, 0, 0}, {601, 3, 0}, {602, 3, 0}, {603, 3, 0}}),
         defaults, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Stacked::StacksOf(c.candle, c.settings), c.expected) << c.name;
}

TEST(StackedImbalanceTest, LinesRunUntilTradedThrough) {
    // The same shape as the first single-candle case, so each use gives one buy stack of three
    // levels at 100.25.
    const auto buyStack = [](double time) {
        return Candle(time, {{400, 0, 1}, {401, 9, 1}, {402, 9, 1}, {403, 9, 1}, {404, 1, 0}});
    };
    std::vector<FootprintCandle> candles = {
        buyStack(0),                                         // stack at 100.25
        Candle(60, {{402, 1, 1}, {410, 1, 1}}),              // 100.50 … 102.50: above it
        Candle(120, {{401, 1, 1}, {405, 1, 1}}),             // low exactly 100.25: touched
        buyStack(180),                                       // a second stack, which its own candle never touches
        Candle(240, {{440, 1, 1}}),                          // forming
    };
    const auto es = vc::core::market::Instruments::Get("ES");
    const IndicatorInput input(candles, es, vc::core::market::Timeframes::M1);
    const Indicator& indicator = IndicatorCatalog::All()->At("stacked");
    ASSERT_NE(dynamic_cast<const Stacked*>(&indicator), nullptr);
    // With no live part, this indicator draws nothing for the forming candle.
    EXPECT_FALSE(indicator.HasLivePart());
    const Overlay overlay = indicator.ComputeClosed(input, StackedImbalanceSettings{});
    // The first line stops at 120, the candle whose low equals its price. The second is never
    // touched, so it runs 30 candle lengths past the last candle: 240 + 30 × 60 = 2040.
    const std::vector<Segment> expected = {
        {0, 100.25, 120, 100.25, "#a02ea67a", 0.75, false, ""},
        {180, 100.25, 240 + 30 * 60, 100.25, "#a02ea67a", 0.75, false, ""},
    };
    EXPECT_EQ(overlay.Segments(), expected);
    // The first four candles are the closed ones, the same set that ComputeClosed works on.
    EXPECT_EQ(Stacked::Detect(std::span(candles).first(4), StackedImbalanceSettings{})[0].TouchedTime, 120);

    // A lone candle is still forming, so its stack is not drawn even though the levels are
    // complete.
    const std::vector<FootprintCandle> forming = {buyStack(0)};
    EXPECT_TRUE(indicator.ComputeClosed(IndicatorInput(forming, es, vc::core::market::Timeframes::M1),
                                        StackedImbalanceSettings{})
                    .IsEmpty());

    // The sell side has its own colour. The extension follows the candle length passed in: 30 ×
    // 300 = 9000 past the last time of 500.
    const std::vector<StackedImbalance> sell = {{-1, 99, 4, 10, std::nullopt}};
    EXPECT_EQ(Stacked::BuildOverlay(sell, 500, 300).Segments()[0],
              (Segment{10, 99, 500 + 9000, 99, "#a0d6584f", 0.75, false, ""}));
}

}  // namespace

}  // namespace stacked_imbalance_test
