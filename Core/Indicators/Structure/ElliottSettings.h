/*
 * Carries the user's choices for the wave count, with defaults set in place. Equality is delegated
 * to the field table.
 */
#pragma once
// Settings of the Elliott waves ("elliott").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct ElliottSettings {
    static constexpr std::string_view TypeName = "ElliottSettings";

    // Multiplies the smoothed bar range to give the price reversal that confirms a pivot, so a
    // larger value yields fewer pivots.
    double AtrMultiple = 3.0;
    bool ShowInProgress = true;
    std::optional<std::string> ImpulseColor = "#ff4da3ff";
    std::optional<std::string> CorrectionColor = "#fff0883e";
    std::optional<std::string> InProgressColor = "#ffb0b0b0";
    std::int32_t LineWidth = 2;

    bool operator==(const ElliottSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<ElliottSettings>& Fields();
};

}  // namespace vc::core::indicators
