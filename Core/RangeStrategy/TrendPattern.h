#pragma once
// A sloped pattern as the pattern scanner follows it: an upper line through body-top pivots and a
// lower line through body-bottom pivots from StartIndex, found (already validated) at
// ConfirmedIndex, then its pending break and how it ended. Identity is the object: plans and the
// indicator refer to patterns by pointer. Filled by one scan, then read only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/RangeStrategy/PatternShape.h"

namespace vc::core::rangestrategy {

struct TrendPattern {
    PatternShape Shape = PatternShape::Pennant;
    std::int32_t StartIndex = 0;      // where the earlier of the two lines starts
    std::int32_t ConfirmedIndex = 0;  // candle on which the pattern was found
    double UpperAtStart = 0;
    double UpperSlope = 0;  // price change per candle
    double LowerAtStart = 0;
    double LowerSlope = 0;
    std::int32_t UpperTouches = 0;
    std::int32_t LowerTouches = 0;
    bool ConfirmedUpper = false;  // the upper line has MinTouches touches
    bool ConfirmedLower = false;
    std::optional<double> VertexIndex;  // fractional candle where converging lines meet
    std::int32_t EndIndex = -1;
    std::string EndReason;
    std::int32_t BreakIndex = -1;  // pending first close outside
    bool BrokeAbove = false;       // that close was above the upper line

    // The lines at a (fractional) candle index.
    double Upper(double x) const noexcept { return UpperAtStart + (x - StartIndex) * UpperSlope; }
    double Lower(double x) const noexcept { return LowerAtStart + (x - StartIndex) * LowerSlope; }
    double HeightAtStart() const noexcept { return UpperAtStart - LowerAtStart; }
    std::string_view Name() const noexcept { return PatternShapeName(Shape); }
    // "3 toques arriba y 4 abajo".
    std::string TouchesText() const {
        return std::to_string(UpperTouches) + " toques arriba y " + std::to_string(LowerTouches) + " abajo";
    }
};

}  // namespace vc::core::rangestrategy
