/*
 * Carries the options of inverse-gap detection and drawing, with equality delegated to the field
 * table.
 */
#pragma once
// Settings of the inverse fair-value gaps ("ifvg").

#include <cstdint>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct InverseFvgSettings {
    static constexpr std::string_view TypeName = "InverseFvgSettings";

    std::int32_t MinGapTicks = 1;
    // Counted from the gap's third candle; an age equal to the limit is still accepted.
    std::int32_t MaxAgeCandles = 200;
    std::int32_t MaxCrossingCandles = 2;
    // In multiples of the mean candle range.
    double MaxGapAtr = 0.6;
    bool ShowEnded = false;
    bool ShowOriginFvg = true;

    bool operator==(const InverseFvgSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<InverseFvgSettings>& Fields();
};

}  // namespace vc::core::indicators
