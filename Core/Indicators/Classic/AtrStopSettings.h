/*
 * Holds the values of one ATR stop with their defaults, and leaves keys, limits and comparison to
 * the table behind Fields().
 */
#pragma once
// Settings of the ATR trailing stop ("atr_stop").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct AtrStopSettings {
    static constexpr std::string_view TypeName = "AtrStopSettings";

    std::int32_t Period = 14;
    double Multiplier = 3.0;
    std::optional<std::string> LongColor = "#ff2ea67a";
    std::optional<std::string> ShortColor = "#ffe5534b";
    std::int32_t LineWidth = 2;

    // A member without an entry in Fields() takes no part in the comparison.
    bool operator==(const AtrStopSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<AtrStopSettings>& Fields();
};

}  // namespace vc::core::indicators
