/*
 * Carries the restart period and the look of the VWAP line, and compares through the field table.
 */
#pragma once
// Settings of the anchored VWAP ("vwap").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct VwapSettings {
    static constexpr std::string_view TypeName = "VwapSettings";

    // No value is read as an empty name, which the calculation treats as the day.
    std::optional<std::string> Anchor = "day";
    std::optional<std::string> Color = "#fff0883e";
    std::int32_t LineWidth = 2;

    bool operator==(const VwapSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<VwapSettings>& Fields();
};

}  // namespace vc::core::indicators
