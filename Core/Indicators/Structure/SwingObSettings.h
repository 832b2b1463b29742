/*
 * Holds the adjustable values for swing order blocks with their defaults. The type keeps no logic
 * of its own: comparison runs through the table that Fields() returns.
 */
#pragma once
// Settings of the swing order blocks ("swing_ob").

#include <cstdint>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct SwingObSettings {
    static constexpr std::string_view TypeName = "SwingObSettings";

    std::int32_t MinObSizeTicks = 3;
    double MaxOppositeWickFirstSwing = 0.35;
    double MaxOppositeWickLastSwing = 0.5;
    bool DetectHidden = false;
    bool OnlyPowerObs = true;
    double PowerThreshold = 2.0;
    std::int32_t InternalSwingLeftRight = 3;
    std::int32_t MaxBarsAfterOb = 8;
    bool RequireFreshExtreme = true;
    std::int32_t FreshExtremeLookback = 50;
    bool HighlightWithBos = true;
    bool ShowPowerLabels = true;
    double OpacityScale = 0.45;

    // Equality reaches only as far as the table does, so a new setting has to be entered there
    // too.
    bool operator==(const SwingObSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<SwingObSettings>& Fields();
};

}  // namespace vc::core::indicators
