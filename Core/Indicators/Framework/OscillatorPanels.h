#pragma once

#include <vector>

#include "Core/Indicators/Framework/IndicatorOverlay.h"
#include "Core/Indicators/Framework/OscillatorPanel.h"

namespace vc::core::indicators {

// The oscillator panels a chart draws under its prices, from the indicator overlays of a snapshot.
struct OscillatorPanels {
    // In instance order and, within an instance, in the order of its closed panels. A closed panel
    // whose instance has a live panel at the same position gets, series by series, the live points
    // later than its last closed point; live panels or series beyond the closed ones are ignored.
    static std::vector<OscillatorPanel> Collect(const std::vector<indicators::IndicatorOverlay>& overlays);

    // The number of panels Collect returns, without building them.
    static int Count(const std::vector<indicators::IndicatorOverlay>& overlays) noexcept;
};

}  // namespace vc::core::indicators
