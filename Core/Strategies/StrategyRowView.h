#pragma once

#include <string>

namespace vc::core::strategies {

// What one strategy's row in the chart legend shows.
struct StrategyRowView {
    bool Running = false;
    std::string DotColor;  // "#3fb950" running, "#7d8590" stopped
    std::string Summary;
    std::string StatusText;
    std::string StatusColor;  // "#808080" grey, "#f85149", "#3fb950" or amber "#d29922"
    std::string Tooltip;
    bool PlayEnabled = false;
    bool StopEnabled = false;

    bool operator==(const StrategyRowView&) const = default;
};

}  // namespace vc::core::strategies
