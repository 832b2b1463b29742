#pragma once

#include <string_view>

#include "Core/Common/FieldTable.h"
#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

// Parameters of one volume-profile computation. Not shown in the settings dialog: its fields carry
// no labels.
struct ProfileSettings {
    static constexpr std::string_view TypeName = "ProfileSettings";

    int ValueAreaPercent = 70;       // share of the total volume the value area must exceed
    int ValueAreaStep = 1;           // traded levels added on one side per expansion step (at least 1)
    int HighVolumePercentile = 99;   // per-tick volumes at or above it form high-volume nodes
    int LowVolumePercentile = 1;     // per-tick volumes at or below it form low-volume nodes
    double MinimumDeltaPeak = 0;     // smallest |delta| reported as a zone's peak; 0 or less: no filter

    bool operator==(const ProfileSettings& o) const noexcept {
        return ValueAreaPercent == o.ValueAreaPercent && ValueAreaStep == o.ValueAreaStep &&
               HighVolumePercentile == o.HighVolumePercentile && LowVolumePercentile == o.LowVolumePercentile &&
               common::SameDouble(MinimumDeltaPeak, o.MinimumDeltaPeak);
    }

    static const common::FieldTable<ProfileSettings>& Fields();
};

}  // namespace vc::core::indicators
