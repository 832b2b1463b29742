#pragma once

#include <cstdint>

#include "Core/Indicators/Structure/SwingOrderBlock.h"

namespace vc::core::replay {

// A strong order block seen at the close of a candle of a backtest series.
struct ObSignal {
    indicators::SwingOrderBlock Block;
    std::int32_t ConfirmedIndex = 0;  // candle of the series at which the block counts as confirmed

    bool operator==(const ObSignal&) const = default;
};

}  // namespace vc::core::replay
