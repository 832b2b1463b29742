// Pictures of the structure indicators over two days of simulated ES M5 trades, painted by the
// program's renderer through a real chart engine.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Indicators/Structure/RangeDetectorSettings.h"
#include "Core/Indicators/Structure/SmcSettings.h"
#include "Support/IndicatorFrames.h"

namespace structure_indicator_pictures_test {

using namespace vc::core::indicators;

namespace {

constexpr int Days = 2;

// The chart with these indicators, every candle in view or the last `candles`.
void ExpectPicture(const std::vector<IndicatorSelection>& selections, const std::string& name,
                   std::optional<int> candles = std::nullopt) {
    const auto snapshot = vc::test::FixtureSnapshot(selections, Days);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->Overlays->size(), selections.size());
    for (const IndicatorOverlay& o : *snapshot->Overlays)
        EXPECT_FALSE(o.Closed.IsEmpty() && o.Live.IsEmpty()) << o.Key << " drew nothing";
    vc::test::ExpectMatchesGolden(vc::test::RenderFitted(*snapshot, 1400, 800, candles), __FILE__, name);
}

TEST(StructureIndicatorPicturesTest, StructureWithZonesAndPeriodLines) {
    SmcSettings smc;
    smc.ShowZones = true;
    smc.ShowDaily = true;
    smc.ShowSwingPoints = true;
    smc.SwingLength = 20;
    ExpectPicture({IndicatorSelection{"smc", smc, std::nullopt}}, "structure-smc.png");
}

TEST(StructureIndicatorPicturesTest, SwingAndStrongOrderBlocks) {
    ExpectPicture(vc::test::DefaultSelections({"swing_ob", "strong_ob"}), "structure-order-blocks.png");
}

TEST(StructureIndicatorPicturesTest, GapsAndInverseGaps) {
    ExpectPicture(vc::test::DefaultSelections({"fvg", "ifvg"}), "structure-gaps.png");
}

TEST(StructureIndicatorPicturesTest, KeyCandlesWithPullbacks) {
    ExpectPicture(vc::test::DefaultSelections({"key_candle", "bos"}), "structure-key-candles.png");
}

TEST(StructureIndicatorPicturesTest, WavesWithConsolidationBoxes) {
    // This walk touches none of its consolidation zones three times: one touch is enough here. The
    // zones last a few candles, so the picture shows the last 200.
    RangeDetectorSettings ranges;
    ranges.MinFavourableTouches = 1;
    ranges.ShowBands = true;
    std::vector<IndicatorSelection> selections = vc::test::DefaultSelections({"elliott"});
    selections.push_back(IndicatorSelection{"range_detector", ranges, std::nullopt});
    ExpectPicture(selections, "structure-waves-ranges.png", 200);
}

}  // namespace

}  // namespace structure_indicator_pictures_test
