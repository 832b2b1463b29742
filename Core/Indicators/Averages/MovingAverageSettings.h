/*
 * Carries the values that both averages draw with, compared through the field table instead of
 * member by member.
 */
#pragma once
// Settings of the moving averages "sma" and "ema".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct MovingAverageSettings {
    static constexpr std::string_view TypeName = "MovingAverageSettings";

    std::int32_t Period = 20;
    bool ColorByDirection = true;
    // The colours are optional; one without a value reaches the segments as an empty string.
    std::optional<std::string> RisingColor = "#ff2f81f7";
    std::optional<std::string> FallingColor = "#ffe5534b";
    std::optional<std::string> Color = "#ffe6edf3";
    std::int32_t LineWidth = 2;

    bool operator==(const MovingAverageSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<MovingAverageSettings>& Fields();
};

}  // namespace vc::core::indicators
