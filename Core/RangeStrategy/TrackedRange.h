#pragma once
// A horizontal range after an impulse, as the range scanner follows it: edges on candle bodies,
// separate touches of each edge, validation, a pending break and how it ended. Identity is the
// object: plans and the indicator refer to ranges by pointer. Filled by one scan, then read only.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "Core/Brokers/Side.h"

namespace vc::core::rangestrategy {

struct TrackedRange {
    brokers::Side Impulse = brokers::Side::Buy;  // Buy after a bullish impulse, Sell after a bearish one
    std::int32_t ImpulseEndIndex = 0;            // last impulse candle; moves while the impulse extends
    double ImpulseOrigin = 0;                    // open of the first impulse candle at creation
    double Top = std::numeric_limits<double>::quiet_NaN();
    double Bottom = std::numeric_limits<double>::quiet_NaN();
    std::int32_t TopTouches = 0;
    std::int32_t BottomTouches = 0;
    bool PreviousTopTouched = true;  // the previous candle touched the upper edge, or it was undefined
    bool PreviousBottomTouched = true;
    bool ConfirmedTop = false;  // at validation, TopTouches had reached MinTouches
    bool ConfirmedBottom = false;
    std::int32_t ConfirmedIndex = -1;  // validation candle
    std::int32_t EndIndex = -1;        // candle that ended the range
    std::string EndReason;
    std::int32_t BreakIndex = -1;  // pending first close outside a validated range

    std::int32_t Touches() const noexcept { return std::max(TopTouches, BottomTouches); }
    bool IsConfirmed() const noexcept { return ConfirmedIndex >= 0; }
    bool IsBuilding() const noexcept { return ConfirmedIndex < 0 && EndIndex < 0; }
    double Height() const noexcept { return Top - Bottom; }
    std::string_view Letter() const noexcept { return Impulse == brokers::Side::Buy ? "P" : "B"; }

    // "3 toques abajo", "4 toques arriba y 3 abajo" or "3 toques arriba", by the confirmed edges.
    std::string TouchesText() const {
        if (!ConfirmedTop) return std::to_string(BottomTouches) + " toques abajo";
        if (ConfirmedBottom)
            return std::to_string(TopTouches) + " toques arriba y " + std::to_string(BottomTouches) + " abajo";
        return std::to_string(TopTouches) + " toques arriba";
    }
};

}  // namespace vc::core::rangestrategy
