#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Core/Common/Numeric.h"
#include "Core/Indicators/Framework/PanelPoint.h"

namespace vc::core::indicators {

// A named series of an oscillator panel, points in ascending time. A histogram series draws bars
// from zero: at or above zero in Color, below zero in NegativeColor (empty: Color). Points compare
// by identity.
struct PanelSeries {
    std::string Name;
    std::string Color;
    std::shared_ptr<const std::vector<PanelPoint>> Points;
    double Width = 1.5;
    bool IsHistogram = false;
    std::string NegativeColor;

    bool operator==(const PanelSeries& o) const noexcept {
        return Name == o.Name && Color == o.Color && Points == o.Points && common::SameDouble(Width, o.Width) &&
               IsHistogram == o.IsHistogram && NegativeColor == o.NegativeColor;
    }
};

}  // namespace vc::core::indicators
