#pragma once

#include <cstdint>
#include <string>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// A symbol or a text at one chart point. Kind is one of MarkerKinds; any other text draws nothing.
// Direction 1 means up or above, -1 down or below; Size and OffsetY are pixels; the marker is
// drawn only while neighbouring candle columns are at least MinColumnPitch pixels apart (0: always).
struct Marker {
    double Time = 0;
    double Price = 0;
    std::string Kind;
    std::string Color;
    std::string Text;
    std::int32_t Direction = 1;
    double Size = 5.0;
    double OffsetY = 0.0;
    double MinColumnPitch = 0.0;

    bool operator==(const Marker& o) const noexcept {
        using common::SameDouble;
        return SameDouble(Time, o.Time) && SameDouble(Price, o.Price) && Kind == o.Kind && Color == o.Color &&
               Text == o.Text && Direction == o.Direction && SameDouble(Size, o.Size) &&
               SameDouble(OffsetY, o.OffsetY) && SameDouble(MinColumnPitch, o.MinColumnPitch);
    }
};

}  // namespace vc::core::indicators
