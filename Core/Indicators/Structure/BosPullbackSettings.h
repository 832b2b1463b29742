/*
 * Plain values whose initialisers are the defaults, each inside the range its table entry gives.
 */
#pragma once
// Settings of the break-of-structure pullbacks ("bos").

#include <cstdint>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct BosPullbackSettings {
    static constexpr std::string_view TypeName = "BosPullbackSettings";

    std::int32_t LeftBars = 3;
    std::int32_t RightBars = 3;
    std::int32_t LookbackBars = 48;
    // In ticks, not price: with a tick size of 0.25, 4 ticks span 1.0.
    std::int32_t TouchTicks = 4;
    std::int32_t MinUntouchedBars = 5;
    std::int32_t MinExtensionTicks = 1;
    std::int32_t MaxWaitBars = 120;
    bool ShowDeveloping = true;
    bool ShowPullbackText = true;
    bool ShowTouchCircle = true;

    // A member left out of Fields() would not take part here.
    bool operator==(const BosPullbackSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<BosPullbackSettings>& Fields();
};

}  // namespace vc::core::indicators
