#pragma once

namespace vc::core::market {

// Thresholds of the footprint imbalance tests.
struct ImbalanceRules {
    static constexpr int StackedLevels = 3;
    static constexpr double Ratio = 3.0;
    static constexpr double MinVolume = 5.0;
};

}  // namespace vc::core::market
