/*
 * Runs small hand-made candle series through the swing and strong order block indicators and
 * compares the blocks, zones and labels with values worked out by hand. A series becomes candles
 * through Candles, ComputeBlocks finds the blocks in them, and BuildOverlay turns blocks into
 * zones and markers; the drawing tests skip detection and pass blocks directly. StrongBlocks keeps
 * those swing blocks that pass stricter candle tests, so it is checked on the same BullishBlock
 * series. The last candle of a series counts as forming, which is why the series end with an extra
 * one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Indicators/Framework/SettingsReflection.h"
#include "Core/Indicators/Structure/StrongObIndicator.h"
#include "Core/Indicators/Structure/SwingObIndicator.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"

namespace swing_ob_test {

using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;

namespace {

// The order matches the price arguments of the FootprintCandle constructor, so the rows below can
// be read as open, high, low, close.
struct Ohlc {
    double Open, High, Low, Close;
};

// Candles on a grid of one price unit per tick, one minute apart.
std::vector<FootprintCandle> Candles(const std::vector<Ohlc>& bars) {
    std::vector<FootprintCandle> candles;
    for (const Ohlc& b : bars)
        candles.emplace_back(60.0 * static_cast<double>(candles.size()), b.Open, b.High, b.Low, b.Close, 1.0);
    return candles;
}

// A bearish block candle, two bullish swing candles and the forming candle: block 7..11 (4 ticks),
// second swing candle's low at `swingLow`, its close 20 (power (20 - 11) / 4 = 2.25).
std::vector<Ohlc> BullishBlock(Ohlc block = {10, 11, 7, 8}, double swingLow = 13) {
    // The gap is measured from the block's high to the second swing candle's low: 13 - 11 is two
    // ticks. The forming candle stays at 19 or above and so never reaches the block.
    return {block, {8, 14, 8, 14}, {14, 20, swingLow, 20}, {20, 21, 19, 20}};
}

SwingObSettings Defaults() { return SwingObSettings{}; }

TEST(SwingObTest, ARegularBullishBlockBeforeASwingWithAGap) {
    const std::vector<SwingOrderBlock> blocks = SwingObIndicator::ComputeBlocks(Candles(BullishBlock()), Defaults());
    ASSERT_EQ(blocks.size(), 1u);
    // Read in order: bullish, not hidden, starting at time 0, untouched, high 11, low 7, power
    // 2.25, no break of structure, not a SuperOB.
    EXPECT_EQ(blocks[0], (SwingOrderBlock{true, false, 0, std::nullopt, 11, 7, 2.25, false, false}));
    // Three candles are never enough.
    auto three = BullishBlock();
    // Without the forming candle the second swing candle is itself the last one, so the pattern is
    // not complete.
    three.pop_back();
    EXPECT_TRUE(SwingObIndicator::ComputeBlocks(Candles(three), Defaults()).empty());
}

TEST(SwingObTest, DojiBlocksGapsOfOneOrTwoTicksAndTheBlockSize) {
    struct Case {
        const char* Name;
        Ohlc Block;
        double SwingLow;
        bool Found;
    };
    // The doji rows keep the range 7..11, whose middle is 9: a close of 8 or exactly 9 passes and
    // 10 does not. The other rows change the gap or the block's height and leave the rest as it
    // was.
    const Case cases[] = {
        {"doji closing in the lower half", {8, 11, 7, 8}, 13, true},
        {"doji closing in the middle", {9, 11, 7, 9}, 13, true},
        {"doji closing in the upper half", {10, 11, 7, 10}, 13, false},
        {"a one-tick gap is none", {10, 11, 7, 8}, 12, false},
        {"a two-tick gap is one", {10, 11, 7, 8}, 13, true},
        {"a block of two ticks is too small", {10, 11, 9, 9.5}, 13, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto blocks = SwingObIndicator::ComputeBlocks(Candles(BullishBlock(c.Block, c.SwingLow)), Defaults());
        EXPECT_EQ(!blocks.empty(), c.Found);
    }
}

// An internal swing high of 50 at bar 3, a bullish block at bar 7 (16..26) with a swing to 45
// (power 1.9), and bar 10 closing at `breakClose`.
std::vector<Ohlc> BlockAfterSwing(double breakClose) {
    // Bar 10 has a high of 52 whatever `breakClose` is, so its wick always passes the swing high
    // of 50 and only the close decides whether structure is broken. Its low of 30 stays above the
    // block's high of 26, so the block is not touched, and bar 11 is the forming candle.
    return {{30, 32, 28, 29}, {29, 33, 28, 30}, {30, 34, 29, 31}, {31, 50, 30, 32}, {32, 34, 29, 30},
            {30, 33, 27, 28}, {28, 31, 25, 26}, {26, 26, 16, 17}, {17, 30, 17, 30}, {30, 45, 28, 45},
            {45, 52, 30, breakClose}, {breakClose, breakClose + 1, breakClose - 1, breakClose}};
}

TEST(SwingObTest, ThePowerFilterLetsWeakBlocksThroughOnlyWithABreakOfStructure) {
    struct Case {
        const char* Name;
        double BreakClose;
        bool OnlyPower, Highlight;
        bool Found, HasBos;
    };
    // A power of 1.9 is too weak for the filter alone. It is let through only if structure was
    // broken and HighlightWithBos is on; with the filter off, neither matters.
    const Case cases[] = {
        {"a break of structure highlighted", 51, true, true, true, true},
        {"a break of structure not highlighted", 51, true, false, false, true},
        {"no break of structure", 49, true, true, false, false},
        {"every block without the filter", 49, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SwingObSettings settings;
        settings.OnlyPowerObs = c.OnlyPower;
        settings.HighlightWithBos = c.Highlight;
        const std::vector<FootprintCandle> candles = Candles(BlockAfterSwing(c.BreakClose));
        std::optional<SwingOrderBlock> found;
        // The series may give other blocks too, so the one of bar 7 is picked by its direction and
        // start time.
        for (const SwingOrderBlock& b : SwingObIndicator::ComputeBlocks(candles, settings))
            if (b.IsBullish && b.StartTime == 7 * 60) found = b;
        ASSERT_EQ(found.has_value(), c.Found);
        // HasBos and the prices are compared only where a block is expected.
        if (!found) continue;
        EXPECT_DOUBLE_EQ(found->Power, 1.9);
        EXPECT_EQ(found->HasBos, c.HasBos);
        EXPECT_EQ(found->High, 26);
        EXPECT_EQ(found->Low, 16);
    }
    // With one candle on each side for the internal swings, no block is marked as breaking
    // structure, although bar 10 closes at 51, above the high of 50. The power filter is off so
    // that a weak block is not dropped before its flag is looked at.
    SwingObSettings oneBar;
    oneBar.InternalSwingLeftRight = 1;
    oneBar.OnlyPowerObs = false;
    for (const SwingOrderBlock& b : SwingObIndicator::ComputeBlocks(Candles(BlockAfterSwing(51)), oneBar))
        EXPECT_FALSE(b.HasBos);
}

TEST(SwingObTest, AHiddenBlockComesFromAbsorbedWicks) {
    // The first candle closes above its open, so it cannot be a regular bullish block; only the
    // volume in the wicks can make it one.
    std::vector<FootprintCandle> candles = Candles({{10, 17, 9, 14}, {12, 20, 10, 20}, {20, 30, 19, 30}, {30, 31, 29, 30}});
    using Level = FootprintCandle::StoredLevel;
    // With a tick of 1 the level numbers read as prices. Levels 15 and 16 lie in the first
    // candle's upper wick (14..17), while 12 lies inside its body and is not wick volume. Levels
    // 10 and 11 form the second candle's lower wick.
    const std::vector<Level> upperWick = {{15, 10, 2}, {16, 5, 1}, {12, 1, 9}};  // asks dominate above the body
    const std::vector<Level> lowerWick = {{10, 1, 8}, {11, 0, 4}};               // bids dominate below the body
    candles[0].RestoreDetails(upperWick, 3, 0, {});
    candles[1].RestoreDetails(lowerWick, 2, 0, {});
    SwingObSettings settings;
    EXPECT_TRUE(SwingObIndicator::ComputeBlocks(candles, settings).empty());
    settings.DetectHidden = true;
    const auto blocks = SwingObIndicator::ComputeBlocks(candles, settings);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks[0].IsHidden);
    EXPECT_EQ(blocks[0].High, 17);
    EXPECT_EQ(blocks[0].Low, 12);  // the part of the block candle above the next candle's open
    // The swing closes at 30, 13 above the block's high of 17, and the reduced block 12..17 is 5
    // high.
    EXPECT_DOUBLE_EQ(blocks[0].Power, 13.0 / 5);
}

TEST(SwingObTest, ABlockIsTouchedByTheFirstLaterCandleAtItsEdge) {
    auto bars = BullishBlock();
    bars.push_back({20, 22, 10, 12});  // reaches back to the block's high
    bars.push_back({12, 13, 11, 12});
    const std::vector<SwingOrderBlock> blocks = SwingObIndicator::ComputeBlocks(Candles(bars), Defaults());
    ASSERT_FALSE(blocks.empty());
    // Bar 4 falls to 10, through the edge at 11. Bar 5 reaches 11 as well, but the earlier touch
    // is the one kept.
    EXPECT_EQ(blocks[0].TouchTime, 4 * 60.0);
    // The first candle after the swing is the last one: nothing can touch the block yet.
    EXPECT_FALSE(SwingObIndicator::ComputeBlocks(Candles(BullishBlock()), Defaults())[0].TouchTime);
}

TEST(SwingObTest, ZoneOpacityFollowsThePower) {
    struct Case {
        double Power;
        int Alpha;
    };
    // The alpha rises evenly from 50 at power 1 to 204 at power 4 and is held at those ends: 2.5
    // is halfway, which gives 127.
    for (const Case& c : {Case{0, 50}, Case{1, 50}, Case{2.5, 127}, Case{4, 204}, Case{9, 204}})
        EXPECT_EQ(SwingObIndicator::AlphaFromPower(c.Power), c.Alpha) << c.Power;
    EXPECT_EQ(SwingObIndicator::Argb(22, "008000"), "#16008000");

    SwingObSettings settings;
    const auto fill = [&](SwingOrderBlock b) {
        return SwingObIndicator::BuildOverlay({b}, 600, settings).Zones()[0].FillColor;
    };
    EXPECT_EQ(fill({true, false, 0, std::nullopt, 11, 7, 1, false, false}), "#16008000");  // 50 × 0.45 = 22.5 → 22
    settings.OpacityScale = 1;
    EXPECT_EQ(fill({false, false, 0, std::nullopt, 11, 7, 4, true, true}), "#f5ff0000");  // liquidity SuperOB: 245
    // Even an absurd scale must end at a full alpha of ff and not spill into the colour digits.
    settings.OpacityScale = 1e308;
    EXPECT_EQ(fill({false, false, 0, std::nullopt, 11, 7, 4, true, true}), "#ffff0000");
}

TEST(SwingObTest, ZonesOutlinesAndPowerLabels) {
    const SwingObSettings settings;
    // The first block is untouched, so its zone stays open and its label goes to the given end
    // time of 600. The second was touched at 300, where both its zone and its label stop. Labels
    // sit at the low of a bullish block and the high of a bearish one.
    const std::vector<SwingOrderBlock> blocks = {
        {true, true, 60, std::nullopt, 11, 7, 2.5, false, true},
        {false, false, 120, 300.0, 30, 25, 1.5, false, false},
    };
    const Overlay overlay = SwingObIndicator::BuildOverlay(blocks, 600, settings);
    ASSERT_EQ(overlay.Zones().size(), 2u);
    // A SuperOB gets a gold outline, while the ordinary block's outline is fully transparent. The
    // power is written with a decimal comma.
    EXPECT_EQ(overlay.Zones()[0], (Zone{60, std::nullopt, 7, 11, "#44008000", "#ffd700", ""}));  // (127 + 25) × 0.45
    EXPECT_EQ(overlay.Zones()[1], (Zone{120, 300.0, 25, 30, "#22ff0000", "#00000000", ""}));    // 76 × 0.45 = 34.2
    ASSERT_EQ(overlay.Markers().size(), 2u);
    EXPECT_EQ(overlay.Markers()[0], (Marker{600, 7, "label", "#00ff00", "HOB P 2,5 SUPER", 1, 5, 0, 0}));
    EXPECT_EQ(overlay.Markers()[1], (Marker{300, 30, "label", "#cd5c5c", "OB P 1,5", 1, 5, 0, 0}));
}

TEST(SwingObTest, TheOpacityScaleHasItsRowInTheSettingsDialog) {
    const auto fields = SettingsReflection::FieldsOf<SwingObSettings>();
    // The count and the last position are both fixed here, so adding a setting means updating this
    // test. The limits belong to the dialog row: BuildOverlay itself accepted a scale of 1e308
    // above.
    ASSERT_EQ(fields.size(), 13u);
    const SettingAttribute& opacity = fields.back().Info();
    EXPECT_EQ(fields.back().Name(), "OpacityScale");
    EXPECT_EQ(opacity.Label.substr(0, 8), "Opacidad");
    EXPECT_EQ(opacity.Group, "Visual");
    EXPECT_EQ(opacity.Minimum, 0.05);
    EXPECT_EQ(opacity.Maximum, 1);
}

TEST(StrongObTest, CleanCandlesAndDisplacements) {
    StrongObSettings settings;
    // `sign` is 1 for a bullish candle and -1 for a bearish one. The minimum body is a price
    // distance and may be met exactly: a body of 7.5 passes 7.5 but not 7.6.
    const auto clean = [&](Ohlc b, double sign, double minimumBody = 0) {
        return StrongObIndicator::IsCleanCandle(FootprintCandle(0, b.Open, b.High, b.Low, b.Close, 0.25), sign, settings,
                                                minimumBody);
    };
    EXPECT_TRUE(clean({0, 10, 0, 7.5}, 1));     // wicks 25 % of the range
    EXPECT_FALSE(clean({0, 10, 0, 7.49}, 1));   // 25.1 %
    EXPECT_TRUE(clean({0.1, 1.1, 0.1, 0.85}, 1));  // 25 % with the floating-point error
    EXPECT_FALSE(clean({0, 10, 0, 7.5}, -1));   // the wrong way
    EXPECT_FALSE(clean({0, 10, 0, 7.5}, 1, 7.6));
    EXPECT_TRUE(clean({0, 10, 0, 7.5}, 1, 7.5));
    // A candle without any range has no body to judge and is rejected, whatever the wick share
    // would come to.
    EXPECT_FALSE(clean({5, 5, 5, 5}, 1));

    // The first candle runs from 0 to 10. The second must close beyond 10 and may fall back from
    // there by at most 30 % of that body, so its low may reach 7 but not 6.75.
    const FootprintCandle first(0, 0, 10, 0, 10, 0.25);
    const auto displacement = [&](Ohlc b) {
        return StrongObIndicator::IsCleanDisplacement(first, FootprintCandle(60, b.Open, b.High, b.Low, b.Close, 0.25),
                                                      true, settings, 0);
    };
    EXPECT_FALSE(displacement({8, 10, 8, 10}));         // closes exactly at the first close
    EXPECT_TRUE(displacement({8, 10.25, 8, 10.25}));    // one tick beyond
    EXPECT_FALSE(displacement({7.5, 11, 6.75, 11}));    // pulls back 3.25 of a 10 body: more than 30 %
    EXPECT_TRUE(displacement({7.5, 11, 7, 11}));        // 3 exactly
}

TEST(StrongObTest, StrongBlocksAreSwingBlocksWithACleanDisplacement) {
    const std::vector<FootprintCandle> candles = Candles(BullishBlock());
    const StrongObSettings settings;
    const auto strong = StrongObIndicator::StrongBlocks(candles, settings);
    ASSERT_EQ(strong.size(), 1u);
    EXPECT_EQ(strong[0].StartTime, candles[0].OpenTime());
    EXPECT_FALSE(strong[0].TouchTime);

    // The average starts with the first candle's range of 4, then takes 13 parts of the previous
    // value and one part of the new true range. Those ranges are 6, 7 and 2, and the nested terms
    // carry the unrounded results along.
    EXPECT_EQ(StrongObIndicator::AverageTrueRanges(candles),
              (std::vector<double>{4, (4 * 13 + 6) / 14.0, ((4 * 13 + 6) / 14.0 * 13 + 7) / 14.0,
                                   (((4 * 13 + 6) / 14.0 * 13 + 7) / 14.0 * 13 + 2) / 14.0}));

    StrongObSettings demanding = settings;
    // 1.6 × 4 asks for a body of 6.4, more than either swing candle has.
    demanding.MinBodyAtr = 1.6;  // bodies of 6 against an ATR of 4 at the block
    EXPECT_TRUE(StrongObIndicator::StrongBlocks(candles, demanding).empty());

    const vc::core::indicators::IndicatorInput input(candles, vc::core::market::Instruments::Get("ES"),
                                                     vc::core::market::Timeframes::M1);
    const Overlay overlay = StrongObIndicator().ComputeLive(input, settings);
    ASSERT_EQ(overlay.Zones().size(), 1u);
    EXPECT_EQ(overlay.Zones()[0], (Zone{0, std::nullopt, 7, 11, "#5532cd32", "#ffffd700", ""}));
    ASSERT_EQ(overlay.Markers().size(), 1u);
    // The block is untouched, so its label stands at the last candle's open time, 180, on the
    // block's low.
    EXPECT_EQ(overlay.Markers()[0], (Marker{180, 7, "label", "#ff32cd32", "STRONG OB", 1, 5, 0, 0}));
}

}  // namespace

}  // namespace swing_ob_test
