#pragma once

#include <string>

#include "Core/Common/Numeric.h"

namespace vc::core::analysis {

// One coloured text of the heads-up display.
struct HudCell {
    std::string Text;
    std::string Color;       // "#rrggbb"
    double SizeFactor = 1.0;  // relative to the normal text size

    bool operator==(const HudCell& o) const noexcept {
        return Text == o.Text && Color == o.Color && common::SameDouble(SizeFactor, o.SizeFactor);
    }
};

}  // namespace vc::core::analysis
