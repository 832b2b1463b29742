#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Indicators/Framework/PanelSeries.h"

namespace vc::core::indicators {

// A sub-panel under the chart with its own vertical scale, guide lines and series (drawn in
// order). An absent Minimum or Maximum is taken from the visible values. Lists compare by identity.
struct OscillatorPanel {
    std::string Title;
    std::optional<double> Minimum;
    std::optional<double> Maximum;
    std::shared_ptr<const std::vector<double>> Guides;
    std::shared_ptr<const std::vector<PanelSeries>> Series;

    // The scale for the points whose time lies within [fromTime, toTime]: Minimum, else the lowest
    // such value (-1 without any), widened to include zero when a series is a histogram; Maximum,
    // else the highest (1 without any); a scale narrower than 1e-9 becomes bottom..bottom + 1.
    std::pair<double, double> ScaleFor(double fromTime, double toTime) const;

    bool operator==(const OscillatorPanel& o) const noexcept;
};

}  // namespace vc::core::indicators
