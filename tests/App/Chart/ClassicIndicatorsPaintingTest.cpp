#include <gtest/gtest.h>

#include <string>

#include <QImage>

#include "Core/Indicators/Framework/OscillatorPanels.h"
#include "Support/IndicatorFrames.h"
#include "Support/Pixels.h"

using vc::test::CountNear;
using vc::test::DefaultSelections;
using vc::test::FixtureSnapshot;
using vc::test::RenderFitted;

namespace {

// Three days of trades: the daily range has levels on the third.
TEST(ClassicIndicatorsPainting, PriceIndicatorsComputeThroughTheEngineAndShow) {
    const auto snapshot = FixtureSnapshot(DefaultSelections({"psar", "atr_stop", "adr", "bollinger"}), 3);
    ASSERT_TRUE(snapshot && snapshot->Overlays);
    const auto& overlays = *snapshot->Overlays;
    ASSERT_EQ(overlays.size(), 4u);
    EXPECT_GT(overlays[0].Closed.Markers().size(), 800u);  // a SAR dot on nearly every candle
    EXPECT_EQ(overlays[0].Live.Markers().size(), 1u);
    EXPECT_FALSE(overlays[1].Closed.Segments().empty());
    bool labelled = false;
    for (const auto& s : overlays[2].Live.Segments()) labelled = labelled || s.Label.rfind("ADR ", 0) == 0;
    EXPECT_TRUE(labelled);
    EXPECT_FALSE(overlays[2].Closed.Segments().empty());

    const QImage image = RenderFitted(*snapshot, 1400, 800, 120);
    // SAR dots and stop in the up and down colours, over the price plot.
    EXPECT_GT(CountNear(image, 0xff2ea67a, 0, 0, 1322, 600, 6) + CountNear(image, 0xffe5534b, 0, 0, 1322, 600, 6), 40);
    // The daily range levels (dashed, #f2cc60).
    EXPECT_GT(CountNear(image, 0xfff2cc60, 0, 0, 1322, 660, 8), 20);
}

TEST(ClassicIndicatorsPainting, OscillatorsGetAPanelEach) {
    const auto snapshot = FixtureSnapshot(DefaultSelections({"rsi", "stochastic", "stoch_rsi", "macd"}), 1);
    ASSERT_TRUE(snapshot && snapshot->Overlays);
    const auto panels = vc::core::indicators::OscillatorPanels::Collect(*snapshot->Overlays);
    ASSERT_EQ(panels.size(), 4u);
    EXPECT_EQ(panels[0].Title, "RSI 14");
    EXPECT_EQ(panels[3].Title, "MACD 12,26,9");
    // The live point joins every series at the forming candle.
    const double last = snapshot->Candles[snapshot->Candles.Count() - 1].OpenTime();
    for (const auto& panel : panels)
        for (const auto& series : *panel.Series) EXPECT_EQ(series.Points->back().Time, last) << panel.Title << series.Name;

    const QImage image = RenderFitted(*snapshot, 1400, 900, 120);
    EXPECT_GT(CountNear(image, 0xffb084f5, 0, 300, 1322, 900, 8), 100);  // RSI line
    EXPECT_GT(CountNear(image, 0xff58a6ff, 0, 300, 1322, 900, 8), 100);  // %K and MACD lines
}

}  // namespace
