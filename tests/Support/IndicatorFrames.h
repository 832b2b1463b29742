#pragma once
// Pictures of indicators for the renderer's golden tests: a fixed run of ES M5 trades fed through a
// real chart engine with a chosen indicator set, and the published snapshot painted zoomed to fit
// with the panels its overlays ask for.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "App/Chart/FootprintRenderer.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/ChartIndicators.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Framework/OscillatorPanels.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Rendering/ChartGeometry.h"
#include "Core/Rendering/ChartView.h"
#include "Support/EngineWaits.h"
#include "Support/RenderFixture.h"

namespace vc::test {

// The close of the fixture's last trade: Friday 14 June 2024, 20:00 UTC (16:00 New York).
constexpr double FixtureEnd = 1718395200;

// `days` × 24 h of seeded simulated ES trades, 300 per M5 candle, ending at FixtureEnd. The same
// days and seed give the same trades in every run of a build.
inline std::vector<core::market::Tick> FixtureTrades(int days, int seed = 11) {
    core::chart::SimulatedTickSource source(core::market::Instruments::Get("ES"), seed);
    return source.InitialTicks(core::market::Timeframes::M5, days * 288, FixtureEnd, 300);
}

// The snapshot a chart engine publishes for those trades with the given selections (in order, at
// the settings given), candle-range analysis off. Failures of indicators are test failures.
inline std::shared_ptr<const core::chart::ChartSnapshot> FixtureSnapshot(
    const std::vector<core::indicators::IndicatorSelection>& selections, int days, int seed = 11) {
    // The display read at the fixture's end, noon there: far from a session open, whatever the
    // time of the run.
    const auto noon = std::chrono::local_days{std::chrono::year{2024} / 6 / 14} + std::chrono::hours{12};
    core::chart::ChartEngine engine(core::market::Instruments::Get("ES"), core::market::Timeframes::M5,
                                    core::chart::ChartEngine::DefaultPublishIntervalMs, nullptr, nullptr,
                                    [noon] { return core::common::LocalDateTime(noon); });
    std::vector<std::string> failed;
    engine.IndicatorFailed.connect([&failed](const std::string& id, std::exception_ptr) { failed.push_back(id); });
    engine.SetIndicators(core::chart::ChartIndicators{.Selections = selections});
    engine.PostTicks(std::make_shared<const std::vector<core::market::Tick>>(FixtureTrades(days, seed)));
    auto snapshot = Flushed(engine);
    engine.Dispose();
    for (const std::string& id : failed) ADD_FAILURE() << "indicator failed: " << id;
    return snapshot;
}

// Each key at its catalogue defaults.
inline std::vector<core::indicators::IndicatorSelection> DefaultSelections(const std::vector<std::string>& keys) {
    std::vector<core::indicators::IndicatorSelection> selections;
    for (const std::string& key : keys) selections.push_back(core::indicators::IndicatorCatalog::DefaultSelection(key));
    return selections;
}

// The snapshot painted with the program's renderer, every candle in view (or the last `candles`
// when given), with one oscillator panel slot per panel of its overlays.
inline QImage RenderFitted(const core::chart::ChartSnapshot& snapshot, int width = 1400, int height = 800,
                           std::optional<int> candles = std::nullopt) {
    core::rendering::ChartView view;
    const int count = candles.value_or(snapshot.Candles.Count());
    view.Zoom = core::rendering::ChartGeometry::ZoomToFit(count, width);
    view.AutoFit = true;
    std::optional<double> followed;
    const auto layout = core::rendering::ChartGeometry::Compute(
        snapshot.Candles, snapshot.Instrument.TickSize, width, height, view, followed,
        snapshot.Overlays ? core::indicators::OscillatorPanels::Count(*snapshot.Overlays) : 0);
    if (!layout) {
        ADD_FAILURE() << "no layout for " << snapshot.Candles.Count() << " candles";
        return {};
    }
    app::chart::FootprintRenderer renderer;
    return RenderFrame(renderer, snapshot, *layout);
}

}  // namespace vc::test
