#pragma once
// What an automatic strategy knows of its chart: the symbol, the newest snapshot, the settings of
// the chart's Strong OB indicator (and a way to change them) and the chart's trading panel.

#include <functional>
#include <memory>
#include <string>

#include "Core/Indicators/Structure/StrongObSettings.h"

namespace vc::core::chart {
struct ChartSnapshot;
}
namespace vc::core::panel {
class TradingPanelModel;
}

namespace vc::core::strategies {

struct StrategyChart {
    std::string Label;  // the chart's symbol
    std::function<std::shared_ptr<const chart::ChartSnapshot>()> Snapshot;
    // The chart's Strong OB indicator settings, or the defaults when it has none.
    std::function<indicators::StrongObSettings()> StrongObSettings;
    panel::TradingPanelModel* Trading = nullptr;  // owned by the chart window; outlives the strategies
    // Gives the chart's Strong OB indicator these settings; false when the chart has none.
    std::function<bool(const indicators::StrongObSettings&)> ApplyStrongOb;
};

}  // namespace vc::core::strategies
