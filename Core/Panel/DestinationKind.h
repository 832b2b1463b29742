#pragma once

namespace vc::core::panel {

// The broker kind of a trading destination; the values are those of the chart's data sources.
enum class DestinationKind { Simulated = 0, Ibkr = 1, Rithmic = 2 };

}  // namespace vc::core::panel
