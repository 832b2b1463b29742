/*
 * Checks how ChartIndicators::From turns a set of active indicators into the crt switches and the
 * selections a chart works with. The sets come from the defaults or from stored JSON, and changes
 * to a set are taken from the returned value, so each conversion sees one fixed set.
 */
#include <gtest/gtest.h>

#include "Core/Chart/ChartIndicators.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Indicators/Structure/CrtSettings.h"

using vc::core::chart::ChartIndicators;
using vc::core::indicators::ActiveIndicators;
using vc::core::indicators::CrtSettings;

namespace {

TEST(ChartIndicatorsTest, WithoutAVisibleCrtItemThePatternAnalysisIsOff) {
    // The second set has the item but hidden. It must convert like the set without a visible one:
    // analysis off, stock values in the other switches, and still 7 selections, so a hidden item
    // is not counted.
    for (const ActiveIndicators& set :
         {ActiveIndicators::Defaults(), ActiveIndicators::Defaults().Add("crt").SetVisible("crt", false)}) {
        const ChartIndicators chart = ChartIndicators::From(set);
        EXPECT_FALSE(chart.CrtEnabled);
        EXPECT_EQ(chart.CrtRiskReward, 1.5);
        EXPECT_EQ(chart.CrtLookbackBars, 100);
        EXPECT_FALSE(chart.CrtTrendOnly);
        ASSERT_TRUE(chart.Selections.has_value());
        EXPECT_EQ(chart.Selections->size(), 7u);
    }
    // A default-constructed value has no selections at all, which is distinct from the filled list
    // that From gives above.
    EXPECT_EQ(ChartIndicators{}, (ChartIndicators{false, 1.5, 100, false, std::nullopt}));
}

TEST(ChartIndicatorsTest, TheSwitchesComeFromTheStoredCrtItem) {
    // The JSON leaves out the risk-reward ratio, so 1.5 below shows that missing settings take
    // their defaults while stored ones override them.
    const ActiveIndicators set = ActiveIndicators::FromJson(R"({
        "sma": {"visible": true, "settings": {"Period": 21}},
        "crt": {"visible": true, "settings": {"LookbackBars": 300, "TrendOnly": true}}
    })");
    const ChartIndicators chart = ChartIndicators::From(set);
    EXPECT_TRUE(chart.CrtEnabled);
    EXPECT_EQ(chart.CrtLookbackBars, 300);
    EXPECT_EQ(chart.CrtRiskReward, 1.5);
    EXPECT_TRUE(chart.CrtTrendOnly);
    ASSERT_EQ(chart.Selections->size(), 2u);
    EXPECT_EQ((*chart.Selections)[1].Key, "crt");  // the engine computes its overlay too

    // This is a copy, so editing it leaves the set alone. The new ratio reaches a chart only
    // through the set that SetSettings returns.
    CrtSettings stored = set.Find("crt")->Settings.As<CrtSettings>();
    EXPECT_EQ(stored.RthStart, "09:30");
    EXPECT_TRUE(stored.AlertOnEntry);
    stored.RiskRewardRatio = 2.5;
    EXPECT_EQ(ChartIndicators::From(set.SetSettings("crt", stored)).CrtRiskReward, 2.5);
    // Default settings equal a fresh default instance, so caches keyed on them are reused.
    EXPECT_EQ(ActiveIndicators().Add("crt").Find("crt")->Settings,
              vc::core::indicators::IndicatorSettings(CrtSettings{}));
}

}  // namespace
