#pragma once

#include <string>

namespace vc::core::gamma {

// One labelled level the chart draws, in index points; colour "#AARRGGBB".
struct GammaLine {
    std::string Label;
    double IndexLevel = 0;
    std::string Color;

    bool operator==(const GammaLine&) const = default;
};

}  // namespace vc::core::gamma
