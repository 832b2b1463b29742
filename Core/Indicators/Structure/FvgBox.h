/*
 * Describes a box by a bar range and a price range, with equality that compares the prices through
 * SameDouble.
 */
#pragma once

#include <cstdint>

#include "Core/Common/Numeric.h"
#include "Core/Indicators/Structure/BreakoutLevelType.h"

namespace vc::core::indicators {

// The gap box of a significant breakout, in bar indices.
struct FvgBox {
    std::int32_t StartBar = 0;
    // The key-candle overlay accepts a bar past the last closed candle and extrapolates its time.
    std::int32_t EndBar = 0;
    double Top = 0;
    double Bottom = 0;
    BreakoutLevelType Type = BreakoutLevelType::Resistance;
    bool IsExpired = false;

    bool operator==(const FvgBox& o) const noexcept {
        return StartBar == o.StartBar && EndBar == o.EndBar && common::SameDouble(Top, o.Top) &&
               common::SameDouble(Bottom, o.Bottom) && Type == o.Type && IsExpired == o.IsExpired;
    }
};

}  // namespace vc::core::indicators
