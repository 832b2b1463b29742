/*
 * Checks how OscillatorPanels::Collect joins the panels of the closed overlay with the points of
 * the live one. The closed overlay decides which panels and series exist; the live overlay only
 * adds points to them. Each IndicatorOverlay here holds an instance name, its closed overlay and
 * its live overlay, and the small builders below make these values.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Indicators/Framework/OscillatorPanels.h"
#include "Core/Indicators/Framework/OverlayBuilder.h"

using namespace vc::core::indicators;
using vc::core::indicators::IndicatorOverlay;

namespace {

PanelSeries Series(std::string name, std::vector<PanelPoint> points) {
    return PanelSeries{.Name = std::move(name), .Color = "#ffb084f5",
                       .Points = std::make_shared<const std::vector<PanelPoint>>(std::move(points))};
}

OscillatorPanel Panel(std::string title, std::vector<PanelSeries> series) {
    return OscillatorPanel{.Title = std::move(title),
                           .Series = std::make_shared<const std::vector<PanelSeries>>(std::move(series))};
}

// The list is taken by value and each element moved into the builder, so the caller's own panels
// stay usable for comparison later.
Overlay WithPanels(std::vector<OscillatorPanel> panels) {
    OverlayBuilder builder;
    for (auto& p : panels) builder.Add(std::move(p));
    return builder.Build();
}

// Reads only the times, so these checks show which points were joined and not which values they
// carry.
std::vector<double> Times(const PanelSeries& s) {
    std::vector<double> t;
    for (const PanelPoint& p : *s.Points) t.push_back(p.Time);
    return t;
}

}  // namespace

TEST(OscillatorPanelsTest, ClosedPanelsInInstanceOrderWithTheLivePointsAfterTheirLastPoint) {
    const OscillatorPanel rsi = Panel("RSI 14", {Series("RSI", {{60, 40}, {120, 45}})});
    const OscillatorPanel macd =
        Panel("MACD", {Series("Histograma", {{60, 1}}), Series("MACD", {{60, 2}}), Series("Señal", {})});
    const std::vector<IndicatorOverlay> overlays{
        {"sma", Overlay::Empty(), Overlay::Empty()},
        // Live point at the last closed time is not appended twice; a later one is.
        {"rsi", WithPanels({rsi}), WithPanels({Panel("RSI 14", {Series("RSI", {{120, 46}, {180, 50}})})})},
        // Live empty series keeps the closed one; an empty closed series takes all live points;
        // a live series and a live panel beyond the closed ones are ignored.
        {"macd", WithPanels({macd}),
         WithPanels({Panel("MACD", {Series("Histograma", {}), Series("MACD", {{120, 3}}), Series("Señal", {{120, 4}}),
                                    Series("extra", {{120, 5}})}),
                     Panel("otro", {Series("x", {{120, 1}})})})},
    };

    const std::vector<OscillatorPanel> panels = OscillatorPanels::Collect(overlays);
    // Three instances give two panels because the one with empty overlays adds nothing.
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(OscillatorPanels::Count(overlays), 2);
    EXPECT_EQ(panels[0].Title, "RSI 14");
    // The closed points end at 120, so of the live points at 120 and 180 only the second is added.
    EXPECT_EQ(Times((*panels[0].Series)[0]), (std::vector<double>{60, 120, 180}));
    EXPECT_EQ(panels[1].Title, "MACD");
    ASSERT_EQ(panels[1].Series->size(), 3u);
    EXPECT_EQ((*panels[1].Series)[0], (*macd.Series)[0]);
    // The closed list ends at 60, so the live point at 120 is later and is added.
    EXPECT_EQ(Times((*panels[1].Series)[1]), (std::vector<double>{60, 120}));
    EXPECT_EQ(Times((*panels[1].Series)[2]), (std::vector<double>{120}));
}

TEST(OscillatorPanelsTest, AnInstanceWithoutLivePanelsKeepsItsClosedPanelUnchanged) {
    const OscillatorPanel rsi = Panel("RSI 14", {Series("RSI", {{60, 40}})});
    const std::vector<IndicatorOverlay> overlays{{"rsi", WithPanels({rsi}), Overlay::Empty()}};
    const std::vector<OscillatorPanel> panels = OscillatorPanels::Collect(overlays);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0], rsi);
    // With no instances there is nothing to collect, and both calls accept the empty list.
    EXPECT_TRUE(OscillatorPanels::Collect({}).empty());
    EXPECT_EQ(OscillatorPanels::Count({}), 0);
}
