#pragma once

namespace vc::app::feeds {

// Where a chart window's ticks come from.
enum class ChartSource {
    Simulated = 0,
    Ibkr = 1,
    Rithmic = 2,
};

}  // namespace vc::app::feeds
