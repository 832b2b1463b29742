#pragma once

#include <memory>
#include <vector>

#include "Core/Rendering/TradeMark.h"
#include "Core/Indicators/Classic/TradesOnChartSettings.h"

namespace vc::core::rendering {

// The executed trades of a frame: their laid-out marks and the trades-on-chart settings. Equal
// when the settings are equal and the marks are equal in the same order.
struct TradesOverlay {
    std::shared_ptr<const std::vector<TradeMark>> Marks;
    std::shared_ptr<const indicators::TradesOnChartSettings> Settings;

    bool operator==(const TradesOverlay& o) const noexcept {
        const bool sameSettings = Settings == o.Settings || (Settings && o.Settings && *Settings == *o.Settings);
        const bool sameMarks = Marks == o.Marks || (Marks && o.Marks && *Marks == *o.Marks);
        return sameSettings && sameMarks;
    }
};

}  // namespace vc::core::rendering
