#pragma once

#include <cstdint>
#include <memory>

#include "Core/Indicators/Structure/BreakoutLevel.h"
#include "Core/Indicators/Structure/FvgBox.h"

namespace vc::core::indicators {

// A significant breakout, confirmed on the candle after the breakout candle.
struct BreakoutEvent {
    std::int32_t ConfirmBar = 0;
    std::shared_ptr<const BreakoutLevel> Level;  // the level that was broken
    FvgBox Box;
    bool IsExpired = false;

    bool IsBullish() const noexcept { return Level->Type == BreakoutLevelType::Resistance; }

    bool operator==(const BreakoutEvent& o) const noexcept {
        return ConfirmBar == o.ConfirmBar && Level == o.Level && Box == o.Box && IsExpired == o.IsExpired;
    }
};

}  // namespace vc::core::indicators
