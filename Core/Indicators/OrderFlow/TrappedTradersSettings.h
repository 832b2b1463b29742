/*
 * Carries the thresholds that Detect applies and the look that BuildOverlay gives the marks, each
 * with a default.
 */
#pragma once
// Settings of the trapped-traders marks ("trapped_traders").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct TrappedTradersSettings {
    static constexpr std::string_view TypeName = "TrappedTradersSettings";

    // Compared with the share after rounding to a whole percent, so 79.5 counts as 80 and passes.
    std::int32_t WickDeltaPercent = 80;
    std::int32_t MinWickSizePercent = 25;
    std::int32_t MinWickLevels = 3;
    std::int32_t MinWickVolumePercent = 10;
    // When it holds no value, BuildOverlay passes an empty colour string to the markers.
    std::optional<std::string> ArrowColor = "#fff0b429";
    std::int32_t ArrowSize = 5;
    bool ShowLabels = true;
    std::int32_t LabelOffsetPx = 0;

    bool operator==(const TrappedTradersSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<TrappedTradersSettings>& Fields();
};

}  // namespace vc::core::indicators
