#pragma once

#include <optional>
#include <span>

#include "Core/Chart/ChartSnapshot.h"
#include "Core/Indicators/Structure/CrtSettings.h"
#include "Core/Market/Tick.h"
#include "Core/Rendering/CrtStatsHud.h"

namespace vc::app::diagnostics {

// The candle-range statistics block of a chart built from known trades, as a chart shows it: the
// trades recorded into a tick store in a temporary folder (removed afterwards) and the chart's
// backtest runner run over it. Raises an Error when the run does not end within a minute.
class SimulatedCrtStatistics {
public:
    static std::optional<core::rendering::CrtStatsHud> Of(std::shared_ptr<const core::chart::ChartSnapshot> snapshot,
                                                          std::span<const core::market::Tick> ticks,
                                                          const core::indicators::CrtSettings& settings = {});
};

}  // namespace vc::app::diagnostics
