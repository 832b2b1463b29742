#pragma once

#include <cstdint>

#include "Core/Indicators/Structure/SwingOrderBlock.h"

namespace vc::core::autostrategies {

// A strong order block that is due for an entry, with the index of the candle on which it became
// valid (the block's candle + 2).
struct OrderBlockSignal {
    indicators::SwingOrderBlock Block;
    std::int32_t ConfirmedIndex = 0;

    bool operator==(const OrderBlockSignal&) const = default;
};

}  // namespace vc::core::autostrategies
