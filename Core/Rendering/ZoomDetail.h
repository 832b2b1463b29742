#pragma once
// What a zoom level shows: footprint cells at all, and numbers in them.

#include <cmath>

#include "Core/Common/Numeric.h"

namespace vc::core::rendering {

class ZoomDetail {
public:
    static constexpr double FootprintThreshold = 0.26;

    // The zoom to two decimals (halves to even), as the thresholds compare it.
    static double RoundedZoom(double zoom) noexcept {
        return std::fabs(zoom) < 1e16 ? common::RoundHalfEven(zoom * 100) / 100 : zoom;
    }

    static bool ShowsFootprint(double zoom) noexcept { return RoundedZoom(zoom) >= FootprintThreshold; }

    static bool ShowsNumbers(double zoom, double numbersMinZoom = 0.5) noexcept {
        return RoundedZoom(zoom) >= RoundedZoom(numbersMinZoom);
    }
};

}  // namespace vc::core::rendering
