#pragma once

#include <string>

namespace vc::core::gamma {

// Agreement statistics of one level over the samples that have both values.
struct GammaComparisonSummary {
    std::string Label;
    int Samples = 0;
    int Identical = 0;
    int WithinTolerance = 0;
    double MeanAbsoluteDifference = 0;
    double MedianAbsoluteDifference = 0;
    double MaxAbsoluteDifference = 0;

    bool operator==(const GammaComparisonSummary&) const = default;
};

}  // namespace vc::core::gamma
